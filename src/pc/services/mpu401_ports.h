#pragma once
// The MPU-401 on the PC's bus: its ports, its status bits, the bytes it answers and the commands a
// program sends it. Data is at the base port; one above, a read gives the status and a write is a
// command.
#include <cstdint>

namespace pc {

constexpr uint16_t MpuBasePort = 0x330;

// Status bits.
constexpr uint8_t MpuCannotTakeByte = 0x40;  // bit 6: the card takes no data or command now
constexpr uint8_t MpuNothingToRead = 0x80;   // bit 7: no byte waits at the data port

constexpr uint8_t MpuAcknowledge = 0xFE;  // a command's acknowledge, and what the data port reads
                                          // when nothing waits
constexpr uint8_t MpuResetCommand = 0xFF;
constexpr uint8_t MpuEnterUartMode = 0x3F;
constexpr uint8_t MpuRequestVersion = 0xAC;

}  // namespace pc

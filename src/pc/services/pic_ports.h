#pragma once
// The master 8259 on the PC's bus: its two ports and the command bytes a program sends there.
#include <cstdint>

namespace pc {

constexpr uint16_t PicCommandPort = 0x20;
constexpr uint16_t PicMaskPort = 0x21;
constexpr uint8_t EndOfInterrupt = 0x20;          // non-specific EOI
// OCW3: the next read of the command port gives the IRR
constexpr uint8_t ReadRequestRegister = 0x0A;
constexpr uint8_t ReadInServiceRegister = 0x0B;   // OCW3: ... the ISR

}  // namespace pc

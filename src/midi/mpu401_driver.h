#pragma once
// The MPU-401 driver: interrupt line detection, commands with acknowledge, byte output, and the
// interrupt-fed receive queue with its two receive modes.
#include <array>
#include <cstdint>

#include "pc/services/mpu401_ports.h"
#include "pc/services/vectors.h"

using pc::MpuBasePort;
constexpr uint16_t MpuQueueSize = 1024;
// Commands the program sends the card.
using pc::MpuEnterUartMode;
using pc::MpuResetCommand;

enum class ReceiveRoutine : uint8_t { Discard, Queue };

struct MpuDriverState {
  bool MpuIsOpen = false;
  ReceiveRoutine ReceiveHandler = ReceiveRoutine::Discard;
  uint16_t DataPort = 0;
  uint16_t StatusPort = 0;
  uint16_t CommandPort = 0;
  uint8_t IrqVector = 0;
  uint8_t IrqEnableMask = 0;
  pc::InterruptHandler SavedVector = nullptr;
  uint8_t SavedPicMask = 0;
  std::array<uint8_t, MpuQueueSize> InputQueue{};
  uint16_t QueueHead = 0;
  uint16_t QueueTail = 0;
  uint16_t QueueCount = 0;
};
extern MpuDriverState Mpu;

uint16_t MpuDetectIrq(uint16_t basePort);
bool MpuOpen(uint16_t basePort, uint16_t line);
void MpuClose();
bool MpuCommand(uint8_t command);
bool MpuReset();
bool MpuPutByte(uint8_t value);
int16_t MpuGetByte();
void MpuFlush();
void MpuDiscardInput();
void MpuQueueInput();
void MpuInterruptHandler();

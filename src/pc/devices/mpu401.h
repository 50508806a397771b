#pragma once
// The MPU-401 MIDI interface at 0x330 (data) and 0x331 (status when read, command when written).
//
// After power-on and after a reset it is in intelligent mode: command 0xFF resets and acknowledges
// (0xFE), 0x3F acknowledges and enters UART mode, 0xAC acknowledges and then answers the version
// byte 0x15, every other command just acknowledges; data writes are ignored (no sequencer is
// modelled) and MIDI IN bytes are dropped. In UART mode 0xFF returns to intelligent mode without an
// acknowledge, every other command is ignored, data writes go out on MIDI OUT and MIDI IN bytes
// wait for the host.
//
// Status: bits 0-5 read 1; bit 6 is set while the card cannot take a byte (only when a test asks);
// bit 7 is set while nothing waits. Reading data gives the oldest waiting byte, 0xFE when none
// waits. The host-bound FIFO holds FifoSize bytes; excess is dropped. The interrupt line rises when
// a byte becomes waiting, and after each data read that leaves bytes waiting it falls and rises
// again: one interrupt per byte.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "pc/services/mpu401_ports.h"

namespace pc {

class Pic;

struct Mpu401Faults {
  bool NeverReady = false;      // bit 6 never clears
  bool NeverAcknowledge = false;
  bool NoVersionByte = false;
};

class Mpu401 {
 public:
  static constexpr uint16_t BasePort = MpuBasePort;
  static constexpr size_t FifoSize = 64;
  static constexpr uint8_t Acknowledge = MpuAcknowledge;
  static constexpr uint8_t VersionByte = 0x15;

  Mpu401(Pic& pic, uint8_t line) : Controller(pic), Line(line) {}

  uint8_t ReadStatus() const;
  uint8_t ReadData();
  void WriteCommand(uint8_t command);
  void WriteData(uint8_t value);

  // A byte from the MIDI IN cable. Returns false when the FIFO was full and the byte was dropped.
  bool ReceiveMidiIn(uint8_t value);
  bool HasRoom() const { return Fifo.size() < FifoSize; }

  bool UartMode() const { return Uart; }
  size_t Waiting() const { return Fifo.size(); }

  Mpu401Faults Faults;
  std::function<void(uint8_t)> OnMidiOut;
  // Each byte the MIDI IN cable brings, taken or dropped by the mode (not one refused as the FIFO
  // is full: it is offered again).
  std::function<void(uint8_t)> OnMidiIn;

 private:
  void Push(uint8_t value);
  void UpdateLine();
  Pic& Controller;
  uint8_t Line;
  bool Uart = false;
  std::deque<uint8_t> Fifo;
};

}  // namespace pc

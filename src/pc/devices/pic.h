#pragma once
// The master 8259 interrupt controller, as the PC's BIOS leaves it.
//
// Ports: 0x20 (command; reads the IRR after OCW3 0x0A, the ISR after OCW3 0x0B) and 0x21 (mask).
// Requests are edge-triggered: a rising edge of a line sets its IRR bit, and a line that falls
// before its request is delivered withdraws it. Delivery takes the lowest-numbered line that is
// requested, unmasked and of higher priority than every line in service, moving its bit from IRR to
// ISR. The non-specific EOI (0x20) clears the highest-priority ISR bit and is ignored when none is
// set. Initialisation words (ICW1..4) are not modelled: the BIOS has already programmed the chip.
#include <cstdint>
#include <optional>

#include "pc/services/pic_ports.h"

namespace pc {

class Pic {
 public:
  static constexpr uint8_t PowerOnMask = 0xBC;  // lines 0, 1 and 6 unmasked

  void SetLine(uint8_t line, bool level);
  // A request that no device line backs (a test's spurious interrupt).
  void RaiseSpuriousRequest(uint8_t line);

  uint8_t ReadCommandPort() const;
  void WriteCommandPort(uint8_t value);
  uint8_t ReadMask() const { return Mask; }
  void WriteMask(uint8_t value) { Mask = value; }

  // The line to deliver now, if any.
  std::optional<uint8_t> Deliverable() const;
  // Moves the line's request into service.
  void Acknowledge(uint8_t line);

  uint8_t Irr() const { return Requests; }
  uint8_t Isr() const { return InService; }

 private:
  uint8_t Mask = PowerOnMask;
  uint8_t Requests = 0;
  uint8_t InService = 0;
  uint8_t LineLevels = 0;
  bool ReadIsr = false;  // OCW3 register select: false IRR, true ISR
};

}  // namespace pc

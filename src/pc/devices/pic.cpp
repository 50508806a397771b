/*
 * Turns line levels into latched requests and passes them through mask and priority into service.
 * Deliverable only chooses a line; Acknowledge then moves its request into service, where it holds
 * back lower priorities until an end-of-interrupt command.
 */
#include "pc/devices/pic.h"

namespace pc {

void Pic::SetLine(uint8_t line, bool level) {
  const uint8_t bit = static_cast<uint8_t>(1u << (line & 7));
  const bool was = (LineLevels & bit) != 0;
  // Only a change of level counts: a line still high after its request was acknowledged must fall
  // and rise to ask again.
  if (level && !was) Requests |= bit;
  if (!level && was) Requests &= static_cast<uint8_t>(~bit);
  LineLevels = level ? (LineLevels | bit) : (LineLevels & static_cast<uint8_t>(~bit));
}

void Pic::RaiseSpuriousRequest(uint8_t line) { Requests |= static_cast<uint8_t>(1u << (line & 7)); }

uint8_t Pic::ReadCommandPort() const { return ReadIsr ? InService : Requests; }

void Pic::WriteCommandPort(uint8_t value) {
  if (value == EndOfInterrupt) {
    for (int line = 0; line < 8; ++line) {
      if (InService & (1u << line)) {
        InService &= static_cast<uint8_t>(~(1u << line));
        break;
      }
    }
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3: bit 1 selects a register to read, bit 0 which one
    // Without bit 1 the earlier selection stays.
    if (value & 0x02) ReadIsr = (value & 0x01) != 0;
  }
}

std::optional<uint8_t> Pic::Deliverable() const {
  const uint8_t candidates = Requests & static_cast<uint8_t>(~Mask);
  if (candidates == 0) return std::nullopt;  // the common case: each pc service asks
  for (uint8_t line = 0; line < 8; ++line) {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    // Tested before the candidates, so that a line in service also blocks itself: with 3 in
    // service, 2 gets through but 3 and 5 wait.
    if (InService & bit) return std::nullopt;  // this and every lower-priority line must wait
    if (candidates & bit) return line;
  }
  return std::nullopt;
}

void Pic::Acknowledge(uint8_t line) {
  const uint8_t bit = static_cast<uint8_t>(1u << (line & 7));
  Requests &= static_cast<uint8_t>(~bit);
  InService |= bit;
}

}  // namespace pc

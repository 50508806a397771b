#pragma once
// Reads a MIDI byte stream as a receiver on the cable would: running status, real-time bytes passed
// on at once even inside another message, System Exclusive gathered up to its end byte (or the next
// status byte), and data bytes with no status to belong to dropped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/midi_bytes.h"

namespace pc {

using MidiMessage = std::vector<uint8_t>;

class MidiStreamParser {
 public:
  static constexpr size_t MaxSysEx = 4096;  // longer SysEx is cut, still ended with its end byte

  explicit MidiStreamParser(std::function<void(const MidiMessage&)> sink) : Sink(std::move(sink)) {}
  void Feed(uint8_t value);

  // Number of data bytes a status byte takes (channel and system common); -1 for SysEx.
  static int DataLength(uint8_t status);

 private:
  void Emit();
  std::function<void(const MidiMessage&)> Sink;
  uint8_t RunningStatus = 0;  // 0: none
  MidiMessage Pending;
  bool InSysEx = false;
};

}  // namespace pc

#pragma once
// The built-in synthesizer's on/off switch, between what is to sound on it and the synthesizer.
// Off, it passes nothing on. Switching off silences what the synthesizer still sounds (All Notes
// Off on every channel); switching on gives it the patches and volumes the card sent while it was
// off (or before it was made), so that it plays what the program asked for. Program thread.
#include <array>
#include <functional>
#include <optional>

#include "pc/devices/midi_stream_parser.h"

namespace host {

// The last program change the card sent.
struct ProgramSent {
  int Channel = 1;  // counted from 1
  int Patch = 0;    // 0..127
  bool operator==(const ProgramSent&) const = default;
};

class SynthSwitch {
 public:
  using Sink = std::function<void(const pc::MidiMessage&)>;

  SynthSwitch(Sink synth, bool on);

  // A message of the card's MIDI OUT: its patch or volume kept, and on to the synthesizer while on.
  void CardSent(const pc::MidiMessage& message);
  // Another message for the synthesizer (a piano's echo): on to it while on.
  void Play(const pc::MidiMessage& message);

  bool On() const { return IsOn; }
  void SetOn(bool on);
  std::optional<ProgramSent> LastProgram() const { return Program; }

 private:
  Sink Synth;
  bool IsOn;
  std::optional<ProgramSent> Program;
  std::array<int, 16> Patches;  // the last program change per channel; -1: none
  std::array<int, 16> Volumes;  // the last channel volume per channel; -1: none
};

}  // namespace host

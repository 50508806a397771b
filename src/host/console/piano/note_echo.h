#pragma once
// The notes the user plays, sounded on the built-in synthesizer as a keyboard with its own sound
// would sound them. They go on a channel of their own (16, or 15 while the program plays on 16), so
// that they never cut into the program's notes, with the patch and volume the program last sent on
// its channel, so that answer and question sound alike. Only note-ons and note-offs are echoed; a
// note-off goes to the channel its note-on went to.
//
// The host's own pianos are always echoed. Hardware MIDI inputs are echoed only when asked for
// (a keyboard usually has its own sound); then everything that reaches the card's MIDI IN is echoed
// as it arrives there, the pianos' notes among it, so that none sounds twice.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/devices/midi_stream_parser.h"

namespace host {

class NoteEcho {
 public:
  using Sink = std::function<void(const pc::MidiMessage&)>;
  static constexpr uint8_t Channel = 15;       // 0-based: MIDI channel 16
  static constexpr uint8_t SpareChannel = 14;  // while the program plays on channel 16
  static constexpr uint8_t ReleaseVelocity = 64;

  explicit NoteEcho(Sink synth);

  // A message of the program's MIDI OUT: its program changes and channel volume are followed.
  void ProgramSent(const pc::MidiMessage& message);
  // A message from one of the host's pianos.
  void PianoPlayed(const uint8_t* data, size_t count);
  // A byte arriving at the card's MIDI IN, from any source (the program's thread).
  void CardReceived(uint8_t value);
  void SetEchoAllInputs(bool on) { EchoAll = on; }
  bool EchoAllInputs() const { return EchoAll; }

  // The channel the next note goes to (0-based).
  uint8_t EchoChannel() const;
  // The synthesizer lost what it was given (it was switched off): patch and volume are sent again
  // with the next note, and no note sounds.
  void Forget();

 private:
  void Played(const uint8_t* data, size_t count);
  void SetUp(uint8_t channel);
  void Send(pc::MidiMessage message);

  Sink Synth;
  bool EchoAll = false;
  pc::MidiStreamParser CardInput;
  std::optional<uint8_t> ProgramChannel;  // where the program last sent its patch or volume
  uint8_t Patch = 0;
  std::optional<uint8_t> Volume;
  // What each echo channel was last given, so that it is sent only when it changes.
  std::array<std::optional<uint8_t>, 16> PatchSent{};
  std::array<std::optional<uint8_t>, 16> VolumeSent{};
  std::array<std::optional<uint8_t>, 128> SoundingOn{};  // the channel each sounding note went to
};

}  // namespace host

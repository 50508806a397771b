#pragma once
// The computer keyboard as a piano. F12 (a key the PC never receives) switches the keyboard between
// the PC and this piano row, laid out as music software lays it out:
//
//     w e   t y u            C# D#    F# G# A#
//    a s d f g h j k       C  D  E  F  G  A  B  C
//
// with z and x moving it an octave down and up (capitals play the same). Each key is a note-on on
// channel 1 with velocity 80 into the card's MIDI IN, as a keyboard on the desk would send it, and
// its note-off NoteMicros later: terminals report no key releases. A key typed again while its note
// sounds starts the note again. Every other key goes to the PC as it would with the piano off
// (Space, Enter, Esc, C, O, Q, digits, arrows ...), so that the practice screen's commands and the
// menus work without switching back.
//
// A model on the host's clock: the host hands it keys and asks it when the next note-off is due.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/services/bios_keyboard.h"

namespace host {

class KeyboardPiano {
 public:
  static constexpr uint64_t NoteMicros = 300'000;
  static constexpr uint8_t Velocity = 80;
  static constexpr uint8_t ReleaseVelocity = 64;
  static constexpr int HomeC = 60;  // middle C under the a key at first
  // The highest C whose octave above stays within the MIDI range.
  static constexpr int HighestC = 108;

  using MidiSink = std::function<void(const uint8_t* data, size_t count)>;
  explicit KeyboardPiano(MidiSink toCard);

  bool On() const { return Playing; }
  // Switches between the PC and the piano; switching off lets go of every note still sounding.
  void Toggle();
  // A key typed on the computer keyboard. True when the piano took it (a note or an octave key);
  // false when it goes to the PC (the piano is off, or the key plays no note).
  bool Take(pc::KeyPair key, uint64_t nowMicros);
  // Ends the notes whose time is up.
  void Expire(uint64_t nowMicros);
  // When the next note-off is due (none when nothing sounds).
  std::optional<uint64_t> Deadline() const;
  // The note the a key plays.
  int LowestC() const { return LowC; }
  // The note a character plays from the a key's C, if it is one of the piano's keys.
  static std::optional<int> OffsetOf(char character);

 private:
  void NoteOn(int note, uint64_t nowMicros);
  void NoteOff(int note);
  void Send(uint8_t status, uint8_t note, uint8_t velocity);

  MidiSink ToCard;
  bool Playing = false;
  int LowC = HomeC;
  std::array<std::optional<uint64_t>, 128> OffAt{};  // when each sounding note ends
};

}  // namespace host

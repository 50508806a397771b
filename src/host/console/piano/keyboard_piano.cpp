/*
 * Turns typed characters into notes that end by the clock. Take maps a character to a semitone
 * offset from LowC, NoteOn sends the message and stores its end time in OffAt, and Expire sends
 * the note-off once that time has come. Nothing here runs by itself, so the caller has to ask
 * Deadline and call Expire.
 */
#include "host/console/piano/keyboard_piano.h"

#include <string_view>

#include "pc/midi_bytes.h"

namespace host {
namespace {

// The piano row: each key's semitones above the a key's C.
constexpr std::string_view PianoKeys = "awsedftgyhujk";

}  // namespace

KeyboardPiano::KeyboardPiano(MidiSink toCard) : ToCard(std::move(toCard)) {}

std::optional<int> KeyboardPiano::OffsetOf(char character) {
  const char lower =
      character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
  // The index in PianoKeys is the offset itself: a gives 0, w 1 and k 12, so that string must stay
  // in chromatic order.
  const size_t at = PianoKeys.find(lower);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<int>(at);
}

void KeyboardPiano::Toggle() {
  if (Playing) {
    for (int note = 0; note < static_cast<int>(OffAt.size()); ++note) {
      if (OffAt[note]) NoteOff(note);
    }
  }
  Playing = !Playing;
}

bool KeyboardPiano::Take(pc::KeyPair key, uint64_t nowMicros) {
  // Extended keys and characters typed as Alt and digits are never the piano's.
  if (!Playing || key.ScanCode == 0 || key.Character == 0) return false;
  const char character = static_cast<char>(key.Character);
  const auto offset = OffsetOf(character);
  const bool octaveKey =
      character == 'z' || character == 'Z' || character == 'x' || character == 'X';
  if (!offset && !octaveKey) return false;
  Expire(nowMicros);
  if (character == 'z' || character == 'Z') {
    // LowC moves between 0 and 108 in steps of 12, so the highest note is 108 + 12 = 120, inside
    // OffAt. At a limit the key is still taken.
    if (LowC > 0) LowC -= 12;
  } else if (character == 'x' || character == 'X') {
    if (LowC < HighestC) LowC += 12;
  } else {
    NoteOn(LowC + *offset, nowMicros);
  }
  return true;
}

void KeyboardPiano::Expire(uint64_t nowMicros) {
  for (int note = 0; note < static_cast<int>(OffAt.size()); ++note) {
    if (OffAt[note] && *OffAt[note] <= nowMicros) NoteOff(note);
  }
}

std::optional<uint64_t> KeyboardPiano::Deadline() const {
  std::optional<uint64_t> first;
  for (const auto& at : OffAt) {
    if (at && (!first || *at < *first)) first = at;
  }
  return first;
}

void KeyboardPiano::NoteOn(int note, uint64_t nowMicros) {
  // A repeat ends the old note first and gets a fresh end: typed at 0 and 200,000, the note ends
  // at 500,000.
  if (OffAt[note]) NoteOff(note);
  Send(midi::NoteOn, static_cast<uint8_t>(note), Velocity);
  OffAt[note] = nowMicros + NoteMicros;
}

void KeyboardPiano::NoteOff(int note) {
  Send(midi::NoteOff, static_cast<uint8_t>(note), ReleaseVelocity);
  OffAt[note].reset();
}

void KeyboardPiano::Send(uint8_t status, uint8_t note, uint8_t velocity) {
  const uint8_t message[3] = {status, note, velocity};
  if (ToCard) ToCard(message, sizeof message);
}

}  // namespace host

#pragma once
// The status line's texts: where MIDI IN and OUT are wired, whether audio is on and the patch the
// program chose, after the built-in synthesizer's switch and the drill's own account (the notice);
// at its right end what the computer keyboard does (F12 switches it between the PC and the keyboard
// piano), with a hint while nothing else can answer. In a narrow terminal the parts give way by
// rank (status_layout.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/console/piano/status_layout.h"

namespace host {

// A piece of the drill's own account: the verdict, the goal, the focus, the history's trouble.
struct StatusNotice {
  std::string Text;
  // Kept whole before anything else: the verdict, the goal, and a warning that answers are being
  // lost or delayed.
  bool Vital = false;
  // A shorter form where the line has no room for Text once the wiring is short ("" for none): the
  // course's level with the note it added, in place of all its notes. (Initialized, so that
  // {text, vital} may leave it out.)
  std::string Narrow = "";
  bool operator==(const StatusNotice&) const = default;
};

struct PianoStatus {
  std::string MidiIn;   // the MIDI system, input port and hardware inputs; "" when none
  std::string MidiOut;  // the output port; "" when none
  std::string Audio;    // the audio output playing, "loading" or "silent" and why
  bool SynthOn = true;
  int InputsConnected = 0;  // hardware MIDI inputs connected
  bool KeyboardPianoOn = false;
  int KeyboardPianoC = 60;  // the lowest note of the keyboard piano
  std::vector<StatusNotice> Notices;
  std::string Program;  // the channel and patch the program last sent; "" before it sent one
  std::optional<uint64_t> NoticeChangesAt = std::nullopt;  // when the notice goes by itself
  // The synthesizer is on but cannot sound (no audio output, no soundfont, no engine); the MIDI
  // system asked for is missing, gone or not answering: warnings the line keeps whole.
  bool AudioTrouble = false;
  bool MidiTrouble = false;
  bool operator==(const PianoStatus&) const = default;
};

// "[x] synth: pulseaudio" or "[ ] synth: off": the switch, the line's first columns.
std::string SwitchText(const PianoStatus& status);
// The switch, the notices and the wiring, whole, each part two blanks after the one before.
std::string StatusLineText(const PianoStatus& status);
// The same parts, each with its shorter forms and its rank, for a layout in a width.
std::vector<StatusPart> StatusParts(const PianoStatus& status);
// Whether the keys text must show even where it crowds the wiring: it says the keyboard piano is
// on, or how to answer when nothing else can (no MIDI input, and no piano a mouse can click).
bool KeysTextNeededFor(const PianoStatus& status, bool pianoClickable);
// What the computer keyboard does, for the line's right end.
std::string KeysTextFor(const PianoStatus& status, bool needed);
// The same with its shorter forms, ranked as needed or as a hint.
StatusPart KeysPartFor(const PianoStatus& status, bool needed);
// The UTF-8 text as cells, one a character: a malformed sequence is U+FFFD, as a terminal shows
// it, and a character that would not take one column (a control character, a combining mark, a
// wide character) is '?', so that the line keeps its width.
std::u32string Widen(const std::string& text);

}  // namespace host

/*
 * Turns a PianoStatus into text, holding no state of its own. StatusParts alone decides what
 * stands on the left and in what order; StatusLineText joins the whole forms of those parts, while
 * a layout in a width picks among the shorter ones. The text for the right end is built apart: the
 * answer of KeysTextNeededFor is meant as the needed argument of KeysPartFor, which sets its
 * wording and rank.
 */
#include "host/console/piano/status_line.h"

#include "host/console/text/text_width.h"
#include "host/console/text/utf8.h"

namespace host {

// The status texts are UTF-8, and so are the names MIDI systems give their ports.
std::u32string Widen(const std::string& text) {
  std::u32string cells = Utf8Characters(text);
  for (char32_t& cell : cells)
    if (CharacterWidth(cell) != 1) cell = U'?';
  return cells;
}

std::string SwitchText(const PianoStatus& status) {
  return status.SynthOn ? "[x] synth: " + status.Audio : "[ ] synth: off";
}

namespace {

// The text before the first blank: "ALSA" of "ALSA 128:0 +2 inputs".
std::string FirstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

}  // namespace

std::vector<StatusPart> StatusParts(const PianoStatus& status) {
  std::vector<StatusPart> parts;
  // The switch must be the first part, as the layout counts the first part's cells as the click
  // target. With audio trouble it has no short form, so the reason in Audio is not shortened away.
  if (!status.SynthOn)
    parts.push_back({{SwitchText(status)}, StatusRank::Wiring, false});
  else if (status.AudioTrouble)
    parts.push_back({{SwitchText(status)}, StatusRank::Vital, false});
  else
    parts.push_back({{SwitchText(status), "[x] synth"}, StatusRank::Wiring, false});
  for (const StatusNotice& notice : status.Notices) {
    if (notice.Text.empty()) continue;
    StatusPart part{{notice.Text}, notice.Vital ? StatusRank::Vital : StatusRank::Drill};
    if (!notice.Narrow.empty()) {
      part.Forms.push_back(notice.Narrow);
      // Only the shortening moves to the wiring's turn; the part is still dropped at its own rank.
      part.ShortensAt = StatusRank::Wiring;
    }
    parts.push_back(std::move(part));
  }
  if (status.MidiIn.empty()) {
    parts.push_back({{"in piano only", "in piano"}, StatusRank::Wiring});
  } else if (status.MidiTrouble) {
    parts.push_back({{"in " + status.MidiIn}, StatusRank::Vital});
  } else {
    // "ALSA 128:0 +2 inputs" shortens to "in 2" with two inputs connected, to "in ALSA" with none.
    // A text without a blank stays whole.
    const std::string shorter = status.InputsConnected > 0
                                    ? std::to_string(status.InputsConnected)
                                    : FirstWord(status.MidiIn);
    parts.push_back({{"in " + status.MidiIn, "in " + shorter}, StatusRank::Wiring});
  }
  parts.push_back({{"out " + (status.MidiOut.empty() ? std::string("synth only") : status.MidiOut)},
                   StatusRank::Wiring});
  if (!status.Program.empty()) {
    // "ch 2 · Flute", then "ch 2".
    const size_t dot = status.Program.find(" \u00B7 ");
    std::vector<std::string> forms = {status.Program};
    // Without the separator there is one form, so the part is shown whole or dropped.
    if (dot != std::string::npos) forms.push_back(status.Program.substr(0, dot));
    parts.push_back({std::move(forms), StatusRank::Wiring});
  }
  return parts;
}

std::string StatusLineText(const PianoStatus& status) {
  std::string line;
  for (const StatusPart& part : StatusParts(status))
    line += (line.empty() ? "" : "  ") + part.Forms.front();
  return line;
}

bool KeysTextNeededFor(const PianoStatus& status, bool pianoClickable) {
  return status.KeyboardPianoOn || (status.InputsConnected == 0 && !pianoClickable);
}

// The keys that play no note reach the PC with the piano on: the hint names the practice screen's.
std::string KeysTextFor(const PianoStatus& status, bool needed) {
  if (status.KeyboardPianoOn) {
    // Note 60 gives 60 / 12 - 1 = 4, so the range reads C4-C5. The name holds only for multiples
    // of 12.
    const auto name = [](int note) { return "C" + std::to_string(note / 12 - 1); };
    return "keyboard piano " + name(status.KeyboardPianoC) + "-" +
           name(status.KeyboardPianoC + 12) + " (C O Q work), F12: PC keys";
  }
  return needed ? "F12: play notes on the keyboard" : "F12: keyboard piano";
}

StatusPart KeysPartFor(const PianoStatus& status, bool needed) {
  const std::string whole = KeysTextFor(status, needed);
  // With the piano on, needed changes nothing: the way back to the PC keys outlasts the wiring.
  if (status.KeyboardPianoOn) return {{whole, "F12: PC keys"}, StatusRank::Drill};
  if (needed) return {{whole, "F12: keyboard piano"}, StatusRank::Drill};
  return {{whole}, StatusRank::Hint};
}

}  // namespace host

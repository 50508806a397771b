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

std::string StatusLineText(const PianoStatus& status) {
  std::string line = SwitchText(status);
  if (!status.Notice.empty()) line += "  " + status.Notice;
  line += "  in " + (status.MidiIn.empty() ? std::string("piano only") : status.MidiIn);
  line += "  out " + (status.MidiOut.empty() ? std::string("synth only") : status.MidiOut);
  if (!status.Program.empty()) line += "  " + status.Program;
  return line;
}

bool KeysTextNeededFor(const PianoStatus& status, bool pianoClickable) {
  return status.KeyboardPianoOn || (!status.InputConnected && !pianoClickable);
}

// The keys that play no note reach the PC with the piano on: the hint names the practice screen's.
std::string KeysTextFor(const PianoStatus& status, bool needed) {
  if (status.KeyboardPianoOn) {
    const auto name = [](int note) { return "C" + std::to_string(note / 12 - 1); };
    return "keyboard piano " + name(status.KeyboardPianoC) + "-" +
           name(status.KeyboardPianoC + 12) + " (C O Q work), F12: PC keys";
  }
  return needed ? "F12: play notes on the keyboard" : "F12: keyboard piano";
}

}  // namespace host

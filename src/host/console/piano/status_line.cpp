#include "host/console/piano/status_line.h"

namespace host {

std::u32string Widen(const std::string& text) {
  // The status texts are UTF-8, and so are the names MIDI systems give their ports; a byte that
  // is not part of a well-formed character is shown as '?', one cell, so that the line keeps its
  // width.
  std::u32string wide;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = text[i];
    const int more = lead < 0x80             ? 0
                     : (lead & 0xE0) == 0xC0 ? 1
                     : (lead & 0xF0) == 0xE0 ? 2
                     : (lead & 0xF8) == 0xF0 ? 3
                                             : -1;
    char32_t c = more == 0 ? lead : more == 1 ? lead & 0x1F : more == 2 ? lead & 0x0F : lead & 0x07;
    bool whole = more >= 0 && i + more < text.size();
    for (int k = 1; whole && k <= more; ++k) {
      const unsigned char next = text[i + k];
      whole = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and control characters would not show as one cell either.
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (whole && (c < least[more] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || c < 0x20 ||
                  (c >= 0x7F && c < 0xA0)))
      whole = false;
    wide.push_back(whole ? c : U'?');
    i += whole ? more + 1 : 1;
  }
  return wide;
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

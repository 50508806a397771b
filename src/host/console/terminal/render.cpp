/*
 * Turns the PC's text cells, two bytes each, into what a terminal can draw. ScreenDiff compares a
 * frame with its copy of the last one and passes each changed cell through LookOf, whose result
 * ColorPairOf numbers for the terminal. Only ScreenDiff keeps state; the other functions depend on
 * their arguments alone. ScreenText and CursorLookOf read the text and the cursor apart from that
 * path.
 */
#include "host/console/terminal/render.h"

#include <algorithm>
#include <cstring>

#include "host/console/terminal/cp437.h"

namespace host {

// Example with sixteen colours: attribute 0x1E is background 1 and foreground 14, which become
// terminal colours 4 and 11, so ColorPairOf gives 4 * 16 + 11 = 75.
CellLook LookOf(uint8_t character, uint8_t attribute, ColorDepth depth) {
  CellLook look;
  look.Glyph = Cp437Glyphs[character];
  look.Blink = (attribute & 0x80) != 0;
  const uint8_t foreground = attribute & 0x0F;
  // Three bits only, as the top bit has already been taken for blinking.
  const uint8_t background = (attribute >> 4) & 0x07;
  switch (depth) {
    case ColorDepth::Sixteen:
      look.Foreground = TerminalColor(foreground);
      look.Background = TerminalColor(background);
      if (look.Foreground == 0 && look.Background == 0) {
        look.Foreground = 7;
        look.Glyph = U' ';
      }
      break;
    case ColorDepth::Eight:
      look.Foreground = TerminalColor(foreground & 0x07);
      look.Background = TerminalColor(background);
      look.Bold = (foreground & 0x08) != 0;
      // Attribute 0x08 keeps its glyph and turns dim; 0x00 has no bold to turn into dim and
      // becomes a blank.
      if (look.Foreground == 0 && look.Background == 0) {
        look.Foreground = 7;
        look.Dim = look.Bold;
        look.Bold = false;
        if (!look.Dim) look.Glyph = U' ';
      }
      break;
    case ColorDepth::None: {
      look.Foreground = 0;
      look.Background = 0;
      look.Bold = (foreground & 0x08) != 0;
      // Leaves out intensity and blink, so 0x09 is underlined and bold, 0x78 reversed and bold,
      // and 0x08 counts as black on black.
      const uint8_t colours = attribute & 0x77;
      if (colours == 0x00) {
        look.Glyph = U' ';  // black on black
        look.Bold = false;
      } else if (colours == 0x70) {
        look.Reverse = true;
      } else if (colours == 0x01) {
        look.Underline = true;
      }
      break;
    }
  }
  return look;
}

int ColorPairOf(const CellLook& look, ColorDepth depth) {
  switch (depth) {
    case ColorDepth::Sixteen: return look.Background * 16 + look.Foreground;
    case ColorDepth::Eight: return look.Background * 8 + look.Foreground;
    case ColorDepth::None: break;
  }
  return 0;
}

int ColorPairsNeeded(ColorDepth depth) {
  switch (depth) {
    // Eight backgrounds, since LookOf keeps three bits of them, by the foregrounds of the depth.
    case ColorDepth::Sixteen: return 8 * 16;
    case ColorDepth::Eight: return 8 * 8;
    case ColorDepth::None: break;
  }
  return 0;
}

std::vector<CellDraw> ScreenDiff::Changes(const uint8_t* frame, ColorDepth depth) {
  std::vector<CellDraw> draws;
  // A new depth changes the looks even where the bytes are the same.
  const bool all = !Valid || depth != LastDepth;
  for (int cell = 0; cell < Cells; ++cell) {
    const uint8_t character = frame[cell * 2];
    const uint8_t attribute = frame[cell * 2 + 1];
    if (!all && Last[cell * 2] == character && Last[cell * 2 + 1] == attribute) continue;
    draws.push_back(
        {cell % pc::TextColumns, cell / pc::TextColumns, LookOf(character, attribute, depth)});
  }
  // From here the frame counts as drawn: a cell the caller does not draw comes back only when it
  // changes or after Invalidate.
  std::memcpy(Last.data(), frame, Last.size());
  LastDepth = depth;
  Valid = true;
  return draws;
}

// Leaves Last as it is, so asking does not use up a change that Changes has yet to report.
bool ScreenDiff::Differs(const uint8_t* frame) const {
  return !Valid || std::memcmp(Last.data(), frame, Last.size()) != 0;
}

namespace {

// Three bytes at most, enough for code page 437, whose glyphs lie below U+10000. U+2588 becomes E2
// 96 88.
void AppendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string ScreenText(const uint8_t* frame) {
  std::vector<std::string> rows;
  for (int row = 0; row < pc::TextRows; ++row) {
    int length = pc::TextColumns;
    const uint8_t* cells = frame + row * pc::TextColumns * 2;
    const auto blank = [&](int column) {
      const uint8_t c = cells[column * 2];
      return c == ' ' || c == 0 || c == 0xFF;
    };
    while (length > 0 && blank(length - 1)) --length;
    std::string text;
    for (int column = 0; column < length; ++column)
      AppendUtf8(text, Cp437Glyphs[cells[column * 2]]);
    rows.push_back(std::move(text));
  }
  // Blank rows between the first and last text stay as bare newlines. On an empty screen first is
  // rows.end() and the loop does not run.
  const auto first =
      std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return !r.empty(); });
  const auto last =
      std::find_if(rows.rbegin(), rows.rend(), [](const std::string& r) { return !r.empty(); });
  std::string text;
  for (auto row = first; row != rows.end() && row < last.base(); ++row) text += *row + "\n";
  return text;
}

CursorLook CursorLookOf(const pc::CursorState& cursor) {
  CursorLook look;
  look.Visible = (cursor.StartLine & 0x20) == 0;
  look.Column = std::min<int>(cursor.Column, pc::TextColumns - 1);
  look.Row = std::min<int>(cursor.Row, pc::TextRows - 1);
  look.Block = cursor.StartLine > cursor.EndLine || cursor.EndLine - cursor.StartLine >= 2;
  return look;
}

}  // namespace host

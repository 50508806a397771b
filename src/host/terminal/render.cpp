/*
 * Turns a PC text frame, pairs of character and attribute bytes, into what a terminal can show.
 * For each changed cell, the frame comparison asks for a look that suits the colour depth, and the
 * pair functions number the colours of such a look. The comparison relies on a kept copy of the
 * last frame and its depth, which only producing the changes updates. Plain text and the cursor's
 * look are worked out separately and keep no state.
 */
#include "host/terminal/render.h"

#include <algorithm>
#include <cstring>

#include "host/terminal/cp437.h"

namespace host {

CellLook LookOf(uint8_t character, uint8_t attribute, ColourDepth depth) {
  CellLook look;
  look.glyph = Cp437Glyphs[character];
  look.blink = (attribute & 0x80) != 0;
  const uint8_t foreground = attribute & 0x0F;
  const uint8_t background = (attribute >> 4) & 0x07;
  switch (depth) {
    case ColourDepth::Sixteen:
      look.foreground = TerminalColour(foreground);
      look.background = TerminalColour(background);
      // Equal colours of 0 would hide the glyph, so a space stands in. Foreground 7 keeps the pair
      // number off 0, which ncurses reserves for the default colours.
      if (look.foreground == 0 && look.background == 0) {
        look.foreground = 7;
        look.glyph = U' ';
      }
      break;
    case ColourDepth::Eight:
      look.foreground = TerminalColour(foreground & 0x07);
      look.background = TerminalColour(background);
      look.bold = (foreground & 0x08) != 0;
      // Bold on colour 0 becomes dim 7 and stays readable; without the intensity bit the cell is
      // blank.
      if (look.foreground == 0 && look.background == 0) {
        look.foreground = 7;
        look.dim = look.bold;
        look.bold = false;
        if (!look.dim) look.glyph = U' ';
      }
      break;
    case ColourDepth::None: {
      look.foreground = 0;
      look.background = 0;
      look.bold = (foreground & 0x08) != 0;
      // Drops blink and intensity: 0x09 becomes 0x01, underlined and still bold.
      const uint8_t colours = attribute & 0x77;
      if (colours == 0x00) {
        look.glyph = U' ';  // black on black
        look.bold = false;
      } else if (colours == 0x70) {
        look.reverse = true;
      } else if (colours == 0x01) {
        look.underline = true;
      }
      break;
    }
  }
  return look;
}

int ColourPairOf(const CellLook& look, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::Sixteen: return look.background * 16 + look.foreground;
    case ColourDepth::Eight: return look.background * 8 + look.foreground;
    case ColourDepth::None: break;
  }
  return 0;
}

// Background 7 with foreground 15 gives 7 * 16 + 15 = 127, the last of 128 pairs.
int ColourPairsNeeded(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::Sixteen: return 8 * 16;
    case ColourDepth::Eight: return 8 * 8;
    case ColourDepth::None: break;
  }
  return 0;
}

std::vector<CellDraw> ScreenDiff::Changes(const uint8_t* frame, ColourDepth depth) {
  std::vector<CellDraw> draws;
  // A new depth changes the look of unchanged bytes, so every cell is drawn.
  const bool all = !Valid || depth != LastDepth;
  for (int cell = 0; cell < Cells; ++cell) {
    const uint8_t character = frame[cell * 2];
    const uint8_t attribute = frame[cell * 2 + 1];
    if (!all && Last[cell * 2] == character && Last[cell * 2 + 1] == attribute) continue;
    draws.push_back({cell % pc::TextColumns, cell / pc::TextColumns, LookOf(character, attribute, depth)});
  }
  // Must follow the loop, which still compares against the old copy.
  std::memcpy(Last.data(), frame, Last.size());
  LastDepth = depth;
  Valid = true;
  return draws;
}

bool ScreenDiff::Differs(const uint8_t* frame) const {
  return !Valid || std::memcmp(Last.data(), frame, Last.size()) != 0;
}

namespace {

// Three bytes at most, so c must not exceed 0xFFFF. U+2588 becomes E2 96 88.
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
    for (int column = 0; column < length; ++column) AppendUtf8(text, Cp437Glyphs[cells[column * 2]]);
    rows.push_back(std::move(text));
  }
  const auto first = std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return !r.empty(); });
  // The reverse iterator's base() is one past the last non-empty row. Blank rows between text stay
  // as empty lines; an all-blank screen gives an empty string.
  const auto last = std::find_if(rows.rbegin(), rows.rend(), [](const std::string& r) { return !r.empty(); });
  std::string text;
  for (auto row = first; row != rows.end() && row < last.base(); ++row) text += *row + "\n";
  return text;
}

CursorLook CursorLookOf(const pc::CursorState& cursor) {
  CursorLook look;
  look.visible = (cursor.startLine & 0x20) == 0;
  look.column = std::min<int>(cursor.column, pc::TextColumns - 1);
  look.row = std::min<int>(cursor.row, pc::TextRows - 1);
  look.block = cursor.startLine > cursor.endLine || cursor.endLine - cursor.startLine >= 2;
  return look;
}

}  // namespace host

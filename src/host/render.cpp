/*
 * Turns the PC's text frame, a character byte and an attribute byte for each cell, into looks a
 * terminal can show. ScreenDiff compares a frame with the last one it took and puts the changed
 * cells through LookOf, which fits the attribute to the terminal's colours. ColourPairOf then
 * numbers a look's colours, so it must be given the depth LookOf was given.
 */
#include "host/render.h"

#include <algorithm>
#include <cstring>

#include "host/cp437.h"

namespace host {

// Attribute 0x9E splits into blink, background 1 and foreground 14; with eight colours the 14
// becomes 6 in bold, while a background never exceeds 7 and needs no such step.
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
      break;
    case ColourDepth::Eight:
      look.foreground = TerminalColour(foreground & 0x07);
      look.background = TerminalColour(background);
      look.bold = (foreground & 0x08) != 0;
      break;
    case ColourDepth::None: {
      look.foreground = 0;
      look.background = 0;
      look.bold = (foreground & 0x08) != 0;
      // The mask drops blink and intensity, so 0x08 is blanked like 0x00, and 0x09 is underlined
      // and bold.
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
    // Pair 0 is never given out to a coloured look; background 7 on foreground 15 gives 1 + 112 +
    // 15 = 128, the last of the 129 pairs ColourPairsNeeded counts.
    case ColourDepth::Sixteen: return 1 + look.background * 16 + look.foreground;
    case ColourDepth::Eight: return 1 + look.background * 8 + look.foreground;
    case ColourDepth::None: break;
  }
  return 0;
}

int ColourPairsNeeded(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::Sixteen: return 1 + 8 * 16;
    case ColourDepth::Eight: return 1 + 8 * 8;
    case ColourDepth::None: break;
  }
  return 0;
}

std::vector<CellDraw> ScreenDiff::Changes(const uint8_t* frame, ColourDepth depth) {
  std::vector<CellDraw> draws;
  // The same bytes look different at another depth, so a change of depth redraws every cell.
  const bool all = !Valid || depth != LastDepth;
  for (int cell = 0; cell < Cells; ++cell) {
    const uint8_t character = frame[cell * 2];
    const uint8_t attribute = frame[cell * 2 + 1];
    if (!all && Last[cell * 2] == character && Last[cell * 2 + 1] == attribute) continue;
    draws.push_back({cell % pc::TextColumns, cell / pc::TextColumns, LookOf(character, attribute, depth)});
  }
  std::memcpy(Last.data(), frame, Last.size());
  LastDepth = depth;
  Valid = true;
  return draws;
}

bool ScreenDiff::Differs(const uint8_t* frame) const {
  // Depth is not compared here: a change of depth alone shows only in Changes.
  return !Valid || std::memcmp(Last.data(), frame, Last.size()) != 0;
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

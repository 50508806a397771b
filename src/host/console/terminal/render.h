#pragma once
// How the PC's text screen looks on a terminal, as a pure step: each cell's character and attribute
// become a glyph, terminal colours and video attributes, and a frame becomes the cells that changed
// since the one before.
//
// Color attributes: background * 16 + foreground, + 128 to blink. The PC numbers its colours blue =
// 1, red = 4; terminals number them red = 1, blue = 4, so bits 0 and 2 swap. A terminal with only
// eight colours shows the bright foregrounds 8..15 as bold. Black on black is a blank in light grey
// on black (so that colour pair 0, the terminal's own colours, is never needed), and dark grey on
// black, where bold would be black on black, is light grey dimmed. A terminal with no colours shows
// the monochrome adapter's attributes: underline (foreground 1 on black), reverse (black on light
// grey), invisible (black on black), each with intensity (bold) and blink.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/services/bios_video.h"

namespace host {

enum class ColorDepth : uint8_t { None, Eight, Sixteen };

struct CellLook {
  char32_t Glyph = U' ';
  uint8_t Foreground = 7;  // terminal colour numbers; 0 with no colours
  uint8_t Background = 0;
  bool Bold = false;
  bool Dim = false;
  bool Blink = false;
  bool Underline = false;
  bool Reverse = false;
  bool operator==(const CellLook&) const = default;
};

// A PC colour number (0..15) as the terminal numbers it.
constexpr uint8_t TerminalColor(uint8_t pcColor) {
  return static_cast<uint8_t>((pcColor & 0x0A) | ((pcColor & 1) << 2) | ((pcColor & 4) >> 2));
}

CellLook LookOf(uint8_t character, uint8_t attribute, ColorDepth depth);

// The colour pair for a look: pairs are numbered background * colours + foreground, where the
// colours are 16 (Sixteen) or 8 (Eight); never 0 (black on black does not occur in a look), and 0
// with no colours. A terminal needs ColorPairsNeeded(depth) pairs (0 included) for the depth.
int ColorPairOf(const CellLook& look, ColorDepth depth);
int ColorPairsNeeded(ColorDepth depth);

struct CellDraw {
  int Column = 0;  // 0-based
  int Row = 0;
  CellLook Look;
  bool operator==(const CellDraw&) const = default;
};

// Tracks the frame last drawn and gives the cells that differ from it.
class ScreenDiff {
 public:
  static constexpr int Cells = pc::TextColumns * pc::TextRows;

  // The cells of frame (TextBytes long: character, attribute, row by row) that must be drawn; all
  // of them after Invalidate or the first time, or when the depth changed.
  std::vector<CellDraw> Changes(const uint8_t* frame, ColorDepth depth);
  bool Differs(const uint8_t* frame) const;
  void Invalidate() { Valid = false; }

 private:
  std::array<uint8_t, pc::TextBytes> Last{};
  ColorDepth LastDepth = ColorDepth::None;
  bool Valid = false;
};

// The screen's text, as it is left on the normal screen after the end: the rows from the first that
// holds text to the last, in UTF-8 without trailing blanks, each ending in a newline.
std::string ScreenText(const uint8_t* frame);

struct CursorLook {
  bool Visible = true;
  int Column = 0;  // 0-based, within the 80 x 25 screen
  int Row = 0;
  bool Block = false;  // the insert shape; otherwise an underline (the overstrike shape)
  bool operator==(const CursorLook&) const = default;
};

// A shape whose start line has bit 5 set is hidden. A shape of one or two scan lines is an
// underline (the overstrike shapes 6-7 and 12-13), a taller one a block (the insert shape 4-7, the
// full 0-7).
CursorLook CursorLookOf(const pc::CursorState& cursor);

}  // namespace host

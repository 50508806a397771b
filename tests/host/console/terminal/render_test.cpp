// The PC's text memory as terminal cells: glyphs, colours, video attributes, changed cells, cursor.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <set>
#include <vector>

#include "host/console/terminal/render.h"

namespace host {

// GoogleTest finds this by argument-dependent lookup when an expectation fails, so it has to sit
// in the namespace of CellLook. Hex output is sticky on a stream, hence the switch back to decimal
// before the colours. The casts print numbers where a character type would print as a character or
// not at all.
void PrintTo(const CellLook& look, std::ostream* os) {
  *os << "glyph U+" << std::hex << uint32_t{look.Glyph} << std::dec << " fg "
      << int{look.Foreground} << " bg " << int{look.Background} << (look.Bold ? " bold" : "")
      << (look.Dim ? " dim" : "") << (look.Blink ? " blink" : "")
      << (look.Underline ? " underline" : "") << (look.Reverse ? " reverse" : "");
}

// Position first, then the look through the overload above, so a failing vector of draws shows
// which cell went wrong.
void PrintTo(const CellDraw& draw, std::ostream* os) {
  *os << "(" << draw.Column << "," << draw.Row << ") ";
  PrintTo(draw.Look, os);
}

}  // namespace host

namespace {

using host::CellDraw;
using host::CellLook;
using host::ColorDepth;
using host::CursorLook;

// Shorthand for the expected looks in the tables. The flags come in the order bold, blink,
// underline, reverse; Dim is left at its default, and the helper below sets it.
CellLook Look(char32_t glyph, uint8_t foreground, uint8_t background, bool bold = false,
              bool blink = false, bool underline = false, bool reverse = false) {
  CellLook look;
  look.Glyph = glyph;
  look.Foreground = foreground;
  look.Background = background;
  look.Bold = bold;
  look.Blink = blink;
  look.Underline = underline;
  look.Reverse = reverse;
  return look;
}

// Works on its own copy and hands it back, so it can wrap a Look(...) call inside a table.
CellLook Dim(CellLook look) {
  look.Dim = true;
  return look;
}

// The PC keeps blue in bit 0 and red in bit 2, the terminal the other way round. Cyan 3 becomes 6
// and brown 6 becomes 3, while the intensity bit stays: light blue 9 becomes 12. Colours with both
// bits or neither, such as magenta 5, keep their number.
TEST(Colors, BlueAndRedSwapInBothIntensities) {
  constexpr uint8_t expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (uint8_t pc = 0; pc < 16; ++pc)
    EXPECT_EQ(host::TerminalColor(pc), expected[pc]) << "PC colour " << int{pc};
}

// The attribute holds the foreground in its low four bits, the background in the next three and
// blink in the top one. 0x9E is thus foreground 14, background 1 and blink: terminal colours 11 on
// 4. With eight colours the intensity bit turns into bold, so 14 becomes 3 with bold. Without
// colours both numbers stay 0 and only the video attributes tell cells apart: 0x1F is merely bold,
// as its low three bits are 7 and not the 1 that underlines.
TEST(Looks, AttributesOnEachKindOfTerminal) {
  const struct {
    const char* What;
    uint8_t Character;
    uint8_t Attribute;
    ColorDepth Depth;
    CellLook Expected;
  } cases[] = {
      {"light grey on black", 'A', 0x07, ColorDepth::Sixteen, Look(U'A', 7, 0)},
      {"blue", 'b', 0x01, ColorDepth::Sixteen, Look(U'b', 4, 0)},
      {"red", 'r', 0x04, ColorDepth::Sixteen, Look(U'r', 1, 0)},
      {"brown on cyan", 'x', 0x36, ColorDepth::Sixteen, Look(U'x', 3, 6)},
      {"yellow on blue", 'y', 0x1E, ColorDepth::Sixteen, Look(U'y', 11, 4)},
      {"white on red", 'w', 0x4F, ColorDepth::Sixteen, Look(U'w', 15, 1)},
      {"light blue", 'l', 0x09, ColorDepth::Sixteen, Look(U'l', 12, 0)},
      {"blinking yellow on blue", '*', 0x9E, ColorDepth::Sixteen, Look(U'*', 11, 4, false, true)},
      {"dark grey", 'g', 0x08, ColorDepth::Sixteen, Look(U'g', 8, 0)},
      {"black on black is a blank", 'h', 0x00, ColorDepth::Sixteen, Look(U' ', 7, 0)},
      {"blinking black on black", 'h', 0x80, ColorDepth::Sixteen, Look(U' ', 7, 0, false, true)},
      {"eight colours: yellow is bold brown", 'y', 0x1E, ColorDepth::Eight, Look(U'y', 3, 4, true)},
      {"eight colours: light blue is bold blue", 'l', 0x09, ColorDepth::Eight,
       Look(U'l', 4, 0, true)},
      {"eight colours: dark grey is bold black", 'g', 0x78, ColorDepth::Eight,
       Look(U'g', 0, 7, true)},
      {"eight colours: plain stays plain", 'p', 0x17, ColorDepth::Eight, Look(U'p', 7, 4)},
      {"eight colours: black on black is a blank", 'h', 0x00, ColorDepth::Eight, Look(U' ', 7, 0)},
      {"eight colours: dark grey on black is dim light grey", 'g', 0x08, ColorDepth::Eight,
       Dim(Look(U'g', 7, 0))},
      {"eight colours: blinking light red", '!', 0x8C, ColorDepth::Eight,
       Look(U'!', 1, 0, true, true)},
      {"monochrome normal", 'n', 0x07, ColorDepth::None, Look(U'n', 0, 0)},
      {"monochrome intense", 'i', 0x0F, ColorDepth::None, Look(U'i', 0, 0, true)},
      {"monochrome reverse", 'r', 0x70, ColorDepth::None,
       Look(U'r', 0, 0, false, false, false, true)},
      {"monochrome blinking reverse", 'r', 0xF0, ColorDepth::None,
       Look(U'r', 0, 0, false, true, false, true)},
      {"monochrome underline", 'u', 0x01, ColorDepth::None, Look(U'u', 0, 0, false, false, true)},
      {"monochrome intense underline", 'u', 0x09, ColorDepth::None,
       Look(U'u', 0, 0, true, false, true)},
      {"monochrome invisible", 'h', 0x00, ColorDepth::None, Look(U' ', 0, 0)},
      {"monochrome invisible with intensity", 'h', 0x08, ColorDepth::None, Look(U' ', 0, 0)},
      {"menu colours on monochrome", 'm', 0x1F, ColorDepth::None, Look(U'm', 0, 0, true)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::LookOf(c.Character, c.Attribute, c.Depth), c.Expected) << c.What;
  }
}

// Codes below 0x20 and 0x7F are pictures here, not control characters. The attribute is a visible
// one on purpose: black on black would turn each glyph into a blank.
TEST(Looks, Cp437GlyphsAsUnicode) {
  const struct {
    uint8_t Code;
    char32_t Glyph;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x10, U'\u25BA'}, {0x1F, U'\u25BC'},
      {'~', U'~'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x82, U'\u00E9'}, {0x9C, U'\u00A3'},
      {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'},
      {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xF9, U'\u2219'},
      {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::LookOf(c.Code, 0x07, ColorDepth::Sixteen).Glyph, c.Glyph)
        << "code " << int{c.Code};
  }
}

// Attributes 0 to 127 run through all 16 foregrounds on all 8 backgrounds. The sets start afresh
// for each depth, since a pair number has a meaning only within its depth.
TEST(ColorPairs, EveryColorCombinationHasItsOwnPairInRange) {
  for (ColorDepth depth : {ColorDepth::Sixteen, ColorDepth::Eight}) {
    std::set<std::pair<int, int>> colours;
    std::set<int> pairs;
    for (int attribute = 0; attribute < 128; ++attribute) {  // the blink bit never changes the pair
      const CellLook look = host::LookOf('x', static_cast<uint8_t>(attribute), depth);
      const int pair = host::ColorPairOf(look, depth);
      EXPECT_GE(pair, 1);  // never 0: that is the terminal's own colours
      EXPECT_LT(pair, host::ColorPairsNeeded(depth));
      EXPECT_EQ(pair, host::ColorPairOf(
                          host::LookOf('x', static_cast<uint8_t>(attribute | 0x80), depth), depth));
      // Different attributes may end in the same two colours: with eight colours 0x14 and 0x1C are
      // both 1 on 4 and differ only in bold. Only the first sight of a combination must bring a
      // new pair number.
      if (colours.insert({look.Foreground, look.Background}).second) {
        EXPECT_TRUE(pairs.insert(pair).second) << "attribute " << attribute << " shares a pair";
      }
    }
    EXPECT_EQ(colours.size(), pairs.size());
  }
  // Red on blue: terminal red 1 on terminal blue 4.
  EXPECT_EQ(host::ColorPairOf(host::LookOf('x', 0x14, ColorDepth::Sixteen), ColorDepth::Sixteen),
            4 * 16 + 1);
  // Light red is red 1 with bold here, so the pair is the one plain red on blue would have: 4 * 8
  // + 1 = 33. By this sum colours 0 on 0 would give the reserved pair 0, but black on black
  // arrives as 7 on 0.
  EXPECT_EQ(host::ColorPairOf(host::LookOf('x', 0x1C, ColorDepth::Eight), ColorDepth::Eight),
            4 * 8 + 1);
  // Terminals with eight colours have 64 pairs, those with 256 colours at least 256.
  EXPECT_LE(host::ColorPairsNeeded(ColorDepth::Eight), 64);
  EXPECT_LE(host::ColorPairsNeeded(ColorDepth::Sixteen), 256);
  // Without colours there is no pair to choose, so the terminal's own colours stay.
  EXPECT_EQ(host::ColorPairOf(host::LookOf('x', 0x07, ColorDepth::None), ColorDepth::None), 0);
}

// Each test gets a blank screen and a diff that has seen no frame yet. Put changes only the bytes;
// the diff learns of them when the frame is next passed to it.
class Frames : public testing::Test {
 protected:
  // A cell is two bytes, the character and then its attribute, so the loop goes in steps of two.
  // 0x07 is light grey on black.
  Frames() {
    for (int i = 0; i < pc::TextBytes; i += 2) {
      frame[i] = ' ';
      frame[i + 1] = 0x07;
    }
  }
  // Cells lie row by row: column 5 of row 24 starts at byte (24 * 80 + 5) * 2 = 3850. Nothing
  // checks the range, so callers must stay on the screen.
  void Put(int column, int row, uint8_t character, uint8_t attribute) {
    frame[(row * pc::TextColumns + column) * 2] = character;
    frame[(row * pc::TextColumns + column) * 2 + 1] = attribute;
  }
  std::array<uint8_t, pc::TextBytes> frame{};
  host::ScreenDiff diff;
};

// Changes returns the cells that differ and also remembers the frame, so a second call on the same
// bytes returns nothing. Differs only asks: after it has said yes, Changes still has the cells to
// report.
TEST_F(Frames, FirstFrameDrawsEveryCellThenOnlyWhatChanged) {
  Put(0, 0, 'T', 0x1F);
  const std::vector<CellDraw> first = diff.Changes(frame.data(), ColorDepth::Sixteen);
  ASSERT_EQ(first.size(), size_t{pc::TextColumns * pc::TextRows});
  EXPECT_EQ(first.front(), (CellDraw{0, 0, Look(U'T', 15, 4)}));
  EXPECT_EQ(first.back(), (CellDraw{79, 24, Look(U' ', 7, 0)}));
  EXPECT_FALSE(diff.Differs(frame.data()));
  EXPECT_TRUE(diff.Changes(frame.data(), ColorDepth::Sixteen).empty());

  Put(79, 0, 0xC9, 0x07);  // a new character
  Put(5, 24, ' ', 0x70);   // the same character in a new attribute
  Put(0, 0, 'T', 0x1F);    // rewritten as it was: no change
  EXPECT_TRUE(diff.Differs(frame.data()));
  // Vectors compare in order, so the cells must come row by row: the end of row 0 before row 24.
  // Cell (0,0) must not appear, as its bytes are the same as before.
  EXPECT_EQ(diff.Changes(frame.data(), ColorDepth::Sixteen),
            (std::vector<CellDraw>{{79, 0, Look(U'\u2554', 7, 0)}, {5, 24, Look(U' ', 0, 7)}}));
  EXPECT_TRUE(diff.Changes(frame.data(), ColorDepth::Sixteen).empty());
}

TEST_F(Frames, InvalidateOrANewDepthDrawsEverythingAgain) {
  // Gets the first full draw out of the way; otherwise the full count below would prove nothing
  // about Invalidate.
  diff.Changes(frame.data(), ColorDepth::Sixteen);
  diff.Invalidate();
  EXPECT_TRUE(diff.Differs(frame.data()));
  EXPECT_EQ(diff.Changes(frame.data(), ColorDepth::Sixteen).size(),
            size_t{pc::TextColumns * pc::TextRows});
  Put(3, 3, 'y', 0x0E);
  // Only one cell has new bytes, yet all are drawn, because the same attribute looks different at
  // another depth: 0x0E is colour 11 with sixteen colours and bold 3 with eight.
  const std::vector<CellDraw> eight = diff.Changes(frame.data(), ColorDepth::Eight);
  ASSERT_EQ(eight.size(), size_t{pc::TextColumns * pc::TextRows});
  EXPECT_EQ(eight[3 * pc::TextColumns + 3], (CellDraw{3, 3, Look(U'y', 3, 0, true)}));
}

// Blanks at the end of a row and empty rows at the end of the screen are dropped, but empty rows
// between texts stay as bare newlines, and leading blanks keep the columns. A blank screen gives
// no text at all, not even a newline.
TEST_F(Frames, LastScreenTextIsTheRowsThatHoldText) {
  EXPECT_EQ(host::ScreenText(frame.data()), "");
  Put(0, 0, 'B', 0x07);
  Put(1, 0, 'y', 0x07);
  Put(2, 0, 'e', 0x07);
  EXPECT_EQ(host::ScreenText(frame.data()), "Bye\n");
  Put(2, 3, 0xC9, 0x1F);
  Put(3, 3, 0xCD, 0x1F);
  Put(3, 5, 0x00, 0x07);  // NUL shows as a blank
  Put(4, 5, 0x82, 0x07);
  EXPECT_EQ(host::ScreenText(frame.data()), "Bye\n\n\n  \u2554\u2550\n\n    \u00E9\n");
}

// Each cursor is column, row, start line and end line. A span of two lines at the bottom is an
// underline, one of four lines or more a block. Bit 0x20 in the start line hides the cursor
// whatever the other bits say, as 0x26 shows, and the position is still reported.
TEST(Cursor, PositionAndShape) {
  const struct {
    pc::CursorState Cursor;
    CursorLook Expected;
  } cases[] = {
      {{5, 3, 6, 7}, {true, 5, 3, false}},      // colour overstrike: underline
      {{5, 3, 12, 13}, {true, 5, 3, false}},    // monochrome overstrike
      {{5, 3, 11, 12}, {true, 5, 3, false}},    // monochrome normal
      {{5, 3, 4, 7}, {true, 5, 3, true}},       // insert: block
      {{0, 0, 0, 7}, {true, 0, 0, true}},       // full block
      {{0, 0, 0, 13}, {true, 0, 0, true}},
      {{79, 24, 6, 7}, {true, 79, 24, false}},
      {{10, 10, 32, 0}, {false, 10, 10, true}}, // hidden
      {{10, 10, 0x26, 7}, {false, 10, 10, false}},
      {{200, 30, 6, 7}, {true, 79, 24, false}}, // off the screen: held to its edge
  };
  for (const auto& c : cases) {
    const CursorLook look = host::CursorLookOf(c.Cursor);
    EXPECT_EQ(look.Visible, c.Expected.Visible)
        << int{c.Cursor.StartLine} << "-" << int{c.Cursor.EndLine};
    EXPECT_EQ(look.Column, c.Expected.Column);
    EXPECT_EQ(look.Row, c.Expected.Row);
    // A hidden cursor has no shape to draw, so the Block values in the hidden rows of the table
    // are not compared.
    if (look.Visible) {
      EXPECT_EQ(look.Block, c.Expected.Block)
          << int{c.Cursor.StartLine} << "-" << int{c.Cursor.EndLine};
    }
  }
}

}  // namespace

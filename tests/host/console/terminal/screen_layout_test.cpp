// Where the PC's screen and the panel go on terminals of the sizes people have, frame by frame.
#include "host/console/terminal/screen_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "support/host/row_sets.h"

namespace host {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of RowSet. A failed comparison then reads like "{ 23 24 }" instead of a dump of bytes.
void PrintTo(const RowSet& rows, std::ostream* os) {
  *os << "{";
  // Going through the row numbers in order, rather than through the set's own storage, prints the
  // rows sorted, and an empty set as "{ }".
  for (int row = 0; row < pc::TextRows; ++row) {
    if (rows.Has(row)) *os << " " << row;
  }
  *os << " }";
}

// Prints the rows through the printer above, giving for instance "dropped { 24 }, panel rows 1
// from row 24".
void PrintTo(const ScreenLayout& layout, std::ostream* os) {
  if (!layout.Shown) {
    *os << "not shown";
    // The other fields mean nothing when the screen is not shown, so they are left out of the
    // message.
    return;
  }
  *os << "dropped ";
  PrintTo(layout.Dropped, os);
  *os << ", panel rows " << layout.PanelRows << " from row " << layout.PanelTop();
}

}  // namespace host

namespace {

using host::ColorDepth;
using host::CursorLook;
using host::PanelWants;
using host::RowSet;
using host::ScreenLayout;
using tonaril::test::Rows;

using Frame = std::array<uint8_t, pc::TextBytes>;

// A screen as its text, row by row in light grey on black; rows not given are blank.
Frame Screen(const std::vector<std::string>& rows) {
  Frame frame{};
  // Goes over the whole screen, not just the rows given, so that no cell keeps the zero character
  // and attribute the frame starts with.
  for (int row = 0; row < pc::TextRows; ++row) {
    // A short list is allowed: a row past its end counts as empty text and comes out as spaces.
    const std::string text = row < static_cast<int>(rows.size()) ? rows[row] : "";
    for (int column = 0; column < pc::TextColumns; ++column) {
      // A cell is two bytes, the character and then its attribute. With 80 columns, row 1
      // therefore starts at byte 160.
      uint8_t* cell = frame.data() + (row * pc::TextColumns + column) * 2;
      // Text shorter than the row is padded with spaces, and text longer than it is cut at the
      // last column.
      cell[0] = column < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[column]) : ' ';
      cell[1] = 0x07;
    }
  }
  return frame;
}

// Builds the expected layout of a screen that is shown. One that is not shown is written as
// ScreenLayout{} in the tables.
ScreenLayout Shown(std::initializer_list<int> dropped, int panelRows) {
  return {true, Rows(dropped), panelRows};
}

// Rows 2, 5 and 7 are blank, and so are rows 10 to 24, which are not listed. The two lowest blank
// rows are thus next to each other, 23 and 24.
const Frame QuestionScreen = Screen({
    "Tonaril",
    "An ear-training drill by the Tonaril team",
    "",
    "0 in a row correct, 0=longest streak",
    "0 correct answers out of 0",
    "",
    "Note Number 1",
    "",
    "Play the note, or press <Space> to replay the note,",
    "C to choose different notes to practice, O for Options Menu, or Q to quit",
});

// Row 23 holds the key hints between blank rows 22 and 24, so the two lowest blank rows are not
// neighbours. Dropping both must leave row 23 in place.
const Frame StartMenu = Screen({
    "                                    Tonaril",
    "                        Ear training for absolute pitch",
    "                              by the Tonaril team",
    "            Listen to each note, then play it on your MIDI keyboard",
    "",
    "",
    "",
    "",
    "                          Choose the Notes to Practice",
    "",
    "                          C D",
    "                          C D E",
    "                          C D E F",
    "                          C D E F G",
    "                          C D E F G A",
    "                          C D E F G A B",
    "                          C D E F G A B F#",
    "                          C D E F G A B F# C#",
    "                          C D E F G A B F# C# G#",
    "                          C D E F G A B F# C# G# D#",
    "                          C D E F G A B F# C# G# D# A#",
    "                          Go to Options menu",
    "",
    "                          <Enter> accepts, <Esc> ends",
});

// Text on every row but the ones given.
Frame FullBut(std::initializer_list<int> blank) {
  // A few letters at the left are enough to keep a row from being blank. The row numbers given
  // must be below TextRows, as they index this vector unchecked.
  std::vector<std::string> rows(pc::TextRows, "text");
  for (const int row : blank) rows[row] = "";
  return Screen(rows);
}

// These three screens have one, two and no rows to give up, which decides whether a 24 or 25 row
// terminal can hold the screen, and a status line with it.
const Frame OneBlankRow = FullBut({12});
const Frame TwoBlankRows = FullBut({3, 12});
const Frame NoBlankRow = FullBut({});

// The first number is the rows of the full panel, the second the fewest it can do with. Nothing in
// between is used: 28 rows leave three beside the 25 of the screen, yet the panel gets one; 29
// leave four and it gets all four.
constexpr PanelWants Piano{4, 1};  // the status line and the keyboard, or the status line alone
constexpr PanelWants NoPanel{0, 0};
// Blank rows are not given up for this panel: at 25 rows the screen stays whole without it, at 26
// the one spare row is too few, and at 27 it gets its two.
constexpr PanelWants TwoRowsOnly{2, 2};  // a panel that cannot make do with one row

TEST(Layout, EachSizeGetsTheScreenThePanelAndTheRowsLeftOut) {
  const struct {
    const char* What;
    // A reference to one of the screens above, which outlive the table, so the frames are not
    // copied into each case.
    const Frame& frame;
    int Columns;
    int Rows;
    PanelWants Panel;
    ScreenLayout Expected;
  } cases[] = {
      {"question 80x24: status line for the two lowest blank rows", QuestionScreen, 80, 24, Piano,
       Shown({23, 24}, 1)},
      {"question 80x25: status line for the lowest blank row", QuestionScreen, 80, 25, Piano,
       Shown({24}, 1)},
      {"question 80x26: whole screen and status line", QuestionScreen, 80, 26, Piano, Shown({}, 1)},
      {"question 80x28", QuestionScreen, 80, 28, Piano, Shown({}, 1)},
      {"question 80x29: the keyboard too", QuestionScreen, 80, 29, Piano, Shown({}, 4)},
      {"question 120x40", QuestionScreen, 120, 40, Piano, Shown({}, 4)},
      {"start-up menu 80x24: blank rows apart", StartMenu, 80, 24, Piano, Shown({22, 24}, 1)},
      {"start-up menu 80x25", StartMenu, 80, 25, Piano, Shown({24}, 1)},
      {"one blank row 80x25: enough", OneBlankRow, 80, 25, Piano, Shown({12}, 1)},
      {"one blank row 80x24: dropped, no status line", OneBlankRow, 80, 24, Piano, Shown({12}, 0)},
      {"two blank rows 80x24", TwoBlankRows, 80, 24, Piano, Shown({3, 12}, 1)},
      {"two blank rows 80x25: the lower", TwoBlankRows, 80, 25, Piano, Shown({12}, 1)},
      {"no blank row 80x25: whole screen, no status line", NoBlankRow, 80, 25, Piano, Shown({}, 0)},
      {"no blank row 80x24: too small", NoBlankRow, 80, 24, Piano, ScreenLayout{}},
      {"no blank row 80x26", NoBlankRow, 80, 26, Piano, Shown({}, 1)},
      {"wide 120x24", QuestionScreen, 120, 24, Piano, Shown({23, 24}, 1)},
      {"narrow 79x25", QuestionScreen, 79, 25, Piano, ScreenLayout{}},
      {"short 80x23", QuestionScreen, 80, 23, Piano, ScreenLayout{}},
      {"no panel 80x24", QuestionScreen, 80, 24, NoPanel, Shown({24}, 0)},
      {"no panel 80x25", QuestionScreen, 80, 25, NoPanel, Shown({}, 0)},
      {"no panel 80x30", QuestionScreen, 80, 30, NoPanel, Shown({}, 0)},
      {"two-row panel 80x24", QuestionScreen, 80, 24, TwoRowsOnly, Shown({24}, 0)},
      {"two-row panel 80x25", QuestionScreen, 80, 25, TwoRowsOnly, Shown({}, 0)},
      {"two-row panel 80x26", QuestionScreen, 80, 26, TwoRowsOnly, Shown({}, 0)},
      {"two-row panel 80x27", QuestionScreen, 80, 27, TwoRowsOnly, Shown({}, 2)},
  };
  for (const auto& c : cases) {
    const ScreenLayout layout =
        host::LayoutOf(c.frame.data(), c.Columns, c.Rows, ColorDepth::Sixteen, c.Panel);
    EXPECT_EQ(layout, c.Expected) << c.What;
    // Below 26 rows a panel has room only because rows were dropped, and it must then end exactly
    // at the terminal's edge. With 24 rows and two dropped, 23 screen rows fill 0 to 22 and the
    // panel is on row 23.
    if (layout.Shown && layout.PanelRows > 0 && c.Rows < 26) {
      EXPECT_EQ(layout.PanelTop(), c.Rows - 1) << c.What << ": the status line on the last row";
    }
  }
}

// What counts as blank is what the terminal shows, so it depends on the colours it has.
TEST(Layout, ABlankRowShowsNothingAcrossTheScreen) {
  // One frame is changed step by step from here on, so each expectation builds on the edits before
  // it and their order matters.
  Frame frame = FullBut({});
  const auto put = [&](int column, int row, uint8_t character, uint8_t attribute) {
    frame[(row * pc::TextColumns + column) * 2] = character;
    frame[(row * pc::TextColumns + column) * 2 + 1] = attribute;
  };
  const auto fill = [&](int row, uint8_t character, uint8_t attribute) {
    for (int column = 0; column < pc::TextColumns; ++column) put(column, row, character, attribute);
  };
  // Reads the frame by reference, so each call sees the edits made so far.
  const auto blank = [&](ColorDepth depth = ColorDepth::Sixteen) {
    return host::BlankRows(frame.data(), depth);
  };
  EXPECT_EQ(blank(), RowSet{});
  fill(3, ' ', 0x07);
  fill(17, ' ', 0x1F);  // a blue bar across the screen is blank too
  EXPECT_EQ(blank(), Rows({3, 17}));
  // The high half of the attribute is the background. A single red cell in the blue bar makes
  // something visible, and row 17 is no longer blank.
  put(40, 17, ' ', 0x4F);  // one cell of another background
  EXPECT_EQ(blank(), Rows({3}));
  fill(24, 0x00, 0x07);  // NUL and 255 show as blanks
  put(10, 24, 0xFF, 0x07);
  EXPECT_EQ(blank(), Rows({3, 24}));
  // Makes the bar uniform again, so that row 17 can be compared at both colour depths.
  fill(17, ' ', 0x1F);
  put(11, 24, ' ', 0x01);  // an underlined blank shows on a monochrome screen, where the bar of
  EXPECT_EQ(blank(ColorDepth::None), Rows({3, 17}));         // row 17 is no colour at all
  EXPECT_EQ(blank(ColorDepth::Sixteen), Rows({3, 17, 24}));  // blue on black: a blank
  // Here it is the attribute that hides the character: foreground and background are the same, so
  // a row full of letters still counts as blank.
  fill(24, 'y', 0x00);                                        // black on black shows nothing
  EXPECT_EQ(blank(), Rows({3, 17, 24}));
  // The status line takes the lowest two at 24 rows, whatever their colours.
  EXPECT_EQ(host::LayoutOf(frame.data(), 80, 24, ColorDepth::Sixteen, Piano), Shown({17, 24}, 1));
}

// Each PC row shown is on one terminal row and each terminal row above the panel shows one PC row,
// in order.
TEST(Layout, TerminalRowsAndPcRowsMapBothWays) {
  for (const RowSet dropped :
       {Rows({}), Rows({24}), Rows({23, 24}), Rows({22, 24}), Rows({0}), Rows({3, 12})}) {
    // The terminal row the next shown PC row must be on. It advances for shown rows only: with
    // rows 3 and 12 dropped, PC row 4 is on terminal row 3 and PC row 13 on terminal row 11.
    int terminalRow = 0;
    for (int pcRow = 0; pcRow < pc::TextRows; ++pcRow) {
      const auto shownAt = host::TerminalRowOf(pcRow, dropped);
      if (dropped.Has(pcRow)) {
        EXPECT_FALSE(shownAt.has_value()) << pcRow;
        continue;
      }
      // An assertion that ends the test, because the next line reads the optional's value.
      ASSERT_TRUE(shownAt.has_value()) << pcRow;
      EXPECT_EQ(*shownAt, terminalRow) << "PC row " << pcRow;
      EXPECT_EQ(host::PcRowOf(terminalRow, dropped), pcRow) << "terminal row " << terminalRow;
      ++terminalRow;
    }
    // Proves that no row was lost or counted twice: with two rows dropped, 23 terminal rows are
    // used.
    EXPECT_EQ(terminalRow, pc::TextRows - dropped.Size());
  }
  // Below the rows shown (the status line's row): past the screen's end.
  EXPECT_EQ(host::PcRowOf(23, Rows({23, 24})), 25);
  // PC row 23 is on terminal row 22 here, so terminal row 23 is the first below the screen. The
  // answer is 25 and not 24, as row 24 is itself dropped.
  EXPECT_EQ(host::PcRowOf(23, Rows({22, 24})), 25);
}

TEST(Layout, TheLowestOfASetAreItsHighestNumbered) {
  EXPECT_EQ(Rows({2, 5, 7, 10, 11}).Lowest(2), Rows({10, 11}));
  // Asking for more rows than the set has gives the whole set.
  EXPECT_EQ(Rows({2, 5}).Lowest(3), Rows({2, 5}));
  EXPECT_EQ(Rows({2, 5}).Lowest(0), Rows({}));
  // The row asked about is not counted, even when it is in the set: only row 0 is above row 24.
  EXPECT_EQ(Rows({0, 24}).Above(24), 1);
  EXPECT_EQ(Rows({0, 24}).Above(0), 0);
  // One past the last row is accepted too, and counts the whole set.
  EXPECT_EQ(Rows({0, 24}).Above(25), 2);
}

TEST(Layout, TheCursorMovesUpPastTheRowsLeftOutAndHidesOnOne) {
  const pc::CursorState at5{10, 5, 6, 7}, at7{10, 7, 6, 7}, at9{10, 9, 6, 7}, at23{10, 23, 6, 7};
  // Dropped rows below the cursor do not move it.
  EXPECT_EQ(host::CursorLookOf(at5, Rows({7, 8})), (CursorLook{true, 10, 5, false}));
  EXPECT_FALSE(host::CursorLookOf(at7, Rows({7, 8})).Visible);
  // Both dropped rows are above the cursor, so it moves from row 9 to row 7. Its column stays the
  // same.
  EXPECT_EQ(host::CursorLookOf(at9, Rows({7, 8})), (CursorLook{true, 10, 7, false}));
  EXPECT_EQ(host::CursorLookOf(at9, Rows({7})), (CursorLook{true, 10, 8, false}));
  EXPECT_EQ(host::CursorLookOf(at9, Rows({})), (CursorLook{true, 10, 9, false}));
  // Only row 22 is above the cursor, so it moves up one; the dropped row 24 below it has no
  // effect.
  EXPECT_EQ(host::CursorLookOf(at23, Rows({22, 24})), (CursorLook{true, 10, 22, false}));
  EXPECT_FALSE(host::CursorLookOf(at23, Rows({23, 24})).Visible);
}

}  // namespace

// Console services: output into a window with wrap and scroll, control characters, colours, keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/services/bios_video.h"
#include "support/case_name.h"
#include "support/scripted_pc.h"
#include "toolkit/console.h"
#include "toolkit/cursor.h"
#include "shared/module_state.h"

namespace {

using tonaril::test::ScreenDiff;
using tonaril::test::ScriptedPc;

// The fixture has the same name as the toolkit's global record and hides it, so the tests write
// ::Console to reach the record.
class Console : public ::testing::Test {
 protected:
  // Pc is a member and so is built before this body runs, which gives InitConsole and the video
  // memory a machine to work on. The dots come last, after the console has started.
  Console() {
    ModuleState::ResetAll();
    InitConsole();
    // A screen of dots in attribute 0x07, so that every cell written or cleared shows.
    uint8_t* cells = pc::VideoMemory(pc::ColorTextSegment);
    // Each cell is two bytes, the character and then its attribute.
    for (int i = 0; i < pc::TextBytes; i += 2) {
      cells[i] = '.';
      cells[i + 1] = 0x07;
    }
  }

  // Rows of dots with the given rows replaced (1-based row, text from column 1).
  static std::string DottedScreen(const std::vector<std::pair<int, std::string>>& rows) {
    std::vector<std::string> lines(pc::TextRows, std::string(pc::TextColumns, '.'));
    // Only as many cells as the text has are replaced; the rest of the row stays dots. A test thus
    // has to spell out the blanks it expects, up to the window's right edge.
    for (const auto& [row, text] : rows) lines[row - 1].replace(0, text.size(), text);
    std::string screen;
    // Rows are parted by line feeds with none after the last, the form in which Screen() gives
    // them.
    for (int r = 0; r < pc::TextRows; ++r) screen += lines[r] + (r + 1 < pc::TextRows ? "\n" : "");
    return screen;
  }

  ScriptedPc Pc;
};

TEST_F(Console, WritesWrapAndScrollInsideTheWindowInTheCurrentAttribute) {
  SetWindow(11, 6, 20, 8);  // 10 columns, 3 rows
  SetBackground(1);
  SetForeground(14);
  // 35 characters go into 30 cells. The 30th fills the window and scrolls it, which drops the
  // digits, and the last five stand on the bottom row with the cursor in column 6.
  WriteText("0123456789ABCDEFGHIJKLMNOPQRSTUVWXY");
  const std::string expected = DottedScreen({{6, "..........ABCDEFGHIJ"},
                                             {7, "..........KLMNOPQRST"},
                                             {8, "..........UVWXY     "}});
  EXPECT_EQ(Pc.Screen(), expected) << ScreenDiff(expected, Pc.Screen());
  EXPECT_EQ(WhereX(), 6);
  EXPECT_EQ(WhereY(), 3);
  // The blanks that scrolling brought in count as well: they take the current attribute, 1 << 4 |
  // 14 = 0x1E.
  for (int column = 11; column <= 20; ++column) {
    for (int row = 6; row <= 8; ++row)
      EXPECT_EQ(Pc.AttrAt(column, row), 0x1E) << column << "," << row;
  }
  // One neighbour on each side of the window shows that neither the text nor the scroll went past
  // its edges.
  EXPECT_EQ(Pc.AttrAt(10, 7), 0x07);
  EXPECT_EQ(Pc.AttrAt(21, 7), 0x07);
  EXPECT_EQ(Pc.AttrAt(15, 5), 0x07);
  EXPECT_EQ(Pc.AttrAt(15, 9), 0x07);
}

TEST_F(Console, WritingTheLastCellOfTheWholeScreenScrollsIt) {
  // The scroll comes with the character that fills the last cell, not with the next one. So the Z
  // is already on row 24 and the cursor waits at the start of an empty row 25.
  GotoXY(80, 25);
  WriteChar('Z');
  const std::string expected =
      DottedScreen({{24, std::string(79, '.') + "Z"}, {25, std::string(80, ' ')}});
  EXPECT_EQ(Pc.Screen(), expected) << ScreenDiff(expected, Pc.Screen());
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
}

struct ControlCase {
  const char* What;
  std::string Text;
  std::vector<std::pair<int, std::string>> Rows;  // Rows 10..12 of the screen
  int Column, Row;                                 // cursor afterwards, within the window
};

// The cases run on the same dotted screen as the plain console tests, each with a fixture of its
// own.
class ConsoleControl : public Console, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ConsoleControl, ControlCharactersMoveTheCursor) {
  const ControlCase& c = GetParam();
  SetWindow(6, 10, 15, 12);
  // Clearing turns the window's dots into blanks, so the cases can give its three rows in full
  // while the dots around it still show a stray write.
  ClearWindow();
  WriteText(c.Text);
  std::vector<std::pair<int, std::string>> rows;
  // The window starts in column 6, so five dots stand before each row's text.
  for (const auto& [row, text] : c.Rows) rows.push_back({row, "....." + text});
  const std::string expected = DottedScreen(rows);
  EXPECT_EQ(Pc.Screen(), expected) << c.What << "\n" << ScreenDiff(expected, Pc.Screen());
  EXPECT_EQ(WhereX(), c.Column) << c.What;
  EXPECT_EQ(WhereY(), c.Row) << c.What;
}

// Backspace moves without erasing. In "BS stays on its row" the 11th character, a, wraps to row 11
// and leaves the cursor in column 2; the first backspace goes to column 1, the other two do
// nothing, and X replaces the a. In the last case the line feed after c scrolls the window but
// keeps column 2, where d then lands.
INSTANTIATE_TEST_SUITE_P(
    Characters, ConsoleControl,
    ::testing::Values(ControlCase{"CR to column 1",
                                  "abc\rX",
                                  {{10, "Xbc       "}, {11, "          "}, {12, "          "}},
                                  2,
                                  1},
                      ControlCase{"LF keeps the column",
                                  "ab\ncd",
                                  {{10, "ab        "}, {11, "  cd      "}, {12, "          "}},
                                  5,
                                  2},
                      ControlCase{"CR LF",
                                  "ab\r\ncd",
                                  {{10, "ab        "}, {11, "cd        "}, {12, "          "}},
                                  3,
                                  2},
                      ControlCase{"BS one left",
                                  "abc\b\bX",
                                  {{10, "aXc       "}, {11, "          "}, {12, "          "}},
                                  3,
                                  1},
                      ControlCase{"BS not past column 1",
                                  "\b\bab\r\bX",
                                  {{10, "Xb        "}, {11, "          "}, {12, "          "}},
                                  2,
                                  1},
                      ControlCase{"BS stays on its row",
                                  "0123456789a\b\b\bX",
                                  {{10, "0123456789"}, {11, "X         "}, {12, "          "}},
                                  2,
                                  2},
                      ControlCase{"LF on the last row scrolls",
                                  "a\r\nb\r\nc\nd",
                                  {{10, "b         "}, {11, "c         "}, {12, " d        "}},
                                  3,
                                  3}),
    tonaril::test::CaseWhat());

TEST_F(Console, BellBeepsAndWritesNothing) {
  GotoXY(5, 5);
  WriteText("a\ab");
  EXPECT_EQ(Pc.Row(5).substr(4, 3), "ab.");
  // A beep is two entries, one with a nonzero first value that starts it and one with 0 that ends
  // it. The second value has to grow between them, so the tone lasts.
  ASSERT_EQ(Pc.SpeakerLog.size(), 2u);
  EXPECT_NE(Pc.SpeakerLog[0].first, 0u);
  EXPECT_EQ(Pc.SpeakerLog[1].first, 0u);
  EXPECT_GT(Pc.SpeakerLog[1].second, Pc.SpeakerLog[0].second);
}

// The bell waits: meanwhile the screen shows the text before it, with the cursor right after it.
TEST_F(Console, DuringTheBellTheTextAndTheCursorBeforeItAreShown) {
  GotoXY(5, 5);
  std::string rowAtBell;
  pc::CursorState cursorAtBell{};
  // The step holds until "ab" is on the screen and then runs inside the bell's wait. Text held
  // back until WriteText returns would be seen too late.
  Pc.When("ab").Do(
      [&](ScriptedPc& pc) {
        rowAtBell = pc.Row(5).substr(4, 3);
        cursorAtBell = pc.Machine().Display.Cursor(0);
      },
      "the bell's wait");
  WriteText("ab\ac");
  EXPECT_TRUE(Pc.ScriptDone());
  EXPECT_EQ(rowAtBell, "ab.");
  // The display counts from 0: 6 and 4 are column 7 and row 5, the cell right after "ab".
  EXPECT_EQ(cursorAtBell.Column, 6);
  EXPECT_EQ(cursorAtBell.Row, 4);
  EXPECT_EQ(Pc.Row(5).substr(4, 4), "abc.");
  EXPECT_EQ(WhereX(), 8);
}

struct WindowCase {
  int Left, Top, Right, Bottom;
};

class IgnoredWindow : public Console, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(IgnoredWindow, LeavesTheWindowAndTheCursorAlone) {
  const WindowCase& c = GetParam();
  SetWindow(5, 5, 20, 10);
  // Position 3,2 in a window that starts at 5,5 is column 7, row 6 of the screen. An accepted
  // SetWindow would move the cursor to the new window's first cell, so this also catches a call
  // that was only half refused.
  GotoXY(3, 2);
  SetWindow(c.Left, c.Top, c.Right, c.Bottom);
  EXPECT_EQ(::Console.Window.Left, 5);
  EXPECT_EQ(::Console.Window.Top, 5);
  EXPECT_EQ(::Console.Window.Right, 20);
  EXPECT_EQ(::Console.Window.Bottom, 10);
  EXPECT_EQ(CursorColumn(), 7);
  EXPECT_EQ(CursorRow(), 6);
}

// The first five cases each put an edge off the 80 by 25 screen. The next two have the right edge
// before the left (10 to 9) and the bottom above the top (5 to 4), and the last lies wholly
// outside.
INSTANTIATE_TEST_SUITE_P(OffOrEmpty, IgnoredWindow,
                         ::testing::Values(WindowCase{0, 1, 10, 10}, WindowCase{1, 0, 10, 10},
                                           WindowCase{1, 1, 81, 25}, WindowCase{1, 1, 80, 26},
                                           WindowCase{-5, 1, 10, 10}, WindowCase{10, 5, 9, 8},
                                           WindowCase{10, 5, 12, 4}, WindowCase{81, 26, 90, 30}));

TEST_F(Console, AOneCellWindowIsAccepted) {
  // Equal edges still hold one cell; only a right or bottom edge before its opposite makes a
  // window empty.
  SetWindow(40, 12, 40, 12);
  EXPECT_EQ(::Console.Window.Left, 40);
  EXPECT_EQ(::Console.Window.Bottom, 12);
  EXPECT_EQ(CursorColumn(), 40);
  EXPECT_EQ(CursorRow(), 12);
  WriteText("ab");  // each character scrolls the one-cell window
  EXPECT_EQ(Pc.CharAt(40, 12), ' ');
  EXPECT_EQ(Pc.CharAt(41, 12), '.');
}

TEST_F(Console, GotoOutsideTheWindowIsIgnored) {
  SetWindow(5, 5, 20, 10);
  GotoXY(4, 3);
  // The window has 16 columns and 6 rows, so 17 and 7 are the first values past its edges, and 0
  // the first before them. One bad coordinate is enough for the whole move to be ignored.
  for (auto [column, row] : {std::pair{0, 1}, {1, 0}, {17, 1}, {1, 7}, {-1, 3}}) {
    GotoXY(column, row);
    EXPECT_EQ(WhereX(), 4) << column << "," << row;
    EXPECT_EQ(WhereY(), 3) << column << "," << row;
  }
  // The far corner is still inside: 5 + 16 - 1 = 20 and 5 + 6 - 1 = 10.
  GotoXY(16, 6);
  EXPECT_EQ(CursorColumn(), 20);
  EXPECT_EQ(CursorRow(), 10);
}

// Each step applies one colour call to the attribute the step before left.
struct ColorStep {
  bool Background;
  int Color;
  uint8_t Attribute;
};

TEST_F(Console, BackgroundAndForegroundKeepTheBlinkRule) {
  ::Console.TextAttribute = 0x07;
  // The order matters, as each expected value builds on the one before. From 0x17, foreground 30
  // gives 30 & 15 = 14 plus the blink bit 0x80, so 0x9E; background 10 then gives 10 & 7 = 2 and
  // leaves the rest, so 0xAE.
  const ColorStep steps[] = {
      {true, 1, 0x17},    // background: low three bits
      {false, 30, 0x9E},  // 16 and above: low four bits and blink
      {true, 10, 0xAE},   // background keeps blink and foreground
      {false, 12, 0x2C},  // 0..15 clears blink
      {false, 31, 0xAF},
      {true, 7, 0xFF},
      {false, 16, 0xF0},
      {false, 0, 0x70},
      {true, 8, 0x00},
      {false, 15, 0x0F},
  };
  for (const ColorStep& step : steps) {
    if (step.Background) {
      SetBackground(step.Color);
    } else {
      SetForeground(step.Color);
    }
    EXPECT_EQ(::Console.TextAttribute, step.Attribute)
        << (step.Background ? "background " : "foreground ") << step.Color;
  }
  // The attribute left by the last step has to reach the screen's cell, not just the record.
  WriteChar('x');
  EXPECT_EQ(Pc.AttrAt(1, 1), 0x0F);
}

TEST_F(Console, ClearWindowBlanksInTheCurrentAttribute) {
  SetWindow(3, 2, 5, 3);
  SetBackground(4);
  // Moves the cursor off the first cell, so that its return to 1,1 shows.
  GotoXY(2, 2);
  ClearWindow();
  const std::string expected = DottedScreen({{2, "..   "}, {3, "..   "}});
  EXPECT_EQ(Pc.Screen(), expected) << ScreenDiff(expected, Pc.Screen());
  EXPECT_EQ(Pc.AttrAt(3, 2), 0x47);
  EXPECT_EQ(Pc.AttrAt(6, 2), 0x07);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
}

TEST_F(Console, SetTextModeRestoresTheWholeScreenAndTheNormalColors) {
  ::Console.NormalAttribute = 0x1F;
  // A small window, a blinking colour and a moved cursor are all things that SetTextMode has to
  // undo.
  SetWindow(10, 10, 20, 20);
  SetForeground(20);
  GotoXY(4, 4);
  SetTextMode();
  EXPECT_EQ(::Console.Window.Left, 1);
  EXPECT_EQ(::Console.Window.Top, 1);
  EXPECT_EQ(::Console.Window.Right, 80);
  EXPECT_EQ(::Console.Window.Bottom, 25);
  // The colour comes from NormalAttribute, not from the attribute in use before the call.
  EXPECT_EQ(::Console.TextAttribute, 0x1F);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  // One blank row, then 24 more with a line feed before each: no dot is left anywhere.
  EXPECT_EQ(Pc.Screen(), std::string(pc::TextColumns, ' ') + [] {
    std::string rest;
    for (int r = 2; r <= pc::TextRows; ++r) rest += "\n" + std::string(pc::TextColumns, ' ');
    return rest;
  }());
  EXPECT_EQ(Pc.AttrAt(80, 25), 0x1F);
}

TEST_F(Console, InitTakesTheAttributeUnderTheCursor) {
  uint8_t* cells = pc::VideoMemory(pc::ColorTextSegment);
  // The attribute byte of column 10, row 5: four full rows and nine cells come before it, and the
  // attribute is the second byte of its cell.
  cells[(4 * pc::TextColumns + 9) * 2 + 1] = 0x2E;
  // A small window shows that InitConsole goes back to the whole screen as well.
  SetWindow(2, 2, 3, 3);
  MoveCursor(10, 5);
  InitConsole();
  EXPECT_EQ(::Console.NormalAttribute, 0x2E);
  EXPECT_EQ(::Console.TextAttribute, 0x2E);
  EXPECT_EQ(::Console.Window.Right, 80);
}

// A cursor put off the screen is taken back into the window: nothing lands outside the screen.
TEST_F(Console, WritingWithTheCursorOffTheScreenStaysOnIt) {
  // The copy takes in the video memory beyond the visible page, where a write at an unchecked
  // cursor would land.
  const std::vector<uint8_t> before(pc::VideoMemory(pc::ColorTextSegment),
                                    pc::VideoMemory(pc::ColorTextSegment) + pc::Video::MemoryBytes);
  pc::SetCursorPosition(0, 0, 25);  // just below the last row
  WriteChar('Q');
  const uint8_t* cells = pc::VideoMemory(pc::ColorTextSegment);
  // The cell at row index 25 would start at byte 25 * 80 * 2 = 4000, the first one past the
  // screen.
  for (size_t i = pc::TextBytes; i < pc::Video::MemoryBytes; ++i) {
    ASSERT_EQ(cells[i], before[i]) << "byte " << i << " past the screen";
  }
  // The character is still written, not dropped.
  EXPECT_TRUE(Pc.ScreenHas("Q"));
  EXPECT_LE(CursorRow(), 25);
  EXPECT_LE(CursorColumn(), 80);
}

TEST_F(Console, ReadKeyGivesZeroThenTheScanCodeOfAnExtendedKey) {
  Pc.Extended(72).Type("a").Extended(59);
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyPressed());  // the scan code waits
  EXPECT_EQ(ReadKey(), 72);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 59);
  // Five reads use up the three keys, as each extended one takes two.
  EXPECT_FALSE(KeyPressed());
}

TEST_F(Console, ReadLineEchoesUpToEnter) {
  GotoXY(1, 3);
  // The extended key must not add a character: if it did, the first backspace would remove that
  // one and "ad" would be left at the end. As it is, the backspaces remove b, c and a, and d
  // starts the line again.
  Pc.Type("ab").Extended(75).Type("\bc\b\bd\r");
  ReadLine();
  // Column 2 is blank because a backspace erases here, while column 3 was never reached and keeps
  // its dot.
  EXPECT_EQ(Pc.Row(3).substr(0, 3), "d .");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 4);
  EXPECT_TRUE(Pc.ScriptDone());
}

}  // namespace

// The hardware cursor: 1-based absolute positions, walking back across row ends, shape and hiding.
#include <gtest/gtest.h>

#include <string>

#include "pc/services/bios_video.h"
#include "support/fresh_program.h"
#include "support/scripted_pc.h"
#include "toolkit/console.h"
#include "toolkit/cursor.h"
#include "shared/module_state.h"

namespace {

using tonaril::test::ScriptedPc;
using Cursor = tonaril::test::FreshProgram;

TEST_F(Cursor, PositionsAreOneBasedAndAbsolute) {
  // The BIOS counts from 0 and the toolkit from 1, so 80, 25 must reach the BIOS as 79, 24 and
  // read back unchanged.
  MoveCursor(80, 25);
  EXPECT_EQ(pc::GetCursor(0).Column, 79);
  EXPECT_EQ(pc::GetCursor(0).Row, 24);
  EXPECT_EQ(CursorColumn(), 80);
  EXPECT_EQ(CursorRow(), 25);
  // The console window does not move the origin.
  SetWindow(11, 6, 30, 20);
  // GotoXY is relative to the window while the read-back is not: 11 + 2 - 1 = 12 and 6 + 3 - 1 =
  // 8.
  GotoXY(2, 3);
  EXPECT_EQ(CursorColumn(), 12);
  EXPECT_EQ(CursorRow(), 8);
  // The 20-column window leaves the reported screen width at 80.
  EXPECT_EQ(ScreenColumns(), 80);
}

struct BackCase {
  int Column, Row, Count;
  int ToColumn, ToRow;
};

using CursorBackTest = tonaril::test::FreshProgramWithParam<BackCase>;

TEST_P(CursorBackTest, WalksBackAcrossRowEnds) {
  const BackCase& c = GetParam();
  MoveCursor(static_cast<uint8_t>(c.Column), static_cast<uint8_t>(c.Row));
  // The walk treats the 80-column rows as one line of cells. From column 3, five back is 3 - 5 =
  // -2, and 80 more gives column 78 one row up. From column 80, 255 back is -175, so three rows
  // are added: -175 + 240 = 65, on row 7.
  CursorBack(static_cast<uint8_t>(c.Count));
  EXPECT_EQ(CursorColumn(), c.ToColumn);
  EXPECT_EQ(CursorRow(), c.ToRow);
}

INSTANTIATE_TEST_SUITE_P(Moves, CursorBackTest,
                         // wrapped text walked back over
                         ::testing::Values(BackCase{3, 10, 5, 78, 9},
                                           BackCase{3, 10, 0, 3, 10},    // no move
                                           BackCase{3, 10, 2, 1, 10},    // to column 1, same row
                                           BackCase{3, 10, 3, 80, 9},    // just past column 1
                                           // more than three rows back
                                           BackCase{80, 10, 255, 65, 7},
                                           BackCase{1, 2, 80, 1, 1},
                                           // Past the top-left corner it stops there, on the
                                           // screen.
                                           BackCase{3, 1, 5, 1, 1}, BackCase{1, 1, 1, 1, 1}),
                         [](const ::testing::TestParamInfo<BackCase>& info) {
                           // Test names must be unique, so a new case needs its own mix of start
                           // and count.
                           const BackCase& c = info.param;
                           return "From" + std::to_string(c.Column) + "x" + std::to_string(c.Row) +
                                  "Back" + std::to_string(c.Count);
                         });

TEST_F(Cursor, HideRemembersTheShapeAndShowRestoresIt) {
  SetCursorShape(6, 7);
  HideCursor();
  EXPECT_TRUE(pc.Machine().Display.CursorHidden());
  uint8_t start = 0, end = 0;
  // While hidden, the shape reads as start 32, which is the bit that turns the cursor off, and end
  // 0.
  GetCursorShape(start, end);
  EXPECT_EQ(start, 32);
  EXPECT_EQ(end, 0);
  ShowCursor();
  GetCursorShape(start, end);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 7);
  EXPECT_FALSE(pc.Machine().Display.CursorHidden());

  SetCursorShape(0, 7);  // the insert shape
  HideCursor();
  ShowCursor();
  GetCursorShape(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 7);
}

TEST_F(Cursor, HiddenTwiceStaysHiddenAfterShow) {
  SetCursorShape(6, 7);
  HideCursor();
  // There is one saved shape, not a stack: this second call saves the hidden shape 32, 0 over 6,
  // 7, and ShowCursor then restores that.
  HideCursor();
  ShowCursor();
  EXPECT_TRUE(pc.Machine().Display.CursorHidden());
  // The leading colons reach the module's state, because the fixture alias of the same name hides
  // it here.
  EXPECT_EQ(::Cursor.SavedCursorShape[0], 32);
  EXPECT_EQ(::Cursor.SavedCursorShape[1], 0);
}

}  // namespace

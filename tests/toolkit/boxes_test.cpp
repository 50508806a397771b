// Text boxes: the pop-up box over a saved screen, the box drawn for good, and the field editor's
// help.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pc/services/bios_video.h"
#include "shared/settings_record.h"
#include "support/scripted_pc.h"
#include "toolkit/boxes.h"
#include "toolkit/console.h"
#include "toolkit/cursor.h"
#include "toolkit/keyboard.h"
#include "toolkit/menu_record.h"
#include "shared/module_state.h"
#include "toolkit/mouse.h"
#include "toolkit/screen_stack.h"

namespace {

using tonaril::test::Screen80x25;
using tonaril::test::ScreenDiff;
using tonaril::test::ScriptedPc;


// Every cell of the rectangle has the attribute, every other cell the other one.
void ExpectAttributes(const ScriptedPc& pc, int left, int top, int right, int bottom,
                      uint8_t inside, uint8_t outside) {
  // Rows and columns count from 1 and the edges belong to the rectangle, so 16, 7, 64, 18 covers
  // 49 columns and 12 rows. The ASSERT leaves this helper at the first wrong cell, which keeps a
  // wrong box from printing up to 2000 failures, but the calling test carries on.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool in = column >= left && column <= right && row >= top && row <= bottom;
      ASSERT_EQ(pc.AttrAt(column, row), in ? inside : outside) << column << "," << row;
    }
  }
}

// The toolkit functions work on global state and take no machine argument. A test that builds its
// own ScriptedPc therefore calls SetUp again, so that the modules start anew with that machine.
class Boxes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset goes first, since it would undo what the two Init calls set up.
    ModuleState::ResetAll();
    InitScreenStack();
    InitMenus();
  }
  ScriptedPc Pc;
};

// Six empty rows put the heading on row 7, the box's top row. The seven keys stand on rows 9 to 15
// and the hint on row 17, with a blank row on either side of the keys.
const char* const HelpScreen =
    "\n\n\n\n\n\n"
    "                                Edit Menu Help\n"
    "\n"
    "                     <Enter>     accepts all values\n"
    "                     <Esc>       aborts\n"
    "                     <F2>        back to original value\n"
    "                     <Ctrl-End>  delete to end\n"
    "                     <Ctrl-Home> delete to beginning\n"
    "                     <Insert>    toggles insert/overstrike\n"
    "                     <F1>        brings up help screen\n"
    "\n"
    "                Press any key or mouse button to continue . . .\n";

TEST_F(Boxes, TheHelpBoxTextsAndPlace) {
  // Each line is centred by itself, so the key names line up only while all lines are equally
  // long. In the 49 columns from 16 on, 37 characters leave 6 blanks on the left, which starts
  // each line in column 22.
  for (const char* line : EditHelpLines) EXPECT_EQ(std::string(line).size(), 37u) << line;
  std::string shown;
  // EditHelp returns only after a key and takes its box away again, so the script is queued
  // beforehand: it captures the screen while the box waits, then types the key that closes it.
  Pc.Do([&](ScriptedPc& pc) { shown = pc.Screen(); }, "capture the help box").Type("x");
  EditHelp();
  const std::string expected = Screen80x25(HelpScreen);
  EXPECT_EQ(shown, expected) << ScreenDiff(expected, shown);
}

TEST_F(Boxes, TheHelpBoxBackgroundNeverMatchesTheMenuOrItsText) {
  // The help box keeps the menu's text colour and takes another background where needed. Text 1 on
  // background 4 expects background 2, which makes the attribute 2 << 4 | 1 = 0x21.
  struct Case {
    int16_t Fore, Back;
    uint8_t HelpBack;
  } cases[] = {{15, 1, 0}, {15, 4, 1}, {1, 4, 2}, {0, 1, 1}, {7, 0, 1}, {14, 2, 1}};
  for (const Case& c : cases) {
    // A new machine for each case gives a fresh screen, as the cells around the box are checked
    // for 0x07 too.
    ScriptedPc pc;
    SetUp();
    Settings.MenuForeColor = c.Fore;
    Settings.MenuBackColor = c.Back;
    pc.Do(
        [&](ScriptedPc& p) {
          SCOPED_TRACE(std::to_string(c.Fore) + "/" + std::to_string(c.Back));
          ExpectAttributes(p, 16, 7, 64, 18, static_cast<uint8_t>(c.HelpBack << 4 | c.Fore), 0x07);
        },
        "check the colours");
    pc.Type("x");
    EditHelp();
    // Without this an EditHelp that returned at once would pass, because the colour check runs
    // only as a step of the script.
    EXPECT_TRUE(pc.ScriptDone());
  }
}

TEST_F(Boxes, TheHelpBoxOnAMonochromeScreen) {
  ScriptedPc mono({.Monochrome = true});
  SetUp();
  // The menu colours play no part in the expected value: the box is in reverse video, 0x70.
  mono.Do([](ScriptedPc& p) { ExpectAttributes(p, 16, 7, 64, 18, 0x70, 0x07); },
          "check the colours");
  mono.Type("x");
  EditHelp();
  EXPECT_TRUE(mono.ScriptDone());
}

// Inside a form the help box opens over the field editor and everything comes back as it was.
TEST_F(Boxes, AnyKeyOrButtonClosesTheHelpAndTheFieldCarriesOn) {
  struct Case {
    const char* What;
    // Queues the input that closes the help; it has to run before EditHelp, which waits for it.
    std::function<void(ScriptedPc&)> Close;
    // For an extended key this is the scan code, not the zero that comes before it.
    int LastKey;  // -1: a left click stores no key
  } cases[] = {
      {"a letter", [](ScriptedPc& p) { p.Type("q"); }, 'q'},
      {"Esc", [](ScriptedPc& p) { p.Esc(); }, KeyEsc},
      {"an extended key", [](ScriptedPc& p) { p.Extended(59); }, 59},
      {"the left button", [](ScriptedPc& p) { p.Buttons(1).After(50).Buttons(0); }, -1},
      {"the right button", [](ScriptedPc& p) { p.Buttons(2).After(50).Buttons(0); }, KeyEsc},
      {"the middle button", [](ScriptedPc& p) { p.Buttons(4).After(50).Buttons(0); }, KeyEsc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ScriptedPc pc;
    SetUp();
    ResetMouse();
    Console.TextAttribute = 0x1F;
    // Rows 5 to 20 are cleared in 0x1F, so the help box on rows 7 to 18 covers coloured cells and
    // a restore that lost the attributes would show.
    SetWindow(1, 5, 80, 20);
    ClearWindow();
    WriteText("Note length  2000");
    SetWindow(15, 5, 40, 5);  // the field editor's window, its cursor in the value
    GotoXY(4, 1);
    Console.TextAttribute = 0x3A;
    // A pop-up box leaves its own row count in MenuRows, so the help has to put the form's values
    // back.
    Menus.MenuRows = 9;
    Menus.TitleShift = 1;
    SetCursorShape(6, 7);
    const std::vector<uint8_t> before = pc.Snapshot();

    c.Close(pc);
    EditHelp();
    EXPECT_TRUE(pc.ScriptDone());
    EXPECT_EQ(pc.Snapshot(), before);
    EXPECT_EQ(WhereX(), 4);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(Console.Window.Left, 15);
    EXPECT_EQ(Console.Window.Right, 40);
    EXPECT_EQ(Console.TextAttribute, 0x3A);
    EXPECT_EQ(Menus.MenuRows, 9);
    EXPECT_EQ(Menus.TitleShift, 1);
    // The screen saved under the box has been taken off the stack again.
    EXPECT_EQ(ScreenStack.ScreenTop, 0);
    uint8_t start = 0, end = 0;
    GetCursorShape(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    if (c.LastKey >= 0) {
      EXPECT_EQ(Keyboard.LastKey, c.LastKey);
    }
  }
}

// Six lines, no title, no hint: the title box of the start-up screen.
MenuRecord TitleBox() {
  MenuRecord box;
  // Items count from 1, and the fifth is left empty to give a blank row inside the box.
  box.ItemCount = 6;
  box.Items[1] = "Tonaril";
  box.Items[2] = "odd";
  box.Items[3] = "even";
  box.Items[4] = std::string(72, '=');
  box.Items[6] = "x";
  box.HotKeys.fill('K');  // cleared by the box
  box.BackColor = 4;
  box.ForeColor = 14;
  // The box is two columns wider than this. 70 gives 72 columns, which the line of 72 signs fills
  // from edge to edge.
  box.Width = 70;
  box.Top = 1;
  // Left follows from Width, so this comes after it: (80 - 72) / 2 + 1 = 5.
  CentreMenu(box);
  return box;
}

TEST_F(Boxes, DrawBoxCentresEachLineAndLeavesTheBoxAndTheWindow) {
  SetWindow(10, 10, 50, 20);
  GotoXY(3, 3);
  SetCursorShape(6, 7);
  MenuRecord box = TitleBox();
  EXPECT_EQ(box.Left, 5);
  DrawBox(box);

  const std::string expected = Screen80x25(
      "                                    Tonaril\n"  // 72 - 7 = 65: 32 blanks left, 33 right
      "                                      odd\n"  // 69: 34 left, 35 right
      "                                      even\n"
      "    ========================================================================\n"
      "\n"
      "                                       x\n");
  EXPECT_EQ(Pc.Screen(), expected) << ScreenDiff(expected, Pc.Screen());
  // The box ends one row below its six items, hence row 7.
  ExpectAttributes(Pc, 5, 1, 76, 7, 0x4E, 0x07);
  EXPECT_EQ(Console.Window.Left, 10);
  EXPECT_EQ(Console.Window.Top, 10);
  EXPECT_EQ(Console.Window.Right, 50);
  EXPECT_EQ(Console.Window.Bottom, 20);
  // The window's edges are kept but the cursor is not: it goes from 3,3 to the window's first
  // cell.
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  EXPECT_EQ(Console.TextAttribute, 0x07);
  EXPECT_EQ(ScreenStack.ScreenTop, 0);
  uint8_t start = 0, end = 0;
  GetCursorShape(start, end);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(box.HotKeys[1], ' ');
}

TEST_F(Boxes, PopUpBoxWithTitleAndHintLeavesTheScreenAsItWas) {
  uint8_t* memory = pc::VideoMemory(pc::ColorTextSegment);
  for (int i = 0; i < pc::TextBytes; i += 2) {
    // Letters repeat every 26 cells and attributes every 5, so a cell restored from the wrong
    // place nearly always differs.
    memory[i] = static_cast<uint8_t>('a' + (i / 2) % 26);
    memory[i + 1] = static_cast<uint8_t>(0x10 + (i / 2) % 5);
  }
  const std::vector<uint8_t> before = Pc.Snapshot();
  MenuRecord box;
  box.Title = "Title";
  box.Hint = "hint";
  box.ItemCount = 2;
  box.Items[1] = "one";
  box.Items[2] = "three";
  box.BackColor = 2;
  box.ForeColor = 15;
  box.Width = 10;
  box.Left = 3;
  box.Top = 20;  // six rows from row 20 would pass row 25: cut to five
  std::vector<std::string> rows;
  Pc.Do(
      [&](ScriptedPc& p) {
        // Width 10 and a margin on each side make 12 columns from column 3, which is offset 2 in
        // the row's text.
        for (int row = 20; row <= 25; ++row) rows.push_back(p.Row(row).substr(2, 12));
      },
      "capture the box");
  Pc.Type("x");
  PopUpBox(box);
  // The cut costs the blank row between the items and the hint. Odd remainders go to the right:
  // "Title" leaves 7 blanks, 3 before it and 4 after.
  EXPECT_EQ(rows, (std::vector<std::string>{"   Title    ", "            ", "    one     ",
                                            "   three    ", "    hint    ", "            "}));
  EXPECT_EQ(Pc.Snapshot(), before);
  EXPECT_EQ(Menus.MenuRows, 5);
}

}  // namespace

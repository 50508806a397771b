// The pick-list menu driven by scripted keys and mouse, its screens checked as 80 x 25 text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pc/services/bios_video.h"
#include "support/scripted_pc.h"
#include "toolkit/console.h"
#include "toolkit/cursor.h"
#include "toolkit/key_codes.h"
#include "toolkit/menu_record.h"
#include "shared/module_state.h"
#include "toolkit/mouse.h"
#include "toolkit/pick_list.h"
#include "toolkit/screen_stack.h"

namespace {

using tonaril::test::Screen80x25;
using tonaril::test::ScreenDiff;
using tonaril::test::ScriptedPc;

// Scan codes of the extended keys.
constexpr uint8_t ScanUp = 72, ScanDown = 80, ScanLeft = 75, ScanRight = 77, ScanHome = 71,
                  ScanEnd = 79, ScanPgUp = 73, ScanPgDn = 81, ScanShiftTab = 15;

// The menu reads a key every 25 ms and drops keys typed ahead: each scripted key comes 40 ms after
// the step before, and each check 30 ms after the key it follows.
constexpr uint32_t KeyGapMs = 40;
constexpr uint32_t CheckGapMs = 30;
using Keys = std::vector<std::pair<uint8_t, uint8_t>>;  // character, scan code

// This only queues steps. They play once a menu is running and reading keys, so a test writes its
// whole script before it calls PickFromMenu. An extended key has character 0 and is told apart by
// its scan code, as in {0, ScanUp}.
void Press(ScriptedPc& pc, const Keys& keys) {
  for (auto [character, scan] : keys) pc.After(KeyGapMs).Key(character, scan);
}


// Eight items with the digits 1..8 as hot keys, blue with white text, in the middle of the screen:
// columns 32..48, rows 6..18.
MenuRecord LetterMenu() {
  MenuRecord menu;
  menu.Title = "Choose a letter";
  menu.Hint = "<Enter> accepts";
  const char* items[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"};
  menu.ItemCount = 8;
  // Items and HotKeys count from 1, and a slot without a hot key holds a space.
  menu.HotKeys.fill(' ');
  for (int i = 1; i <= 8; ++i) {
    menu.Items[i] = items[i - 1];
    menu.HotKeys[i] = static_cast<char>('0' + i);
  }
  menu.DefaultItem = 1;
  menu.BackColor = 1;
  menu.ForeColor = 15;
  // The width must be fitted before the menu is centred. The longest line is 15 characters, so
  // with one blank column on each side the menu is 17 wide: columns 32 to 48.
  FitMenuWidth(menu);
  CentreMenu(menu);
  CentreVertically(menu);
  return menu;
}

constexpr int MenuLeft = 32, MenuRight = 48;
// The title is on row 6 and row 7 is blank, so item 1 is on row 8 and item 8 on row 15.
int ItemRowOnScreen(int item) { return 7 + item; }

// The item whose row is in the highlight colours (0 when none is).
int HighlightedItem(const ScriptedPc& pc) {
  // An item counts only if its full width is highlighted, blank edge columns included. Two or more
  // such rows give -1, which matches no expected item, so a highlight left behind on the old row
  // fails the check.
  int found = 0;
  for (int item = 1; item <= 8; ++item) {
    bool all = true;
    for (int column = MenuLeft; column <= MenuRight; ++column) {
      all = all && pc.AttrAt(column, ItemRowOnScreen(item)) == 0x71;
    }
    if (all) found = found == 0 ? item : -1;
  }
  return found;
}

// The fixture has the same name as the global PickList, so the tests write ::PickList to reach the
// module's state.
class PickList : public ::testing::Test {
 protected:
  // The scripted PC must exist before this runs, since the Init calls set the modules up on the
  // current machine. Tests that build their own ScriptedPc call SetUp again for that reason.
  void SetUp() override {
    ModuleState::ResetAll();
    InitScreenStack();
    InitMenus();
  }
  // Checks, at the script's next step, which item is highlighted.
  void ExpectHighlight(int item) {
    // The step runs later, inside PickFromMenu, when this function has long returned, so the item
    // number is captured by value.
    Pc.After(CheckGapMs).Do([item](ScriptedPc& pc) { EXPECT_EQ(HighlightedItem(pc), item); },
          "check item " + std::to_string(item) + " highlighted");
  }
  ScriptedPc Pc;
};

TEST_F(PickList, OpensAsAListOverTheScreen) {
  MenuRecord menu = LetterMenu();
  menu.DefaultItem = 3;
  std::string shown;
  std::vector<uint8_t> cells;
  // The menu is gone again when PickFromMenu returns, so its screen is copied by a step that runs
  // while it is open. The locals captured by reference outlive that call.
  Pc.Do(
      [&](ScriptedPc& pc) {
        shown = pc.Screen();
        cells = pc.Snapshot();
      },
      "capture the menu");
  Pc.Esc();
  EXPECT_EQ(PickFromMenu(menu), 0);

  const std::string expected = Screen80x25(
      "\n\n\n\n\n"
      "                                Choose a letter\n"
      "\n"
      "                                1. Alpha\n"
      "                                2. Bravo\n"
      "                                3. Charlie\n"
      "                                4. Delta\n"
      "                                5. Echo\n"
      "                                6. Foxtrot\n"
      "                                7. Golf\n"
      "                                8. Hotel\n"
      "\n"
      "                                <Enter> accepts\n");
  EXPECT_EQ(shown, expected) << ScreenDiff(expected, shown);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool inside = column >= MenuLeft && column <= MenuRight && row >= 6 && row <= 18;
      const uint8_t want = !inside ? 0x07 : row == ItemRowOnScreen(3) ? 0x71 : 0x1F;
      // Each cell is a character byte and then an attribute byte. Column 32 of row 10 has its
      // attribute at ((9 * 80) + 31) * 2 + 1 = 1503. ASSERT stops at the first wrong cell instead
      // of reporting up to 2000.
      ASSERT_EQ(cells[((row - 1) * 80 + column - 1) * 2 + 1], want) << column << "," << row;
    }
  }
}

// Each case starts on item 1. The Left and Shift-Tab case, for example, goes 1, 2, 3, 2, 1, 8, and
// Space then takes 8. Keys that should do nothing are followed by Enter, so the result shows where
// the highlight stayed.
TEST_F(PickList, KeysMoveWithWrapAroundAndEndTheMenu) {
  struct Case {
    const char* What;
    Keys keys;
    int Result;
  } cases[] = {
      {"Enter takes the default", {{13, 0x1C}}, 1},
      {"Space like Enter", {{' ', 0x39}}, 1},
      {"Up from the first wraps to the last", {{0, ScanUp}, {13, 0x1C}}, 8},
      {"then Tab wraps to the first", {{0, ScanUp}, {9, 0x0F}, {13, 0x1C}}, 1},
      {"Down, Right and Tab go down", {{0, ScanDown}, {0, ScanRight}, {9, 0x0F}, {13, 0x1C}}, 4},
      {"Left and Shift-Tab go up",
       {{0, ScanDown},
        {0, ScanDown},
        {0, ScanLeft},
        {0, ScanShiftTab},
        {0, ScanShiftTab},
        {' ', 0x39}},
       8},
      {"Esc gives 0", {{0, ScanDown}, {27, 0x01}}, 0},
      {"a hot key chooses at once", {{'5', 0x06}}, 5},
      {"no item has 9", {{'9', 0x0A}, {13, 0x1C}}, 1},
      {"Home, End, PgUp and PgDn change nothing",
       {{0, ScanDown}, {0, ScanHome}, {0, ScanEnd}, {0, ScanPgUp}, {0, ScanPgDn}, {13, 0x1C}},
       2},
  };
  for (const Case& c : cases) {
    ScriptedPc pc;
    SetUp();
    Press(pc, c.keys);
    MenuRecord menu = LetterMenu();
    EXPECT_EQ(PickFromMenu(menu), c.Result) << c.What;
    // The result alone could be right although a key ended the menu too early; steps left in the
    // script reveal that.
    EXPECT_TRUE(pc.ScriptDone()) << c.What;
  }
}

TEST_F(PickList, TheHighlightFollowsTheKeys) {
  MenuRecord menu = LetterMenu();
  ExpectHighlight(1);
  Press(Pc, {{0, ScanUp}});
  ExpectHighlight(8);
  Press(Pc, {{9, 0x0F}});
  ExpectHighlight(1);
  Press(Pc, {{0, ScanDown}});
  ExpectHighlight(2);
  Press(Pc, {{0, ScanPgDn}});
  ExpectHighlight(2);
  Press(Pc, {{'7', 0x08}});
  // The key is read within 25 ms and the menu then stays up for another 100 ms, so a check after
  // 50 ms falls inside that wait.
  Pc.After(50).Do([](ScriptedPc& pc) { EXPECT_EQ(HighlightedItem(pc), 7); },
                  "check the chosen item stays highlighted during the closing wait");
  EXPECT_EQ(PickFromMenu(menu), 7);
  EXPECT_EQ(Menus.PickCurrent, 7);
  EXPECT_EQ(::PickList.PickKey, '7');
  EXPECT_TRUE(Pc.ScriptDone());
}

TEST_F(PickList, TheMouseMovesChoosesAndLeaves) {
  ResetMouse();
  MenuRecord menu = LetterMenu();
  // Four readings of motion downwards make one KeyDown.
  Pc.After(KeyGapMs).Motion(1).Motion(1).Motion(1).Motion(1);
  ExpectHighlight(2);
  // Button 1 acts like Enter. It is released in the script too, so the second menu does not start
  // with a button held down.
  Pc.After(KeyGapMs).Buttons(1).After(50).Buttons(0);
  EXPECT_EQ(PickFromMenu(menu), 2);

  menu = LetterMenu();
  Press(Pc, {{0, ScanDown}});
  // Button 2 acts like Esc: the result is 0 even though the highlight has moved, and PickKey
  // reports KeyEsc.
  Pc.After(KeyGapMs).Buttons(2).After(50).Buttons(0);
  EXPECT_EQ(PickFromMenu(menu), 0);
  EXPECT_EQ(::PickList.PickKey, KeyEsc);
  EXPECT_TRUE(Pc.ScriptDone());
}

TEST_F(PickList, LetterHotKeysAnswerToBothCasesOnlyWhenStoredAsCapitals) {
  struct Case {
    const char* What;
    Keys keys;
    int Result;
  } cases[] = {
      {"capital typed small", {{'a', 0x1E}}, 1},
      {"capital typed capital", {{'A', 0x1E}}, 1},
      {"small stored: small typed", {{'b', 0x30}, {13, 0x1C}}, 3},
      {"small stored: capital typed", {{'B', 0x30}, {13, 0x1C}}, 3},
      {"shared hot key: the later item", {{'x', 0x2D}}, 4},
  };
  for (const Case& c : cases) {
    ScriptedPc pc;
    SetUp();
    MenuRecord menu = LetterMenu();
    menu.HotKeys[1] = 'A';
    menu.HotKeys[2] = 'b';
    menu.HotKeys[3] = 'X';
    menu.HotKeys[4] = 'X';
    // Item 3 is the default so that a miss is visible: a typed b that matched would give 2, while
    // one that is ignored leaves Enter to take 3. A stored small letter is missed even by the same
    // small letter.
    menu.DefaultItem = 3;
    Press(pc, c.keys);
    EXPECT_EQ(PickFromMenu(menu), c.Result) << c.What;
    EXPECT_TRUE(pc.ScriptDone()) << c.What;
  }
}

TEST_F(PickList, ADefaultPastTheLastItemOpensOnTheFirst) {
  MenuRecord menu = LetterMenu();
  menu.DefaultItem = 9;
  ExpectHighlight(1);
  Pc.Enter();
  EXPECT_EQ(PickFromMenu(menu), 1);
  // The corrected default is written back into the caller's record.
  EXPECT_EQ(menu.DefaultItem, 1);
}

TEST_F(PickList, TheScreenUnderTheMenuComesBackExactly) {
  uint8_t* memory = pc::VideoMemory(pc::ColorTextSegment);
  // Letters repeat every 26 cells and attributes every 7, so a pair returns only after 182 cells.
  // No two rows are alike, and a screen put back shifted by a row would show.
  for (int i = 0; i < pc::TextBytes; i += 2) {
    memory[i] = static_cast<uint8_t>('A' + (i / 2) % 26);
    memory[i + 1] = static_cast<uint8_t>(0x20 + (i / 2) % 7);
  }
  SetWindow(2, 3, 70, 22);
  Console.TextAttribute = 0x4E;
  SetCursorShape(6, 7);
  const std::vector<uint8_t> before = Pc.Snapshot();

  MenuRecord menu = LetterMenu();
  // Bit 0x20 of the cursor's start line switches the cursor off.
  Pc.Do([](ScriptedPc& pc) { EXPECT_EQ(pc.Machine().Display.Cursor(0).StartLine & 0x20, 0x20); },
        "check the cursor is hidden");
  Press(Pc, {{0, ScanDown}, {13, 0x1C}});
  EXPECT_EQ(PickFromMenu(menu), 2);
  EXPECT_EQ(Pc.Snapshot(), before);
  EXPECT_EQ(Console.Window.Left, 2);
  EXPECT_EQ(Console.Window.Top, 3);
  EXPECT_EQ(Console.Window.Right, 70);
  EXPECT_EQ(Console.Window.Bottom, 22);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  // The attribute is not put back to 0x4E: after the menu it is 0x07, and the cursor is at the
  // window's top left corner. Window, cursor shape and screen cells do return.
  EXPECT_EQ(Console.TextAttribute, 0x07);
  uint8_t start = 0, end = 0;
  GetCursorShape(start, end);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 7);
  EXPECT_EQ(ScreenStack.ScreenTop, 0);
  // The record keeps its padded lines.
  EXPECT_EQ(menu.Items[1], "Alpha       ");
}

TEST_F(PickList, InsideAFormItStartsOnTheCurrentFieldAndSkipsTheClosingWait) {
  uint64_t elapsed[2] = {};
  for (bool formActive : {false, true}) {
    ScriptedPc pc;
    SetUp();
    // This has to follow SetUp, which resets the module state. FormCurrent is set in both rounds,
    // but counts only while FormActive is true: the results are 1 and then 4.
    Menus.FormActive = formActive;
    Menus.FormCurrent = 4;
    MenuRecord menu = LetterMenu();
    pc.Enter();
    const uint64_t start = pc.NowMicros();
    EXPECT_EQ(PickFromMenu(menu), formActive ? 4 : 1);
    elapsed[formActive] = pc.NowMicros() - start;
  }
  // Both rounds play the same script, so the time spent opening the menu and reading the key
  // cancels out. What remains is the closing wait of 100 ms.
  EXPECT_EQ(elapsed[0] - elapsed[1], 100'000u);
}

TEST_F(PickList, MonochromeMenusAreBlackOnGrey) {
  ScriptedPc mono({.Monochrome = true});
  SetUp();
  MenuRecord menu = LetterMenu();
  mono.Do(
      [](ScriptedPc& pc) {
        // 0x70 is black on grey, and the highlighted item swaps the two to 0x07.
        EXPECT_EQ(pc.AttrAt(MenuLeft, ItemRowOnScreen(2)), 0x70);
        EXPECT_EQ(pc.AttrAt(MenuLeft, ItemRowOnScreen(1)), 0x07);
      },
      "check the colours");
  mono.Enter();
  EXPECT_EQ(PickFromMenu(menu), 1);
  // The menu replaces the colours in the caller's record, here 1 and 15 by 7 and 0.
  EXPECT_EQ(menu.BackColor, 7);
  EXPECT_EQ(menu.ForeColor, 0);
  EXPECT_TRUE(mono.ScriptDone());
}

}  // namespace

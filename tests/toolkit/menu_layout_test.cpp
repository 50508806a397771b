// Layout of menu, form and box windows, and the drawing steps they share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_pc.h"
#include "toolkit/console.h"
#include "toolkit/menu_record.h"
#include "shared/module_state.h"

namespace {

using tonaril::test::ScriptedPc;

// Checks the steps that size, place and draw a menu, box or form window, calling each on a
// simulated screen. The sizing and placing steps write their results back into the menu record,
// and drawing reads the record. The row count and the title shift live in the shared Menus state
// instead, so a step can depend on what an earlier call left there. Pc is built before SetUp runs,
// and SetUp resets the module state, so each test starts from a fresh machine and fresh globals.
class MenuLayout : public ::testing::Test {
 protected:
  void SetUp() override { ModuleState::ResetAll(); }
  ScriptedPc Pc;
};

// A record with the given item lines; hotKeys[i] belongs to items[i] (missing: a space).
MenuRecord Record(std::string title, std::string hint, const std::vector<std::string>& items,
                  std::string hotKeys = "") {
  MenuRecord menu;
  menu.Title = std::move(title);
  menu.Hint = std::move(hint);
  menu.ItemCount = static_cast<int16_t>(items.size());
  menu.HotKeys.fill(' ');
  // Items and hot keys count from 1 in the record: items[0] goes to Items[1], and Items[0] is left
  // alone.
  for (size_t i = 0; i < items.size(); ++i) {
    menu.Items[i + 1] = items[i];
    if (i < hotKeys.size()) menu.HotKeys[i + 1] = hotKeys[i];
  }
  return menu;
}

// The width is the longest of title, hint and items, with 3 added to an item that has a hot key.
// Two items of 35 with hot keys ask for 38, so a title of 45 decides the width and one of 30 does
// not.
TEST_F(MenuLayout, FitMenuWidthTakesTheWidestOfTitleHintAndItemsWithTheirPrefix) {
  struct Case {
    std::string Title, Hint;
    std::vector<std::string> Items;
    std::string HotKeys;
    int Width;
  } cases[] = {
      {std::string(45, 'T'), "", {std::string(35, 'a'), std::string(35, 'b')}, "12", 45},
      {std::string(30, 'T'), "", {std::string(35, 'a'), std::string(35, 'b')}, "12", 38},
      {"", "", {std::string(35, 'a')}, "", 35},  // no hot key: no prefix
      {"Title", std::string(47, 'h'), {"abc"}, "A", 47},
      // only the item with a hot key gets 3 more
      {"", "", {"abc", std::string(20, 'x')}, " Z", 23},
  };
  for (const Case& c : cases) {
    MenuRecord menu = Record(c.Title, c.Hint, c.Items, c.HotKeys);
    FitMenuWidth(menu);
    EXPECT_EQ(menu.Width, c.Width) << c.Title << "|" << c.Hint;
  }
}

TEST_F(MenuLayout, FitMenuWidthIgnoresItemsAboveItemCount) {
  MenuRecord menu = Record("", "", {"abc", std::string(50, 'x')});
  // The 50-character item stays in the record, so only the lowered count can keep it out of the
  // width.
  menu.ItemCount = 1;
  FitMenuWidth(menu);
  EXPECT_EQ(menu.Width, 3);
}

// The widest field sets ValueWidth: 22 columns for a number with 0 decimals, 20 for free format,
// 25 with 3 decimals. The longest label sets Width, unless the title needs more than both columns
// and the blank between them; then the labels take the rest, as in 50 - 22 - 1 = 27.
TEST_F(MenuLayout, FitFormWidthsFromLabelsFieldKindsAndTitle) {
  struct Field {
    std::string Label;
    uint8_t Kind;
    // For a number this is the count of decimals, with -1 for free format. For a text field its
    // low byte is the width, so 0x0312 gives 0x12 = 18.
    int16_t Decimals;
  };
  struct Case {
    const char* What;
    std::string Title;
    std::vector<Field> Fields;
    int Width, ValueWidth;
  } cases[] = {
      {"six numeric fields with 0 decimals",
       "",
       {{std::string(61, 'a'), 0, 0},
        {"b", 0, 0},
        {std::string(40, 'c'), 0, 0},
        {"d", 0, 0},
        {"e", 0, 0},
        {"f", 0, 0}},
       61,
       22},
      {"free format alone", "", {{"Label", 0, -1}}, 5, 20},
      {"decimals widen", "", {{"a", 0, -1}, {"b", 0, 3}}, 1, 25},
      {"text field by the low byte", "", {{"Name", 1, 0x0312}}, 4, 18},
      {"unknown kind has no width", "", {{"Name", 2, 30}}, 4, 1},
      {"title wider than both columns", std::string(50, 'T'), {{"Label", 0, 0}}, 27, 22},
  };
  for (const Case& c : cases) {
    MenuRecord menu = Record(c.Title, "", {});
    menu.HotKeys.fill('X');  // forms have no hot keys: never counted
    FormFields fields;
    menu.ItemCount = static_cast<int16_t>(c.Fields.size());
    for (size_t i = 0; i < c.Fields.size(); ++i) {
      menu.Items[i + 1] = c.Fields[i].Label;
      fields.Kinds[i + 1] = c.Fields[i].Kind;
      fields.Decimals[i + 1] = c.Fields[i].Decimals;
    }
    FitFormWidths(menu, fields);
    EXPECT_EQ(menu.Width, c.Width) << c.What;
    EXPECT_EQ(menu.ValueWidth, c.ValueWidth) << c.What;
  }
}

TEST_F(MenuLayout, FitFormWidthsWidensForTheHintToo) {
  MenuRecord menu = Record("", std::string(40, 'h'), {"ab"});
  FormFields fields;
  fields.Decimals[1] = 0;
  FitFormWidths(menu, fields);
  // The value column stays at 22 and the blank between the columns takes 1, so the label column
  // grows from 2 to 17.
  EXPECT_EQ(menu.Width, 40 - 22 - 1);
  EXPECT_EQ(menu.ValueWidth, 22);
}

// A menu starts at (78 - Width) div 2 + 1 and never left of column 1: 47 gives 31 div 2 + 1 = 16,
// and 90 gives 1. A form counts both columns and the blank between them, so 30 and 22 make 53, and
// 25 div 2 + 1 = 13.
TEST_F(MenuLayout, CentringColumns) {
  struct Case {
    int Width, ValueWidth;
    bool Form;
    int Left;
  } cases[] = {
      {70, 0, false, 5}, {38, 0, false, 21}, {47, 0, false, 16}, {78, 0, false, 1},
      {90, 0, false, 1}, {61, 22, true, 1},  {30, 22, true, 13}, {2, 1, true, 38},
  };
  for (const Case& c : cases) {
    MenuRecord menu = Record("", "", {"x"});
    menu.Width = static_cast<int16_t>(c.Width);
    menu.ValueWidth = static_cast<int16_t>(c.ValueWidth);
    c.Form ? CentreForm(menu) : CentreMenu(menu);
    EXPECT_EQ(menu.Left, c.Left) << c.Width << "/" << c.ValueWidth;
  }
}

// A title and a hint add two rows each to the items, so 7 items with both make 11 rows. Top is (25
// - rows) div 2, here 7, and at least 1, which matters at 24 rows, where the division gives 0.
TEST_F(MenuLayout, CentreVerticallyCountsRowsFirst) {
  struct Case {
    bool Title, Hint;
    int Items;
    int MenuRows, Top;
  } cases[] = {
      {true, true, 8, 12, 6}, {true, true, 7, 11, 7}, {false, false, 23, 23, 1},
      {false, false, 24, 24, 1}, {true, false, 22, 24, 1}, {false, true, 1, 3, 11},
  };
  for (const Case& c : cases) {
    MenuRecord menu = Record(c.Title ? "Title" : "", c.Hint ? "Hint" : "",
                             std::vector<std::string>(static_cast<size_t>(c.Items), "item"));
    // A wrong count left from before shows that the rows are counted anew and not taken over.
    Menus.MenuRows = 99;
    CentreVertically(menu);
    EXPECT_EQ(Menus.MenuRows, c.MenuRows) << c.Items;
    EXPECT_EQ(menu.Top, c.Top) << c.Items;
  }
}

// A menu or box takes Width + 2 columns and must end by column 80: from column 75 that leaves a
// width of 4. A form takes both widths + 3, and its value column shrinks first, down to 1, before
// the labels do: from column 70 there are 11 columns, so 1 for values and 7 for labels. Rows are
// cut to 25 - Top, so Top 20 keeps 5.
TEST_F(MenuLayout, FitOnScreenByWindowKind) {
  struct Case {
    const char* What;
    WindowKind Kind;
    int Left, Top, Width, ValueWidth, Rows;
    int WantLeft, WantTop, WantWidth, WantValueWidth, WantRows;
  } cases[] = {
      {"menu narrowed", WindowKind::Menu, 75, 5, 10, 0, 4, 75, 5, 4, 0, 4},
      {"box at 79 stays", WindowKind::Box, 79, 5, 10, 0, 4, 79, 5, 0, 0, 4},
      {"menu at 79 moves", WindowKind::Menu, 79, 5, 10, 0, 4, 78, 5, 1, 0, 4},
      {"menu at 80 moves", WindowKind::Menu, 80, 5, 10, 0, 4, 78, 5, 1, 0, 4},
      {"box at 80 moves", WindowKind::Box, 80, 5, 10, 0, 4, 78, 5, 1, 0, 4},
      {"form keeps labels", WindowKind::Form, 1, 5, 61, 22, 10, 1, 5, 61, 16, 10},
      {"form both columns", WindowKind::Form, 70, 5, 10, 5, 4, 70, 5, 7, 1, 4},
      {"cut at row 25", WindowKind::Menu, 21, 20, 38, 0, 12, 21, 20, 38, 0, 5},
      {"below the screen", WindowKind::Box, 10, 30, 20, 0, 3, 10, 24, 20, 0, 1},
      {"above and left", WindowKind::Menu, -5, 0, 100, 0, 6, 1, 1, 78, 0, 6},
      {"fits: unchanged", WindowKind::Menu, 21, 9, 38, 0, 16, 21, 9, 38, 0, 16},
      {"form fits to 80", WindowKind::Form, 1, 1, 55, 22, 24, 1, 1, 55, 22, 24},
  };
  for (const Case& c : cases) {
    MenuRecord menu = Record("", "", {"x"});
    menu.Left = static_cast<int16_t>(c.Left);
    menu.Top = static_cast<int16_t>(c.Top);
    menu.Width = static_cast<int16_t>(c.Width);
    menu.ValueWidth = static_cast<int16_t>(c.ValueWidth);
    // The height is an input and a result of FitOnScreen through the shared state, so it is set
    // again for each case.
    Menus.MenuRows = static_cast<uint8_t>(c.Rows);
    FitOnScreen(menu, c.Kind);
    EXPECT_EQ(menu.Left, c.WantLeft) << c.What;
    EXPECT_EQ(menu.Top, c.WantTop) << c.What;
    EXPECT_EQ(menu.Width, c.WantWidth) << c.What;
    EXPECT_EQ(menu.ValueWidth, c.WantValueWidth) << c.What;
    EXPECT_EQ(Menus.MenuRows, c.WantRows) << c.What;
  }
}

// Width 10 leaves 7 characters for the item with a hot key and 10 for the others. The texts are
// changed in place, so what is cut off is gone from the record.
TEST_F(MenuLayout, PadItemsCutsAndFillsToTheColumnLessThePrefix) {
  MenuRecord menu = Record("", "", {"abcdefghijkl", "ab", "abcdefghijkl", "x"}, "K ");
  menu.ItemCount = 3;
  menu.Width = 10;
  PadItems(menu);
  EXPECT_EQ(menu.Items[1], "abcdefg");
  EXPECT_EQ(menu.Items[2], "ab        ");
  EXPECT_EQ(menu.Items[3], "abcdefghij");
  EXPECT_EQ(menu.Items[4], "x");  // above ItemCount: untouched

  menu.Width = 90;  // a line holds at most 80 characters
  PadItems(menu);
  EXPECT_EQ(menu.Items[2], "ab" + std::string(78, ' '));
}

TEST_F(MenuLayout, ClearHotKeysAndSetFieldKinds) {
  MenuRecord menu = Record("", "", {"a", "b", "c"}, "123");
  menu.ItemCount = 2;
  // Only the hot keys up to ItemCount are cleared, so the third keeps its '3'. SetFieldKinds below
  // takes no count and fills all MaxItems slots.
  ClearHotKeys(menu);
  EXPECT_EQ(menu.HotKeys[1], ' ');
  EXPECT_EQ(menu.HotKeys[2], ' ');
  EXPECT_EQ(menu.HotKeys[3], '3');

  FormFields fields;
  SetFieldKinds(fields, 1);
  for (int i = 1; i <= MaxItems; ++i) EXPECT_EQ(fields.Kinds[i], 1) << i;
}

TEST_F(MenuLayout, InitMenusEndsAFormSession) {
  // Set first, so that the check below can pass only through InitMenus.
  Menus.FormActive = true;
  InitMenus();
  EXPECT_FALSE(Menus.FormActive);
}

// The attribute holds the low three bits of the background in bits 4 to 6 and the low four bits of
// the foreground below them; a foreground from 16 up also sets bit 7. For 4 and 30 that is 0x40 +
// 0x0E + 0x80 = 0xCE.
TEST_F(MenuLayout, SetColorsBuildsTheAttribute) {
  struct Case {
    int Back, Fore;
    uint8_t Attribute;
  } cases[] = {
      {1, 15, 0x1F}, {15, 1, 0x71},  // swapped: fore 8..15 gives the background fore - 8
      {9, 14, 0x1E}, {4, 30, 0xCE},  // 16 and above: low four bits, blinking
      {0, 7, 0x07},  {2, 16, 0xA0},
  };
  for (const Case& c : cases) {
    // With every bit set beforehand, any bit that SetColors fails to clear shows up in the result.
    Console.TextAttribute = 0xFF;
    SetColors(c.Back, c.Fore);
    EXPECT_EQ(Console.TextAttribute, c.Attribute) << c.Back << "," << c.Fore;
  }
  SetColors(1, 20);
  SetColors(2, 3);  // a colour below 16 clears the blink bit
  EXPECT_EQ(Console.TextAttribute, 0x23);
}

TEST_F(MenuLayout, UseMonoColorsOnlyInModeSeven) {
  MenuRecord menu = Record("", "", {"x"});
  menu.BackColor = 1;
  menu.ForeColor = 15;
  UseMonoColors(menu);
  EXPECT_EQ(menu.BackColor, 1);
  EXPECT_EQ(menu.ForeColor, 15);

  // This second machine takes over from the fixture's colour one while it exists.
  ScriptedPc mono({.Monochrome = true});
  UseMonoColors(menu);
  EXPECT_EQ(menu.BackColor, 7);
  EXPECT_EQ(menu.ForeColor, 0);
}

TEST_F(MenuLayout, DrawItemWritesBlankPrefixItemBlank) {
  MenuRecord menu = Record("", "", {"abcdefghijkl", "plain"}, "5");
  menu.Width = 10;
  PadItems(menu);
  // Columns 11 to 22 are 12 wide: the item column of 10 and a blank on either side.
  SetWindow(11, 3, 22, 8);
  Console.TextAttribute = 0x4E;
  DrawItem(menu, 1);
  // Positions count from the window's corner, so this is screen row 4.
  GotoXY(1, 2);
  DrawItem(menu, 2);
  EXPECT_EQ(Pc.Row(3).substr(10, 12), " 5. abcdefg ");
  EXPECT_EQ(Pc.Row(4).substr(10, 12), " plain      ");
  // Two columns more on each side show that nothing was written outside the window.
  EXPECT_EQ(Pc.Row(3).substr(8, 16), "   5. abcdefg   ");
  for (int column = 11; column <= 22; ++column) EXPECT_EQ(Pc.AttrAt(column, 3), 0x4E) << column;
  EXPECT_EQ(Pc.AttrAt(23, 3), 0x07);
}

TEST_F(MenuLayout, TitleAndHintAreCentredInTheWindowOfTheirKind) {
  MenuRecord menu = Record("Title", "a hint", {"x", "y"});
  menu.Width = 20;
  menu.ValueWidth = 10;
  menu.BackColor = 1;
  menu.ForeColor = 14;
  // DrawHint puts the hint on the window's last row, which it knows only from this count.
  CountRows(menu);  // 6
  SetWindow(1, 1, 80, 25);
  Console.TextAttribute = 0x07;
  DrawTitle(menu, false);
  EXPECT_EQ(Menus.TitleShift, 1);
  DrawHint(menu, false);
  EXPECT_EQ(Pc.Row(1).substr(0, 22), "        Title         ");  // (22 - 5) div 2 + 1 = 9
  EXPECT_EQ(Pc.Row(6).substr(0, 22), "        a hint        ");  // (22 - 6) div 2 + 1 = 9
  EXPECT_EQ(Pc.AttrAt(9, 1), 0x07);  // the title keeps the attribute in force
  EXPECT_EQ(Pc.AttrAt(9, 6), 0x1E);  // the hint is in the window's colours

  // As a form the same record is 20 + 10 + 3 = 33 columns wide, so the title gets 28 div 2 = 14
  // blanks before it and the hint 27 div 2 = 13, with the odd blank after it.
  SetWindow(1, 10, 80, 25);
  DrawTitle(menu, true);
  DrawHint(menu, true);
  EXPECT_EQ(Pc.Row(10).substr(0, 33), std::string(14, ' ') + "Title" + std::string(14, ' '));
  EXPECT_EQ(Pc.Row(15).substr(0, 33), std::string(13, ' ') + "a hint" + std::string(14, ' '));
}

TEST_F(MenuLayout, EmptyTitleAndHintDrawNothing) {
  MenuRecord menu = Record("", "", {"x"});
  menu.Width = 20;
  CountRows(menu);
  // The opposite value first, so that the -1 below must come from DrawTitle, which sets the shift
  // even when it draws nothing.
  Menus.TitleShift = 1;
  const std::vector<uint8_t> before = Pc.Snapshot();
  DrawTitle(menu, false);
  DrawHint(menu, false);
  EXPECT_EQ(Menus.TitleShift, -1);
  EXPECT_EQ(Pc.Snapshot(), before);
}

}  // namespace

// The data-entry form on the screen: moving between fields, accepting and abandoning, its layout
// and highlight, and the screen it leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "pc/services/bios_video.h"
#include "support/scripted_pc.h"
#include "toolkit/console.h"
#include "toolkit/cursor.h"
#include "toolkit/form.h"
#include "toolkit/keyboard.h"
#include "toolkit/menu_record.h"
#include "shared/module_state.h"
#include "toolkit/mouse.h"
#include "toolkit/screen_stack.h"

namespace {

using tonaril::test::ScanCodeOf;
using tonaril::test::ScreenDiff;
using tonaril::test::ScriptedPc;

constexpr uint8_t ScanF1 = 59, ScanUp = 72, ScanDown = 80, ScanCtrlEnd = 117, ScanShiftTab = 15;
constexpr uint8_t WindowColors = 0x1F;     // white on blue
constexpr uint8_t HighlightColors = 0x71;  // blue on light grey

int HelpCalls = 0;
bool FormActiveInHelp = false;
void CountingHelp() {
  ++HelpCalls;
  FormActiveInHelp = Menus.FormActive;
}

class Form : public testing::Test {
 protected:
  Form() {
    ModuleState::ResetAll();
    ResetMouse();
    InitScreenStack();
    HelpCalls = 0;
    // A screen to come back to: every cell different from its neighbours.
    uint8_t* cells = pc::VideoMemory(pc::ColorTextSegment);
    for (int i = 0; i < pc::TextColumns * pc::TextRows; ++i) {
      cells[i * 2] = static_cast<uint8_t>('A' + i % 26);
      cells[i * 2 + 1] = static_cast<uint8_t>(i % 7 + 1);
    }
    SetCursorShape(6, 7);
    Before = Pc.Screen();
    BeforeCells = Pc.Snapshot();
  }

  // A form of numeric fields labelled "Field i" holding 10 * i, laid out as the program lays it
  // out.
  void MakeForm(int count, uint8_t defaultItem = 1) {
    Menu.Title = "Test Form";
    Menu.Hint = "<Enter> accept";
    Menu.ItemCount = static_cast<int16_t>(count);
    Menu.DefaultItem = defaultItem;
    Menu.BackColor = 1;
    Menu.ForeColor = 15;
    SetFieldKinds(Fields, 0);
    for (int i = 1; i <= count; ++i) {
      Menu.Items[i] = "Field " + std::to_string(i);
      Fields.Values[i] = 10 * i;
      Fields.Decimals[i] = 0;
    }
    Fields.HelpProc = CountingHelp;
    Lay();
  }
  void Lay() {
    FitFormWidths(Menu, Fields);
    CentreForm(Menu);
    CentreVertically(Menu);
  }

  // One script step per key.
  void Keys(std::string_view text) {
    for (char c : text) Pc.Key(static_cast<uint8_t>(c), ScanCodeOf(c));
  }
  void While(std::function<void()> check) {
    Pc.Do([check](ScriptedPc&) { check(); }, "check the form");
  }
  void ExpectScreenAsBefore() {
    EXPECT_EQ(Pc.Snapshot(), BeforeCells) << ScreenDiff(Before, Pc.Screen());
  }

  ScriptedPc Pc;
  MenuRecord Menu;
  FormFields Fields;
  std::string Before;
  std::vector<uint8_t> BeforeCells;
};

TEST_F(Form, EscPutsBackEveryFieldEditedAndTheScreen) {
  MakeForm(3);
  Fields.Kinds[3] = 1;
  Fields.Texts[3] = "abc";
  Fields.Decimals[3] = 10;
  Lay();
  Keys("5");
  Pc.Extended(ScanDown);
  Keys("7");
  Pc.Extended(ScanDown);
  Keys("x");
  Pc.Esc();
  // During the closing wait the reverted values stand in the value column, none highlighted.
  While([this] {
    const int column = Menu.Left + Menu.Width + 2;
    const int row = Menu.Top + 2;
    EXPECT_EQ(Pc.Row(row).substr(column - 1, 3), "10 ");
    EXPECT_EQ(Pc.Row(row + 1).substr(column - 1, 3), "20 ");
    EXPECT_EQ(Pc.Row(row + 2).substr(column - 1, 4), "abc ");
    EXPECT_EQ(Pc.AttrAt(column, row + 2), WindowColors);
  });
  RunForm(Menu, Fields);
  EXPECT_EQ(Keyboard.LastKey, KeyEsc);
  EXPECT_EQ(Fields.Values[1], 10);
  EXPECT_EQ(Fields.Values[2], 20);
  EXPECT_EQ(Fields.Texts[3], "abc");
  EXPECT_FALSE(Menus.FormActive);
  ExpectScreenAsBefore();
  EXPECT_TRUE(Pc.ScriptDone());
}

TEST_F(Form, EnterAcceptsWithTheFieldJustEdited) {
  MakeForm(4, 3);
  Keys("9");
  Pc.Enter();
  RunForm(Menu, Fields);
  EXPECT_EQ(Keyboard.LastKey, KeyEnter);
  EXPECT_EQ(Fields.Values[3], 90);
  EXPECT_EQ(Fields.Values[1], 10);
  EXPECT_EQ(Menus.FormCurrent, 3);
  ExpectScreenAsBefore();
}

TEST_F(Form, MovesWrapAroundBothWays) {
  MakeForm(3, 3);
  Pc.Key(9, 0x0F);  // Tab on the last field: to field 1
  Keys("5");
  Pc.Extended(ScanShiftTab);  // on field 1: to the last
  Keys("6");
  Pc.Extended(ScanDown);  // on the last: to field 1
  While([] { EXPECT_EQ(Menus.FormCurrent, 1); });
  Pc.Extended(ScanUp);  // on field 1: to the last
  While([] { EXPECT_EQ(Menus.FormCurrent, 3); });
  Pc.Extended(ScanUp);
  Keys("4");
  Pc.Enter();
  RunForm(Menu, Fields);
  EXPECT_EQ(Fields.Values[1], 50);
  EXPECT_EQ(Fields.Values[2], 40);
  EXPECT_EQ(Fields.Values[3], 60);
  EXPECT_EQ(Keyboard.LastKey, KeyEnter);
}

TEST_F(Form, DefaultItemAboveItemCountStartsOnFieldOne) {
  MakeForm(3, 9);
  While([] { EXPECT_EQ(Menus.FormCurrent, 1); });
  Keys("4");
  Pc.Enter();
  RunForm(Menu, Fields);
  EXPECT_EQ(Menu.DefaultItem, 1);
  EXPECT_EQ(Fields.Values[1], 40);
}

TEST_F(Form, TheMouseMovesDownAndAcceptsWithALeftClick) {
  MakeForm(3);
  Pc.Motion(1).Motion(1).Motion(1).Motion(1);
  Pc.After(20);  // a key in the pass of the fourth reading would win over the motion
  Keys("8");
  Pc.Buttons(1).After(30).Buttons(0);
  RunForm(Menu, Fields);
  EXPECT_EQ(Keyboard.LastKey, KeyEnter);
  EXPECT_EQ(Fields.Values[1], 10);
  EXPECT_EQ(Fields.Values[2], 80);
}

TEST_F(Form, F1CallsTheFormsHelpWhileTheFormRuns) {
  MakeForm(2);
  Pc.Extended(ScanF1);
  Pc.Enter();
  RunForm(Menu, Fields);
  EXPECT_EQ(HelpCalls, 1);
  EXPECT_TRUE(FormActiveInHelp);
  EXPECT_EQ(Keyboard.LastKey, KeyEnter);
}

TEST_F(Form, TextFieldsEditInTheirWidthWithTheirRefusedSet) {
  MakeForm(2);
  Fields.Kinds[2] = 1;
  Fields.Texts[2] = "xy";
  Fields.Decimals[2] = 0x0105;  // the low byte is the width
  Fields.Refused[2].set('1');
  Lay();
  Pc.Extended(ScanDown);
  Keys("ab1cdef");
  Pc.Extended(ScanUp);
  While([this] {
    const int column = Menu.Left + Menu.Width + 2;
    EXPECT_EQ(Pc.Row(Menu.Top + 3).substr(column - 1, 6), "abcdf ");
  });
  Pc.Enter();
  RunForm(Menu, Fields);
  EXPECT_EQ(Fields.Texts[2], "abcdf");
  EXPECT_EQ(Fields.Values[1], 10);
  EXPECT_EQ(Keyboard.LastKey, KeyEnter);
}

// The program's options form: six integer fields with labels of up to 61 characters.
TEST_F(Form, OptionsFormLayoutAndItsHighlight) {
  const char* labels[] = {"Text Foreground Color For Menus",
                          "Text backcolor Color For Menus",
                          "Length to hold each note (in milliseconds)",
                          "MIDI channel to send data (1-16)",
                          "MIDI patch (0-127; may be offset by 1 from your MIDI display)",
                          "MIDI channel volume (0-127)"};
  MakeForm(6, 2);
  Menu.Title = "Options Menu";
  Menu.Hint = "<Enter> accept, <Esc> abort, <F1> help";
  for (int i = 1; i <= 6; ++i) Menu.Items[i] = labels[i - 1];
  Lay();

  While([this] {
    // The window: columns 1..80, rows 7..17, cleared to the window's colours.
    for (int row = 7; row <= 17; ++row) {
      EXPECT_EQ(Pc.AttrAt(1, row), WindowColors) << row;
      EXPECT_EQ(Pc.AttrAt(80, row), WindowColors) << row;
    }
    EXPECT_NE(Pc.AttrAt(1, 6), WindowColors);
    EXPECT_NE(Pc.AttrAt(1, 18), WindowColors);
    EXPECT_EQ(Pc.Row(7).substr(34, 12), "Options Menu");  // centred over 80 columns
    EXPECT_EQ(Pc.Row(16).substr(21, 38), "<Enter> accept, <Esc> abort, <F1> help");
    // Labels from column 2, values from column 64.
    EXPECT_EQ(Pc.Row(9).substr(0, 33), " Text Foreground Color For Menus ");
    EXPECT_EQ(Pc.Row(13).substr(0, 63),
              " MIDI patch (0-127; may be offset by 1 from your MIDI display) ");
    EXPECT_EQ(Pc.Row(9).substr(63, 3), "10 ");
    EXPECT_EQ(Pc.Row(14).substr(63, 3), "60 ");
    // Only the value area of the current field (2) is highlighted: 16 columns from column 64.
    for (int column = 1; column <= 80; ++column) {
      for (int row = 9; row <= 14; ++row) {
        const bool highlighted = row == 10 && column >= 64 && column <= 79;
        EXPECT_EQ(Pc.AttrAt(column, row), highlighted ? HighlightColors : WindowColors)
            << column << "," << row;
      }
    }
    EXPECT_EQ(CursorColumn(), 64);
    EXPECT_EQ(CursorRow(), 10);
  });
  Pc.Extended(ScanCtrlEnd);
  Keys("1234");
  While([this] { EXPECT_EQ(Pc.Row(10).substr(63, 16), "1234            "); });
  Pc.Enter();
  RunForm(Menu, Fields);
  EXPECT_EQ(Menu.Left, 1);
  EXPECT_EQ(Menu.Top, 7);
  EXPECT_EQ(Menu.Width, 61);
  EXPECT_EQ(Menu.ValueWidth, 16);
  EXPECT_EQ(Fields.Values[2], 1234);
  ExpectScreenAsBefore();
  EXPECT_TRUE(Pc.ScriptDone());
}

TEST_F(Form, ClosingPutsBackTheWindowTheCursorAndItsShape) {
  SetWindow(5, 3, 70, 22);
  MakeForm(2);
  Keys("3");
  Pc.Enter();
  RunForm(Menu, Fields);
  EXPECT_EQ(Console.Window.Left, 5);
  EXPECT_EQ(Console.Window.Top, 3);
  EXPECT_EQ(Console.Window.Right, 70);
  EXPECT_EQ(Console.Window.Bottom, 22);
  EXPECT_EQ(CursorColumn(), 5);
  EXPECT_EQ(CursorRow(), 3);
  uint8_t start = 0, end = 0;
  GetCursorShape(start, end);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 7);
  EXPECT_EQ(Console.TextAttribute, 0x07);
  EXPECT_EQ(ScreenStack.ScreenTop, 0);
  ExpectScreenAsBefore();
}

}  // namespace

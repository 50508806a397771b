/*
 * Runs one menu from drawing to choice. The record is padded and fitted before PushScreen reads
 * its corners and saves what lies beneath; PopScreen brings that back after the loop.
 * Menus.PickCurrent is the state that the drawing, the key handling and the result share. A pass
 * of the loop takes one key, repaints the current row in normal colours, moves the highlight and
 * draws it again.
 */
#include "toolkit/pick_list.h"

#include <algorithm>

#include "toolkit/console.h"
#include "toolkit/cursor.h"
#include "toolkit/keyboard.h"
#include "shared/module_state.h"
#include "toolkit/screen_stack.h"

PickListState PickList;
static ModuleState PickListReset([] { PickList = {}; });

namespace {

constexpr uint32_t KeyLoopWaitMs = 25;
constexpr uint32_t ChosenShownMs = 100;  // the chosen item stays visible in its highlight

// Item 1 stands one row below the shifted title: with a TitleShift of 2 it gets row 1 + 2 + 1 = 4.
int ItemRow(int item) { return item + Menus.TitleShift + 1; }

// The highlight is the normal colour pair swapped. The second GotoXY matters: the key loop
// repaints this row with DrawItem without placing the cursor first.
void DrawCurrentHighlighted(const MenuRecord& menu) {
  SetColors(menu.ForeColor, menu.BackColor);
  GotoXY(1, ItemRow(Menus.PickCurrent));
  DrawItem(menu, Menus.PickCurrent);
  GotoXY(1, ItemRow(Menus.PickCurrent));
}

KeyCode UpperCase(KeyCode key) {
  return key >= 'a' && key <= 'z' ? static_cast<KeyCode>(key - 'a' + 'A') : key;
}

}  // namespace

int16_t PickFromMenu(MenuRecord& menu) {
  // Items above 24 do not exist; the highlight stays within 0..24 whatever the record says.
  const int count = std::clamp<int>(menu.ItemCount, 0, MaxItems);

  PadItems(menu);
  UseMonoColors(menu);
  SetColors(menu.BackColor, menu.ForeColor);
  CountRows(menu);
  FitOnScreen(menu, WindowKind::Menu);
  PushScreen(static_cast<uint8_t>(menu.Left), static_cast<uint8_t>(menu.Top),
             static_cast<uint8_t>(menu.Left + menu.Width + 1),
             static_cast<uint8_t>(menu.Top + Menus.MenuRows));
  ClearWindow();
  HideCursor();
  GotoXY(1, 1);
  DrawTitle(menu, false);

  // A default of 0 is treated like one past the last item: the menu opens on item 1.
  if (menu.DefaultItem > count || menu.DefaultItem == 0) menu.DefaultItem = 1;
  Menus.PickCurrent = menu.DefaultItem;
  // An active form's current item overrides the default, but only when it lies in 1..count.
  if (Menus.FormActive && Menus.FormCurrent >= 1 && Menus.FormCurrent <= count) {
    Menus.PickCurrent = Menus.FormCurrent;
  }
  for (int i = 1; i <= count; ++i) {
    GotoXY(1, ItemRow(i));
    if (i == Menus.PickCurrent) {
      SetColors(menu.ForeColor, menu.BackColor);
    } else {
      SetColors(menu.BackColor, menu.ForeColor);
    }
    DrawItem(menu, i);
  }
  DrawHint(menu, false);
  GotoXY(1, ItemRow(Menus.PickCurrent));

  for (;;) {
    WaitMs(KeyLoopWaitMs);
    PickList.PickKey = UpperCase(ReadKeyOrMouse());
    const KeyCode key = PickList.PickKey;
    SetColors(menu.BackColor, menu.ForeColor);
    // The old row loses its highlight here, before PickCurrent can change.
    DrawItem(menu, Menus.PickCurrent);

    bool chosen = false;  // several items with one hot key: the last of them wins
    for (int i = 1; i <= count; ++i) {
      if (menu.HotKeys[i] != ' ' && static_cast<KeyCode>(menu.HotKeys[i]) == key) {
        Menus.PickCurrent = static_cast<int16_t>(i);
        chosen = true;
      }
    }
    // Both directions wrap: with 5 items, up from 1 gives 5 and down from 5 gives 1.
    if (key == KeyUp || key == KeyLeft || key == KeyShiftTab) {
      Menus.PickCurrent =
          static_cast<int16_t>(Menus.PickCurrent <= 1 ? count : Menus.PickCurrent - 1);
    } else if (key == KeyDown || key == KeyRight || key == KeyTab) {
      Menus.PickCurrent =
          static_cast<int16_t>(Menus.PickCurrent >= count ? 1 : Menus.PickCurrent + 1);
    }
    DrawCurrentHighlighted(menu);
    if (chosen || key == KeyEnter || key == ' ' || key == KeyEsc) break;
  }

  const int16_t result = PickList.PickKey == KeyEsc ? 0 : Menus.PickCurrent;
  // The pause has to come before PopScreen, which takes the menu off the screen; it follows Esc as
  // well.
  if (!Menus.FormActive) WaitMs(ChosenShownMs);
  SetColors(0, 7);
  PopScreen();
  ShowCursor();
  return result;
}

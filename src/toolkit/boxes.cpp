/*
 * Lays out a MenuRecord as a box of centred lines and draws it in the menu's colours. Both kinds
 * of box share the layout and drawing steps; they differ in how the screen is treated, since the
 * pop-up saves it on the screen stack and the other box draws straight onto it. The help screen is
 * a pop-up built on the spot, and it must hand the shared menu layout back to the form beneath it.
 */
#include "toolkit/boxes.h"

#include "shared/settings_record.h"
#include "toolkit/console.h"
#include "toolkit/cursor.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_stack.h"

const std::array<const char*, 7> EditHelpLines = {
    "<Enter>     accepts all values       ", "<Esc>       aborts                   ",
    "<F2>        back to original value   ", "<Ctrl-End>  delete to end            ",
    "<Ctrl-Home> delete to beginning      ", "<Insert>    toggles insert/overstrike",
    "<F1>        brings up help screen    ",
};

namespace {

// Rows are counted before the fit, and Right and Bottom are read after it, so the corners match
// the final position.
void PrepareBox(MenuRecord& menu) {
  ClearHotKeys(menu);
  CountRows(menu);
  FitOnScreen(menu, WindowKind::Box);
}

// Clears the box's window and draws the title, the centred lines and the hint.
void DrawBoxContents(MenuRecord& menu) {
  ClearWindow();
  HideCursor();
  GotoXY(1, 1);
  DrawTitle(menu, false);
  for (int i = 1; i <= menu.ItemCount && i <= MaxItems; ++i) {
    const int length = static_cast<int>(menu.Items[i].size());
    // The window is Width + 2 columns wide. With Width 20 and a 10-character line the column is
    // (22 - 10) / 2 + 1 = 7, which leaves six blanks on either side.
    GotoXY((menu.Width + 2 - length) / 2 + 1, i + Menus.TitleShift + 1);
    SetColors(menu.BackColor, menu.ForeColor);
    WriteText(menu.Items[i]);
  }
  DrawHint(menu, false);
}

int Right(const MenuRecord& menu) { return menu.Left + menu.Width + 1; }
int Bottom(const MenuRecord& menu) { return menu.Top + Menus.MenuRows; }

// Blue, but black on a blue menu; and never the colour of the text.
int16_t HelpBackColor() {
  int16_t back = Settings.MenuBackColor == 1 ? 0 : 1;
  // With text colour 1 on a menu that is not blue, back starts at 1, clashes and becomes 2.
  if (Settings.MenuForeColor == back)
    back = static_cast<int16_t>((Settings.MenuForeColor + 1) % 15);
  return back;
}

}  // namespace

void PopUpBox(MenuRecord& menu) {
  PrepareBox(menu);
  UseMonoColors(menu);
  SetColors(menu.BackColor, menu.ForeColor);
  PushScreen(static_cast<uint8_t>(menu.Left), static_cast<uint8_t>(menu.Top),
             static_cast<uint8_t>(Right(menu)), static_cast<uint8_t>(Bottom(menu)));
  DrawBoxContents(menu);
  WaitKeyOrClick();
  SetColors(0, 7);
  PopScreen();
  ShowCursor();
}

void DrawBox(MenuRecord& menu) {
  PrepareBox(menu);
  // Nothing is pushed on the screen stack here, so the caller's window has to be kept by hand.
  // Setting it again also moves the cursor to its top-left corner.
  const TextWindow window = Console.Window;
  UseMonoColors(menu);
  SetColors(menu.BackColor, menu.ForeColor);
  SetWindow(menu.Left, menu.Top, Right(menu), Bottom(menu));
  DrawBoxContents(menu);
  SetColors(0, 7);
  SetWindow(window.Left, window.Top, window.Right, window.Bottom);
  ShowCursor();
}

void EditHelp() {
  const int column = WhereX();
  const int row = WhereY();
  // The form still places its fields by these two shared values, and laying out the help box
  // changes them for its own rows.
  const uint8_t menuRows = Menus.MenuRows;
  const int16_t titleShift = Menus.TitleShift;
  const uint8_t attribute = Console.TextAttribute;

  MenuRecord help;
  help.Title = "Edit Menu Help";
  help.Hint = "Press any key or mouse button to continue . . .";
  help.ItemCount = static_cast<int16_t>(EditHelpLines.size());
  for (size_t i = 0; i < EditHelpLines.size(); ++i) help.Items[i + 1] = EditHelpLines[i];
  ClearHotKeys(help);
  help.ForeColor = Settings.MenuForeColor;
  help.BackColor = HelpBackColor();
  FitMenuWidth(help);
  CentreMenu(help);
  CentreVertically(help);
  PopUpBox(help);

  // The position is relative to the window, so it is right only once PopUpBox has closed and the
  // form's window is current again.
  GotoXY(column, row);
  Menus.TitleShift = titleShift;
  Menus.MenuRows = menuRows;
  Console.TextAttribute = attribute;
}

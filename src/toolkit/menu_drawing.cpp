// The drawing steps the display operations share: colours, item lines, title and hint.
#include <string>

#include "toolkit/console.h"
#include "toolkit/menu_record.h"

namespace {

// Column where a line of this length starts, centred in a window of the given width.
int CentredColumn(int windowWidth, int length) { return (windowWidth - length) / 2 + 1; }

int WindowWidth(const MenuRecord& menu, bool formMode) {
  return formMode ? menu.Width + menu.ValueWidth + 3 : menu.Width + 2;
}

}  // namespace

void SetColors(int back, int fore) {
  SetBackground(back);
  SetForeground(fore);
}

void UseMonoColors(MenuRecord& menu) {
  if (VideoMode() != 7) return;
  menu.BackColor = 7;
  menu.ForeColor = 0;
}

void DrawItem(const MenuRecord& menu, int item) {
  std::string line = " ";
  if (menu.HotKeys[item] != ' ') {
    line += menu.HotKeys[item];
    line += ". ";
  }
  line += menu.Items[item];
  line += ' ';
  WriteText(line);
}

void DrawTitle(const MenuRecord& menu, bool formMode) {
  if (menu.Title.empty()) {
    Menus.TitleShift = -1;
    return;
  }
  GotoXY(CentredColumn(WindowWidth(menu, formMode), static_cast<int>(menu.Title.size())), 1);
  WriteText(menu.Title);
  Menus.TitleShift = 1;
}

void DrawHint(const MenuRecord& menu, bool formMode) {
  if (menu.Hint.empty()) return;
  SetColors(menu.BackColor, menu.ForeColor);
  GotoXY(CentredColumn(WindowWidth(menu, formMode), static_cast<int>(menu.Hint.size())),
         Menus.MenuRows);
  WriteText(menu.Hint);
}

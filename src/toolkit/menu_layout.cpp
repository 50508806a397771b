// Layout of a menu, form or box window: widths, centring, row count and the fitting on the screen,
// and the toolkit variables through which the display operations share the current window's layout.
#include <algorithm>

#include "toolkit/menu_record.h"
#include "shared/module_state.h"

MenuState Menus;
static ModuleState MenusReset([] { Menus = {}; });

namespace {

int Length(const std::string& text) { return static_cast<int>(text.size()); }

// Columns taken by an item's hot-key prefix ("K. ").
int PrefixLength(const MenuRecord& menu, int item) { return menu.HotKeys[item] == ' ' ? 0 : 3; }

int16_t Narrow(int value) { return static_cast<int16_t>(value); }

int ItemsInUse(const MenuRecord& menu) { return std::clamp<int>(menu.ItemCount, 0, MaxItems); }

}  // namespace

void InitMenus() { Menus.FormActive = false; }

void FitMenuWidth(MenuRecord& menu) {
  int width = std::max(Length(menu.Title), Length(menu.Hint));
  for (int i = 1; i <= ItemsInUse(menu); ++i) {
    width = std::max(width, Length(menu.Items[i]) + PrefixLength(menu, i));
  }
  menu.Width = Narrow(width);
}

void FitFormWidths(MenuRecord& menu, const FormFields& fields) {
  int width = 1;
  int valueWidth = 1;
  for (int i = 1; i <= ItemsInUse(menu); ++i) {
    width = std::max(width, Length(menu.Items[i]));
    int shown = 0;  // kinds other than numeric and text have no display width
    if (fields.Kinds[i] == 0) {
      shown = fields.Decimals[i] == -1 ? 20 : fields.Decimals[i] + 22;
    } else if (fields.Kinds[i] == 1) {
      shown = fields.Decimals[i] & 0xFF;
    }
    valueWidth = std::max(valueWidth, shown);
  }
  // A title or hint wider than both columns widens the label column.
  for (const std::string* line : {&menu.Title, &menu.Hint}) {
    if (Length(*line) > width + valueWidth + 1) width = Length(*line) - valueWidth - 1;
  }
  menu.Width = Narrow(width);
  menu.ValueWidth = Narrow(valueWidth);
}

void CentreMenu(MenuRecord& menu) { menu.Left = Narrow(std::max((78 - menu.Width) / 2 + 1, 1)); }

void CentreForm(MenuRecord& menu) {
  menu.Left = Narrow(std::max((77 - menu.Width - menu.ValueWidth) / 2 + 1, 1));
}

void CountRows(const MenuRecord& menu) {
  int rows = menu.ItemCount;
  if (!menu.Title.empty()) rows += 2;
  if (!menu.Hint.empty()) rows += 2;
  Menus.MenuRows = static_cast<uint8_t>(rows);
}

void CentreVertically(MenuRecord& menu) {
  CountRows(menu);
  menu.Top = Narrow(Menus.MenuRows <= 23 ? (23 - Menus.MenuRows) / 2 + 1 : 1);
}

void ClearHotKeys(MenuRecord& menu) {
  for (int i = 1; i <= ItemsInUse(menu); ++i) menu.HotKeys[i] = ' ';
}

void SetFieldKinds(FormFields& fields, uint8_t kind) {
  for (int i = 1; i <= MaxItems; ++i) fields.Kinds[i] = kind;
}

void FitOnScreen(MenuRecord& menu, WindowKind kind) {
  const bool form = kind == WindowKind::Form;
  const int right =
      form ? menu.Left + menu.Width + menu.ValueWidth + 2 : menu.Left + menu.Width + 1;
  if (menu.Left >= 1 && menu.Top >= 1 && right <= 80 && menu.Top + Menus.MenuRows <= 25) return;

  if (menu.Left < 1) menu.Left = 1;
  if (menu.Top < 1) menu.Top = 1;
  // A menu keeps two columns of its own at the right edge; a form or box at column 79 stays there.
  if (menu.Left > (kind == WindowKind::Menu ? 78 : 79)) menu.Left = 78;
  if (menu.Top > 24) menu.Top = 24;
  if (form) {
    if (menu.Left + menu.Width + 1 > 78) menu.Width = Narrow(77 - menu.Left);
    if (menu.Left + menu.Width + menu.ValueWidth + 2 > 80) {
      menu.ValueWidth = Narrow(78 - menu.Width - menu.Left);
    }
  } else if (menu.Left + menu.Width + 1 > 80) {
    menu.Width = Narrow(79 - menu.Left);
  }
  if (menu.Top + Menus.MenuRows > 25) Menus.MenuRows = static_cast<uint8_t>(25 - menu.Top);
}

void PadItems(MenuRecord& menu) {
  for (int i = 1; i <= ItemsInUse(menu); ++i) {
    const int target = std::clamp(menu.Width - PrefixLength(menu, i), 0, 80);
    menu.Items[i].resize(static_cast<size_t>(target), ' ');
  }
}

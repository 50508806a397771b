/*
 * Runs a data-entry form: item labels on the left, editable number or text values on the right.
 * Each pass of the loop redraws the form, edits the current field and lets the key that ended the
 * edit choose the next field or the end. The edits go straight into the caller's FormFields, so a
 * copy taken at the start is what lets Esc undo them. Drawing and editing share the current window
 * and colours, so the order of those calls matters.
 */
#include "toolkit/form.h"

#include <array>
#include <string>

#include "toolkit/console.h"
#include "toolkit/cursor.h"
#include "toolkit/keyboard.h"
#include "toolkit/numeric_fields.h"
#include "toolkit/screen_stack.h"

namespace {

constexpr int MaxTextLength = 80;
constexpr uint32_t ClosingWaitMs = 100;  // reverted values of an Esc stay visible meanwhile

struct FormRectangle {
  int Left, Top, Right, Bottom;
};

// With Left 10, Width 20 and ValueWidth 8 the right edge is column 40. The value column then runs
// from 32 to 40, one column more than ValueWidth, so a full-width value does not wrap onto the
// next row.
FormRectangle FormWindow(const MenuRecord& menu) {
  return {menu.Left, menu.Top, menu.Left + menu.Width + menu.ValueWidth + 2,
          menu.Top + Menus.MenuRows};
}

// The value column: from screen column Left + Width + 2 to the form's right edge.
void SetValueWindow(const MenuRecord& menu) {
  const FormRectangle form = FormWindow(menu);
  SetWindow(menu.Left + menu.Width + 2, form.Top, form.Right, form.Bottom);
}

// Rows count from the window's top, which the form and the value column share, so one row number
// fits both.
int FieldRow(int field) { return field + Menus.TitleShift + 1; }

void WriteValue(const FormFields& fields, int field) {
  if (fields.Kinds[field] == 0) {
    WriteNumber(fields.Values[field], fields.Decimals[field]);
  } else {
    WriteText(fields.Texts[field]);
  }
}

// Blanks the field's value area in the current colours and leaves the cursor at its start.
void ClearValueArea(const MenuRecord& menu, int field) {
  GotoXY(1, FieldRow(field));
  // A negative ValueWidth counts as zero; cast to size_t it would ask for an enormous string.
  WriteText(std::string(static_cast<size_t>(menu.ValueWidth > 0 ? menu.ValueWidth : 0), ' '));
  GotoXY(1, FieldRow(field));
}

void DrawForm(const MenuRecord& menu, const FormFields& fields) {
  const FormRectangle form = FormWindow(menu);
  SetWindow(form.Left, form.Top, form.Right, form.Bottom);
  ClearWindow();
  DrawTitle(menu, true);
  for (int i = 1; i <= menu.ItemCount; ++i) {
    GotoXY(1, FieldRow(i));
    SetColors(menu.BackColor, menu.ForeColor);
    DrawItem(menu, i);
  }
  DrawHint(menu, true);
  // The value window stays set on return; ClearValueArea and the editing that follows rely on
  // column 1 being the start of the values.
  SetValueWindow(menu);
  for (int i = 1; i <= menu.ItemCount; ++i) {
    GotoXY(1, FieldRow(i));
    WriteValue(fields, i);
  }
}

void EditField(FormFields& fields, int field) {
  if (fields.Kinds[field] == 0) {
    fields.Values[field] = EditNumber(fields.Values[field], fields.Decimals[field], Menus.FormHelp);
  } else {
    // For a text field Decimals holds the width of the edit, of which the low byte is used.
    const auto width = static_cast<uint8_t>(fields.Decimals[field] & 0xFF);
    fields.Texts[field] =
        EditText(fields.Texts[field], width, fields.Refused[field], Menus.FormHelp)
            .substr(0, MaxTextLength);
  }
}

}  // namespace

void RunForm(MenuRecord& menu, FormFields& fields) {
  Menus.FormHelp = fields.HelpProc;
  // Taken before the first edit, so Esc brings back the values of every field, not just the
  // current one.
  const std::array<Real, MaxItems + 1> openingValues = fields.Values;
  const std::array<std::string, MaxItems + 1> openingTexts = fields.Texts;
  ClearHotKeys(menu);
  PadItems(menu);
  Menus.FormActive = true;
  if (menu.DefaultItem > menu.ItemCount) menu.DefaultItem = 1;
  Menus.FormCurrent = menu.DefaultItem;
  UseMonoColors(menu);
  SetColors(menu.BackColor, menu.ForeColor);
  CountRows(menu);
  FitOnScreen(menu, WindowKind::Form);
  const FormRectangle form = FormWindow(menu);
  PushScreen(static_cast<uint8_t>(form.Left), static_cast<uint8_t>(form.Top),
             static_cast<uint8_t>(form.Right), static_cast<uint8_t>(form.Bottom));

  for (bool done = false; !done;) {
    HideCursor();
    DrawForm(menu, fields);
    ShowCursor();
    // Swapped colours mark the field being edited. They are swapped back after the edit, because
    // the next DrawForm clears the window in the current colours.
    SetColors(menu.ForeColor, menu.BackColor);
    ClearValueArea(menu, Menus.FormCurrent);
    EditField(fields, Menus.FormCurrent);
    SetColors(menu.BackColor, menu.ForeColor);

    // The edited value is already stored, so moving on or pressing Enter keeps it. Movement wraps:
    // with five items, down from 5 goes to 1 and up from 1 goes to 5.
    switch (Keyboard.LastKey) {
      case KeyDown:
      case KeyTab:
        if (++Menus.FormCurrent > menu.ItemCount) Menus.FormCurrent = 1;
        break;
      case KeyUp:
      case KeyShiftTab:
        if (--Menus.FormCurrent < 1) Menus.FormCurrent = menu.ItemCount;
        break;
      case KeyEnter:
        done = true;
        break;
      case KeyEsc:
        fields.Values = openingValues;
        fields.Texts = openingTexts;
        // The window is still the value column, so the restored values can be rewritten without
        // drawing the labels again.
        for (int i = 1; i <= menu.ItemCount; ++i) {
          ClearValueArea(menu, i);
          WriteValue(fields, i);
        }
        done = true;
        break;
      default:
        break;  // the same field is edited again
    }
  }

  Menus.FormActive = false;
  WaitMs(ClosingWaitMs);
  SetColors(0, 7);
  PopScreen();
}

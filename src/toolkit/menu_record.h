#pragma once
// The record that describes every window of the toolkit (pick-list menu, form, box), a form's field
// values, the layout rules they share and the toolkit variables through which the drawing steps
// pass the current window's layout to one another. Items, hot keys and fields are numbered 1..24;
// entry 0 is unused.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "toolkit/real.h"

constexpr int MaxItems = 24;

using HelpProcedure = void (*)();
using CharSet = std::bitset<256>;

struct MenuRecord {
  std::string Title;                            // up to 80 characters; empty: no title rows
  std::string Hint;                             // up to 80 characters; empty: no hint rows
  std::array<std::string, MaxItems + 1> Items;  // up to 80 characters each
  std::array<char, MaxItems + 1> HotKeys{};     // a space: none
  int16_t Left = 0;
  int16_t Top = 0;
  int16_t Width = 0;
  int16_t ValueWidth = 0;
  int16_t ItemCount = 0;
  uint8_t DefaultItem = 0;
  int16_t BackColor = 0;
  int16_t ForeColor = 0;
};

struct FormFields {
  std::array<Real, MaxItems + 1> Values{};
  std::array<std::string, MaxItems + 1> Texts;
  std::array<int16_t, MaxItems + 1> Decimals{};
  std::array<CharSet, MaxItems + 1> Refused;
  std::array<uint8_t, MaxItems + 1> Kinds{};  // 0 numeric, 1 text
  HelpProcedure HelpProc = nullptr;
};

enum class WindowKind : uint8_t { Menu, Form, Box };

struct MenuState {
  uint8_t MenuRows = 0;
  int16_t TitleShift = 0;
  int16_t PickCurrent = 0;
  int16_t FormCurrent = 0;
  bool FormActive = false;
  HelpProcedure FormHelp = nullptr;
};
extern MenuState Menus;

void InitMenus();

// Layout, called between filling in a record and displaying it.
void FitMenuWidth(MenuRecord& menu);
void FitFormWidths(MenuRecord& menu, const FormFields& fields);
void CentreMenu(MenuRecord& menu);
void CentreForm(MenuRecord& menu);
void CentreVertically(MenuRecord& menu);
void ClearHotKeys(MenuRecord& menu);
void SetFieldKinds(FormFields& fields, uint8_t kind);

// Drawing steps of the display operations.
void CountRows(const MenuRecord& menu);
void FitOnScreen(MenuRecord& menu, WindowKind kind);
void PadItems(MenuRecord& menu);
void DrawItem(const MenuRecord& menu, int item);
void DrawTitle(const MenuRecord& menu, bool formMode);
void DrawHint(const MenuRecord& menu, bool formMode);
void SetColors(int back, int fore);
void UseMonoColors(MenuRecord& menu);

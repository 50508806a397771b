#pragma once
// Boxes of text lines, each centred on its own row: PopUpBox waits over the saved screen for a key
// or a button and puts the screen back; DrawBox stays on the screen. EditHelp shows the field
// editor's keys in a pop-up box.
#include <array>

#include "toolkit/menu_record.h"

// The help box's lines, each exactly 37 characters.
extern const std::array<const char*, 7> EditHelpLines;

// Returns after a key or a mouse button; LastKey holds what WaitKeyOrClick stored.
void PopUpBox(MenuRecord& menu);
// Draws the box and returns at once; the window, the cursor shape and the screen stack are left as
// they were.
void DrawBox(MenuRecord& menu);
// The form's help procedure: the help box over the form, then everything back as it was.
void EditHelp();

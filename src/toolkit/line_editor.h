#pragma once
// The line editor: one line of text edited in place where the cursor stands, in overstrike mode
// (the mode on entry) or insert mode, each with its own cursor shape.
//
// Keys: Backspace, Del, Ctrl-Home (delete to the start), Ctrl-End (delete to the end), Home, End,
// Left, Right, Ins, F1 (the help procedure), F2 (back to the text as it was on entry). Enter, Tab,
// Esc, Up, Down and Shift-Tab end the editing and are left in Keyboard.LastKey; Esc keeps the
// edits, the caller decides what it means. The mouse ends it like Up, Down, Enter or Esc.
#include <cstdint>
#include <string>

#include "toolkit/menu_record.h"

// text: edited in place, whatever key ended the editing. width: the most characters typing can make
// the text hold (a longer starting text is shown and edited whole). refused: characters that may
// not be typed; BEL, LF and SUB are always refused. help: called on F1; it must leave the screen,
// the cursor and the text colours as it found them.
//
// On return the whole text has just been written again from the field's start, the cursor stands
// right after it and the cursor shape is the one found on entry. The field must fit on its row.
void EditLine(std::string& text, uint8_t width, CharSet refused, HelpProcedure help);

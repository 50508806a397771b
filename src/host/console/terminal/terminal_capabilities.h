#pragma once
// What the terminal can do, read from the locale and from its terminfo entry: whether it can place
// the cursor at all, its colours, mouse reports and cursor shapes, and what puts it back.
#include <string>

#include "host/console/terminal/render.h"

namespace host {

// Whether the terminal type given by TERM can place the cursor at a given cell, read from its entry
// before anything is sent to the terminal. False, with the reason, when it cannot.
bool CanAddressCursor(std::string& error);

// Glyphs need a UTF-8 character type; a terminal started without one (LANG unset) still gets them.
// Only the character type: the program's numbers are written the PC's way whatever the locale.
void UseUtf8Locale();

struct TerminalCapabilities {
  ColorDepth Colors = ColorDepth::None;  // none also where NO_COLOR is set and not empty
  bool MouseReports = false;             // kmous: the entry says it reports the mouse
  std::string ShapeSet;                  // Ss: sets the cursor style by number
  std::string ShapeReset;                // Se, or Ss with style 0 where there is no Se
  std::string Restore;                   // cnorm, sgr0, rmcup: cursor, attributes and screen back
};

// Once ncurses runs on the terminal (it starts the colours).
TerminalCapabilities ReadCapabilities();

}  // namespace host

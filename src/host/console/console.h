#pragma once
// The console: what the user sees and types on. What it offers the wiring above it:
#include "host/console/panel/panel.h"                // rows below the PC's screen
#include "host/console/piano/keyboard_piano.h"       // the computer keyboard as a piano (F12)
#include "host/console/piano/note_echo.h"            // what the pianos play, on the synthesizer
#include "host/console/piano/piano.h"                // the on-screen piano and its status line
#include "host/console/terminal/key_decoder.h"       // terminal bytes into keys and clicks
#include "host/console/terminal/mouse_router.h"      // clicks to the PC's mouse or the panel
#include "host/console/terminal/screen_layout.h"     // which PC rows a terminal's size shows
#include "host/console/terminal/terminal.h"          // the ncursesw screen and raw input
#include "host/console/terminal/terminal_restore.h"  // the terminal put back, from a crash too
#include "host/console/terminal/terminfo_keys.h"     // the terminal's own key sequences
#include "host/console/text/utf8_locale.h"            // whether the terminal takes UTF-8

#pragma once
// Keyboard and mouse input as key codes.
#include <cstdint>

#include "toolkit/key_codes.h"

struct KeyboardState {
  KeyCode LastKey = 0;       // how the user left a field, form or box; 27: backed out
  uint8_t LastScanCode = 0;  // scan code of the last key ReadKeyCode read
  bool AltTyped = false;     // that key came with scan code 0 (Alt and the keypad digits)
  int16_t MotionCount = 0;   // vertical mouse motion counted by ReadKeyOrMouse
};
extern KeyboardState Keyboard;

bool KeyAvailable();
KeyCode ReadKeyCode();
KeyCode ReadKeyOrMouse();
void WaitKeyOrClick();
bool EscPressed();
void FlushKeyboard();

#include "toolkit/keyboard.h"

#include <cstdlib>

#include "pc/services/bios_keyboard.h"
#include "pc/services/time_slice.h"
#include "shared/module_state.h"
#include "toolkit/mouse.h"

KeyboardState Keyboard;
static ModuleState KeyboardStateReset([] { Keyboard = {}; });

namespace {

constexpr int MotionThreshold = 4;  // readings with motion that make one KeyUp or KeyDown
constexpr uint16_t ReleaseWaitHundredths = 100;

constexpr uint8_t LeftButton = 1;
constexpr uint8_t RightButton = 2;
constexpr uint8_t MiddleButton = 4;

}  // namespace

bool KeyAvailable() { return pc::BiosKeyWaiting(); }

KeyCode ReadKeyCode() {
  const pc::KeyPair key = pc::BiosReadKey();
  Keyboard.LastScanCode = key.ScanCode;
  Keyboard.AltTyped = key.ScanCode == 0;
  if (key.Character != 0) return key.Character;
  return TranslateScanCode(key.ScanCode);
}

KeyCode ReadKeyOrMouse() {
  bool key = false;
  bool button = false;
  Keyboard.MotionCount = 0;
  for (;;) {
    // Each reading counts by its direction only, whatever the distance.
    switch (MouseMotion()) {
      case MouseDirection::Up:
        ++Keyboard.MotionCount;
        break;
      case MouseDirection::Down:
        --Keyboard.MotionCount;
        break;
      case MouseDirection::None:
        break;
    }
    key = KeyAvailable();
    button = MouseButtonDown();
    if (key) {  // a waiting key wins over the mouse
      button = false;
      Keyboard.MotionCount = 0;
    }
    if (button) Keyboard.MotionCount = 0;
    if (key || button || std::abs(Keyboard.MotionCount) >= MotionThreshold) break;
    pc::ReleaseTimeSlice();
  }

  KeyCode result = 0;
  if (Keyboard.MotionCount == MotionThreshold) result = KeyUp;
  if (Keyboard.MotionCount == -MotionThreshold) result = KeyDown;
  Keyboard.MotionCount = 0;

  if (button) {
    // The buttons are read afresh: left alone gives Enter; right or middle, also with left, Esc.
    if (!MouseButtonUp(LeftButton) && MouseButtonUp(RightButton)) {
      result = KeyEnter;
      WaitMouseRelease(ReleaseWaitHundredths);
    }
    if (!MouseButtonUp(MiddleButton) || !MouseButtonUp(RightButton)) {
      result = KeyEsc;
      WaitMouseRelease(ReleaseWaitHundredths);
    }
  }
  if (key) {
    result = ReadKeyCode();
    FlushKeyboard();  // keys typed ahead, auto-repeats among them, are dropped
  }
  return result;
}

// Leaves the untranslated key in LastKey: the character code, or an extended key's scan code.
void WaitKeyOrClick() {
  while (!pc::BiosKeyWaiting() && !MouseButtonDown()) pc::ReleaseTimeSlice();
  if (MouseButtonDown()) {
    if (!MouseButtonUp(RightButton) || !MouseButtonUp(MiddleButton)) Keyboard.LastKey = KeyEsc;
    WaitMouseRelease(ReleaseWaitHundredths);
    return;
  }
  const pc::KeyPair key = pc::BiosReadKey();
  Keyboard.LastKey = key.Character != 0 ? key.Character : key.ScanCode;
}

// A waiting key other than Esc is consumed all the same.
bool EscPressed() {
  if (!KeyAvailable()) return false;
  return ReadKeyCode() == KeyEsc;
}

void FlushKeyboard() { pc::DosFlushKeyboard(); }

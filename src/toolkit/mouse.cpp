#include "toolkit/mouse.h"

#include "pc/services/dos_time.h"
#include "pc/services/mouse.h"
#include "pc/services/time_slice.h"
#include "shared/module_state.h"

MouseState Mouse;
static ModuleState MouseStateReset([] { Mouse = {}; });

namespace {

constexpr uint8_t AllButtons = 7;
constexpr uint32_t HundredthsPerDay = 8'640'000;

uint32_t HundredthsOfDay() {
  const pc::TimeOfDay time = pc::GetTimeOfDay();
  return ((time.Hours * 60u + time.Minutes) * 60u + time.Seconds) * 100u + time.Hundredths;
}

}  // namespace

void ResetMouse() { Mouse.MousePresent = pc::MouseDriverReset(); }

// Without a mouse no button is held and nothing moves; the driver is left alone.
bool MouseButtonUp(uint8_t mask) {
  if (!Mouse.MousePresent) return true;
  return (pc::MouseDriverButtons() & mask) == 0;
}

bool MouseButtonDown() {
  if (!Mouse.MousePresent) return false;
  return (pc::MouseDriverButtons() & AllButtons) != 0;
}

MouseDirection MouseMotion() {
  if (!Mouse.MousePresent) return MouseDirection::None;
  const int16_t motion = pc::MouseDriverMotion();  // positive downwards; the driver clears it
  if (motion > 0) return MouseDirection::Down;
  if (motion < 0) return MouseDirection::Up;
  return MouseDirection::None;
}

// The time-out counts across midnight, when the time of day starts again from 0.
void WaitMouseRelease(uint16_t hundredths) {
  if (!Mouse.MousePresent) return;
  const uint32_t start = HundredthsOfDay();
  while (MouseButtonDown()) {
    const uint32_t passed = (HundredthsOfDay() + HundredthsPerDay - start) % HundredthsPerDay;
    if (passed >= hundredths) return;
    pc::ReleaseTimeSlice();
  }
}

void InitMouse() {
  ResetMouse();
  Mouse.SavedExitProc = pc::GetExitProc();
  pc::SetExitProc(MouseExitHandler);
}

// Puts the handler installed before InitMouse back at the head, so the rest of the chain still
// runs.
void MouseExitHandler() {
  pc::SetExitProc(Mouse.SavedExitProc);
  ResetMouse();
}

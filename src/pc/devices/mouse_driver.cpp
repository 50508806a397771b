/*
 * Gathers vertical motion from the host until the program takes it, each access under one lock.
 * The installed flag masks what the program reads, not what the host stores.
 */
#include "pc/devices/mouse_driver.h"

#include <algorithm>

namespace pc {

bool MouseDriver::Reset() {
  std::lock_guard guard(Lock);
  ++Resets;
  MotionY = 0;
  return Installed;
}

uint16_t MouseDriver::Buttons() const {
  std::lock_guard guard(Lock);
  return Installed ? ButtonBits : 0;
}

int16_t MouseDriver::TakeMotion() {
  std::lock_guard guard(Lock);
  // Motion beyond 16 bits is lost, not carried over: a pending 40000 is returned as 32767, and the
  // counter still goes to 0.
  const int32_t motion = std::clamp<int32_t>(MotionY, -32768, 32767);
  MotionY = 0;
  return Installed ? static_cast<int16_t>(motion) : 0;
}

void MouseDriver::SetButtons(uint16_t bits) {
  std::lock_guard guard(Lock);
  ButtonBits = bits & 7;
}

void MouseDriver::AddMotion(int dy) {
  std::lock_guard guard(Lock);
  MotionY = std::clamp<int32_t>(MotionY + dy, -1'000'000, 1'000'000);
}

int32_t MouseDriver::PendingMotion() const {
  std::lock_guard guard(Lock);
  return MotionY;
}

int MouseDriver::ResetCount() const {
  std::lock_guard guard(Lock);
  return Resets;
}

}  // namespace pc

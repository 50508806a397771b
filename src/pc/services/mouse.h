#pragma once
// The mouse driver (int 33h).
#include <cstdint>

namespace pc {

// Function 00h: resets the driver; true when a driver answered.
bool MouseDriverReset();
// Function 03h: button bits (1 left, 2 right, 4 middle).
uint16_t MouseDriverButtons();
// Function 0Bh: vertical motion since the previous call, positive downwards; the counter is
// cleared.
int16_t MouseDriverMotion();

}  // namespace pc

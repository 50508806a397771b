#pragma once
// The pick-list menu: the items of a MenuRecord as a vertical list over the saved screen, a
// highlight moved by the cursor keys or the mouse, hot keys that choose at once.
#include <cstdint>

#include "toolkit/key_codes.h"
#include "toolkit/menu_record.h"

struct PickListState {
  KeyCode PickKey = 0;  // the last key the menu read, a..z turned into A..Z
};
extern PickListState PickList;

// The number of the item chosen (1..ItemCount), or 0 when the user left with Esc. The caller has
// filled in the record and set or computed Width, Left and Top; the screen comes back as it was.
int16_t PickFromMenu(MenuRecord& menu);

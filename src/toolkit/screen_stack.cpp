/*
 * Saves and restores text memory together with the window that was current, newest first. Each
 * PushScreen needs one PopScreen, in reverse order; pushes made on a full stack are only counted,
 * so that their pops can be matched too.
 */
#include "toolkit/screen_stack.h"

#include <cstring>

#include "pc/services/bios_video.h"
#include "toolkit/console.h"
#include "shared/module_state.h"

ScreenStackState ScreenStack;
static ModuleState ScreenStackReset([] { ScreenStack = {}; });

namespace {

constexpr int CornerBytes = 4;

uint8_t* ScreenMemory() {
  // Start-up sets slot 0; a window opened before that takes the memory the mode implies.
  if (ScreenStack.ScreenMemory == nullptr) InitScreenStack();
  return ScreenStack.ScreenMemory;
}

}  // namespace

void InitScreenStack() {
  ScreenStack.ScreenMemory = pc::VideoMemory(
      VideoMode() == pc::MonoTextMode ? pc::MonoTextSegment : pc::ColorTextSegment);
}

void PushScreen(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  if (ScreenStack.ScreenTop == MaxSavedScreens) {
    if (ScreenStack.PushesBeyondTop < UINT8_MAX) ++ScreenStack.PushesBeyondTop;
  } else {
    auto block = std::make_unique<SavedScreen>();
    std::memcpy(block->data() + CornerBytes, ScreenMemory(), pc::TextBytes);
    // The corners count from 1 in Console.Window and from 0 in the block: columns 1 to 80 are
    // stored as 0 and 79.
    const TextWindow& window = Console.Window;
    (*block)[0] = static_cast<uint8_t>(window.Left - 1);
    (*block)[1] = static_cast<uint8_t>(window.Top - 1);
    (*block)[2] = static_cast<uint8_t>(window.Right - 1);
    (*block)[3] = static_cast<uint8_t>(window.Bottom - 1);
    ScreenStack.Saved[++ScreenStack.ScreenTop] = std::move(block);
  }
  SetWindow(left, top, right, bottom);
}

void PopScreen() {
  // Uncounted screens are the newest, so their pops come first; otherwise slot 10 would be
  // restored too early.
  if (ScreenStack.PushesBeyondTop > 0) {
    --ScreenStack.PushesBeyondTop;
    return;
  }
  if (ScreenStack.ScreenTop == 0) return;
  // Moving the block out empties the slot, and the memory is freed on return.
  std::unique_ptr<SavedScreen> block = std::move(ScreenStack.Saved[ScreenStack.ScreenTop]);
  std::memcpy(ScreenMemory(), block->data() + CornerBytes, pc::TextBytes);
  SetWindow((*block)[0] + 1, (*block)[1] + 1, (*block)[2] + 1, (*block)[3] + 1);
  --ScreenStack.ScreenTop;
}

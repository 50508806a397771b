#pragma once
// A stack of saved text screens under the windows that must vanish again. PushScreen copies the
// whole 80 x 25 text memory and the current window's corners into a heap block and opens the new
// window; PopScreen copies the newest block back and restores the window it was opened from.
#include <array>
#include <cstdint>
#include <memory>

constexpr int MaxSavedScreens = 10;
constexpr int SavedScreenBytes = 4004;

// Bytes 0..3: left, top, right and bottom of the saved window, each minus 1; bytes 4..4003: the
// first 4000 bytes of text memory (character, attribute, row by row).
using SavedScreen = std::array<uint8_t, SavedScreenBytes>;

struct ScreenStackState {
  uint8_t* ScreenMemory = nullptr;  // slot 0: the text screen's memory
  std::array<std::unique_ptr<SavedScreen>, MaxSavedScreens + 1> Saved;  // slots 1..10; 0 unused
  uint8_t ScreenTop = 0;  // screens saved, the newest in slot ScreenTop
  // Pushes made while all ten slots were taken. Each saved nothing, so its pop restores nothing.
  uint8_t PushesBeyondTop = 0;
};
extern ScreenStackState ScreenStack;

// Slot 0 by the video mode: segment 0xB000 in mode 7, 0xB800 otherwise.
void InitScreenStack();
// Saves the screen and the window, then makes columns left..Right, rows top..bottom the window (a
// rectangle that does not lie on the screen leaves the window as it is). Beyond ten saved screens
// the window is still opened but nothing is saved.
void PushScreen(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
// Puts the newest saved screen and its window back. The pop of a push that saved nothing, and a pop
// with nothing saved, change nothing.
void PopScreen();

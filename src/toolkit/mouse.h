#pragma once
// The mouse, through the mouse driver: buttons (1 left, 2 right, 4 middle) and vertical motion.
#include <cstdint>

#include "pc/services/exit_chain.h"

enum class MouseDirection : uint8_t { Up, Down, None };

struct MouseState {
  bool MousePresent = false;
  pc::ExitProc SavedExitProc = nullptr;
};
extern MouseState Mouse;

void ResetMouse();
bool MouseButtonUp(uint8_t mask);
bool MouseButtonDown();
MouseDirection MouseMotion();
void WaitMouseRelease(uint16_t hundredths);
void InitMouse();
void MouseExitHandler();

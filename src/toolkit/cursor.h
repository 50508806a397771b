#pragma once
// The hardware text cursor: absolute, 1-based positions on the active page, and its shape.
#include <cstdint>

struct CursorModuleState {
  uint8_t SavedCursorShape[2] = {0, 0};  // start line, end line remembered by HideCursor
};
extern CursorModuleState Cursor;

uint8_t CursorColumn();
uint8_t CursorRow();
void MoveCursor(uint8_t column, uint8_t row);
uint8_t ScreenColumns();
void CursorBack(uint8_t count);
void GetCursorShape(uint8_t& startLine, uint8_t& endLine);
void SetCursorShape(uint8_t startLine, uint8_t endLine);
void HideCursor();
void ShowCursor();

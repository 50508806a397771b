#pragma once
// BIOS video service (int 10h) and the text memory of the video adapter.
#include <cstdint>

namespace pc {

constexpr uint8_t ColorTextMode = 3;
constexpr uint8_t MonoTextMode = 7;
constexpr uint16_t ColorTextSegment = 0xB800;
constexpr uint16_t MonoTextSegment = 0xB000;
constexpr int TextColumns = 80;
constexpr int TextRows = 25;
constexpr int TextBytes = TextColumns * TextRows * 2;

struct CursorState {
  uint8_t Column = 0;  // 0-based
  uint8_t Row = 0;     // 0-based
  uint8_t StartLine = 0;
  uint8_t EndLine = 0;
};

// Function 0Fh.
uint8_t GetVideoMode();
uint8_t GetScreenColumns();
uint8_t GetActivePage();
// Function 03h for a page.
CursorState GetCursor(uint8_t page);
// Function 02h.
void SetCursorPosition(uint8_t page, uint8_t column, uint8_t row);
// Function 01h. A start line with bit 5 set hides the cursor.
void SetCursorType(uint8_t startLine, uint8_t endLine);
// Function 00h: sets a text mode (a monochrome adapter stays in mode 7) and clears the screen.
void SetVideoMode(uint8_t mode);
// The text memory at a segment (0xB800 colour, 0xB000 monochrome; both exist, the mode picks the
// one shown); nullptr for any other segment. At least TextBytes long.
uint8_t* VideoMemory(uint16_t segment);

}  // namespace pc

/*
 * Keeps the text screen as plain memory, with a cursor position for each page and one shape for
 * all. The adapter type settles the mode, and the mode settles which memory Shown gives.
 */
#include "pc/devices/video.h"

namespace pc {

Video::Video(bool monochromeAdapter) : MonoAdapter(monochromeAdapter) {
  SetMode(monochromeAdapter ? MonoTextMode : ColorTextMode);
}

void Video::SetMode(uint8_t /*mode*/) {
  // Each adapter has one 80 x 25 text mode; asking for another gives that one, cleared.
  CurrentMode = MonoAdapter ? MonoTextMode : ColorTextMode;
  // Must follow the choice of mode, since Shown goes by CurrentMode; the other memory is left as
  // it was.
  uint8_t* memory = Shown();
  // Each cell is a character byte and an attribute byte; 0x07 is light grey on black.
  for (int i = 0; i < TextBytes; i += 2) {
    memory[i] = ' ';
    memory[i + 1] = 0x07;
  }
  Columns.fill(0);
  Rows.fill(0);
  StartLine = MonoAdapter ? 11 : 6;
  EndLine = MonoAdapter ? 12 : 7;
}

CursorState Video::Cursor(uint8_t page) const {
  // Pages is a power of two, so the mask wraps any page into range: page 9 uses entry 1.
  page &= Pages - 1;
  return CursorState{Columns[page], Rows[page], StartLine, EndLine};
}

void Video::SetPosition(uint8_t page, uint8_t column, uint8_t row) {
  page &= Pages - 1;
  Columns[page] = column;
  Rows[page] = row;
}

void Video::SetShape(uint8_t startLine, uint8_t endLine) {
  StartLine = startLine;
  EndLine = endLine;
}

uint8_t* Video::Memory(uint16_t segment) {
  if (segment == ColorTextSegment) return ColorMemory.data();
  if (segment == MonoTextSegment) return MonoMemory.data();
  // Any other segment has no text memory here, so callers must check for null.
  return nullptr;
}

const uint8_t* Video::Shown() const {
  return Monochrome() ? MonoMemory.data() : ColorMemory.data();
}

uint8_t* Video::Shown() { return Monochrome() ? MonoMemory.data() : ColorMemory.data(); }

}  // namespace pc

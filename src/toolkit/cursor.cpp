#include "toolkit/cursor.h"

#include "pc/services/bios_video.h"
#include "shared/module_state.h"

CursorModuleState Cursor;
static ModuleState CursorStateReset([] { Cursor = {}; });

namespace {

constexpr uint8_t HiddenStartLine = 32;  // bit 5 of the start line hides the cursor
constexpr uint8_t HiddenEndLine = 0;

pc::CursorState ActivePageCursor() { return pc::GetCursor(pc::GetActivePage()); }

}  // namespace

uint8_t CursorColumn() { return static_cast<uint8_t>(ActivePageCursor().Column + 1); }
uint8_t CursorRow() { return static_cast<uint8_t>(ActivePageCursor().Row + 1); }

void MoveCursor(uint8_t column, uint8_t row) {
  pc::SetCursorPosition(pc::GetActivePage(), static_cast<uint8_t>(column - 1),
                        static_cast<uint8_t>(row - 1));
}

uint8_t ScreenColumns() { return pc::GetScreenColumns(); }

// Walks back over text the screen wrapped onto the following rows. Going back past the top-left
// corner stops there: a position above the screen would put the next output outside the text
// memory.
void CursorBack(uint8_t count) {
  int column = CursorColumn() - count;
  int row = CursorRow();
  const int columns = ScreenColumns();
  while (column < 1) {
    column += columns;
    --row;
  }
  if (row < 1) {
    column = 1;
    row = 1;
  }
  MoveCursor(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

void GetCursorShape(uint8_t& startLine, uint8_t& endLine) {
  const pc::CursorState cursor = ActivePageCursor();
  startLine = cursor.StartLine;
  endLine = cursor.EndLine;
}

void SetCursorShape(uint8_t startLine, uint8_t endLine) { pc::SetCursorType(startLine, endLine); }

// One slot: hiding twice remembers the hidden shape, so the cursor stays hidden after ShowCursor.
void HideCursor() {
  GetCursorShape(Cursor.SavedCursorShape[0], Cursor.SavedCursorShape[1]);
  SetCursorShape(HiddenStartLine, HiddenEndLine);
}

void ShowCursor() { SetCursorShape(Cursor.SavedCursorShape[0], Cursor.SavedCursorShape[1]); }

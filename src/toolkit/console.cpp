#include "toolkit/console.h"

#include <algorithm>
#include <string>

#include "pc/services/bios_keyboard.h"
#include "pc/services/bios_video.h"
#include "pc/services/dos_time.h"
#include "shared/module_state.h"

ConsoleState Console;
static ModuleState ConsoleReset([] { Console = {}; });

namespace {

uint8_t* Cells() { return pc::VideoMemory(ScreenSegment()); }

// The cursor in absolute 0-based coordinates.
void CursorTo(int column0, int row0) {
  pc::SetCursorPosition(pc::GetActivePage(), static_cast<uint8_t>(column0),
                        static_cast<uint8_t>(row0));
}

void FillRow(uint8_t* cells, int row0, int left0, int right0) {
  for (int c = left0; c <= right0; ++c) {
    cells[(row0 * pc::TextColumns + c) * 2] = ' ';
    cells[(row0 * pc::TextColumns + c) * 2 + 1] = Console.TextAttribute;
  }
}

// Scrolls the window up one row and clears its last row.
void ScrollUp(uint8_t* cells) {
  const TextWindow& w = Console.Window;
  for (int row0 = w.Top - 1; row0 < w.Bottom - 1; ++row0) {
    for (int c = w.Left - 1; c <= w.Right - 1; ++c) {
      const int to = (row0 * pc::TextColumns + c) * 2;
      const int from = ((row0 + 1) * pc::TextColumns + c) * 2;
      cells[to] = cells[from];
      cells[to + 1] = cells[from + 1];
    }
  }
  FillRow(cells, w.Bottom - 1, w.Left - 1, w.Right - 1);
}

void Beep() {
  pc::SpeakerTone(800);
  pc::DelayMs(100);
  pc::SpeakerOff();
}

// A run of output: the cursor and the text memory are looked up once before it and the cursor is
// set once after it, so that a text costs a few pc services, not a few for each character. Only
// the program's own output moves the cursor meanwhile; a bell, which waits, sets it first.
struct OutputRun {
  uint8_t* Cells = nullptr;
  int X = 0;
  int Y = 0;
  bool Moved = false;  // the cursor is to be set to (X, Y)
};

OutputRun StartRun() {
  const pc::CursorState cursor = pc::GetCursor(pc::GetActivePage());
  return OutputRun{Cells(), cursor.Column, cursor.Row, false};
}

void Put(OutputRun& run, uint8_t character) {
  const TextWindow& w = Console.Window;
  int x = run.X;
  int y = run.Y;
  // A cursor moved off the screen is taken back to the window's nearest cell, so that no character
  // lands outside the text memory of the screen.
  if (x >= pc::TextColumns || y >= pc::TextRows) {
    x = std::min(x, w.Right - 1);
    y = std::min(y, w.Bottom - 1);
  }
  switch (character) {
    case 13:
      x = w.Left - 1;
      break;
    case 10:
      ++y;
      break;
    case 8:
      if (x > w.Left - 1) --x;
      break;
    case 7:
      if (run.Moved) CursorTo(run.X, run.Y);
      Beep();
      run = StartRun();
      return;
    default: {
      run.Cells[(y * pc::TextColumns + x) * 2] = character;
      run.Cells[(y * pc::TextColumns + x) * 2 + 1] = Console.TextAttribute;
      if (++x > w.Right - 1) {
        x = w.Left - 1;
        ++y;
      }
    }
  }
  if (y > w.Bottom - 1) {
    ScrollUp(run.Cells);
    y = w.Bottom - 1;
  }
  run.X = x;
  run.Y = y;
  run.Moved = true;
}

}  // namespace

void InitConsole() {
  const uint8_t* cells = pc::VideoMemory(ScreenSegment());
  const pc::CursorState cursor = pc::GetCursor(pc::GetActivePage());
  uint8_t attribute = cells[(cursor.Row * pc::TextColumns + cursor.Column) * 2 + 1];
  if (attribute == 0) attribute = 0x07;
  Console.NormalAttribute = attribute;
  Console.TextAttribute = attribute;
  Console.Window = TextWindow{};
}

void SetTextMode() {
  pc::SetVideoMode(pc::ColorTextMode);
  Console.Window = TextWindow{};
  Console.TextAttribute = Console.NormalAttribute;
  ClearWindow();
}

uint8_t VideoMode() { return pc::GetVideoMode(); }

uint16_t ScreenSegment() {
  return pc::GetVideoMode() == pc::MonoTextMode ? pc::MonoTextSegment : pc::ColorTextSegment;
}

void SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > pc::TextColumns || bottom > pc::TextRows) return;
  if (left > right || top > bottom) return;
  Console.Window = TextWindow{static_cast<uint8_t>(left), static_cast<uint8_t>(top),
                              static_cast<uint8_t>(right), static_cast<uint8_t>(bottom)};
  GotoXY(1, 1);
}

void ClearWindow() {
  uint8_t* cells = Cells();
  const TextWindow& w = Console.Window;
  for (int row0 = w.Top - 1; row0 <= w.Bottom - 1; ++row0)
    FillRow(cells, row0, w.Left - 1, w.Right - 1);
  GotoXY(1, 1);
}

void GotoXY(int column, int row) {
  const TextWindow& w = Console.Window;
  const int x = w.Left - 1 + column - 1;
  const int y = w.Top - 1 + row - 1;
  if (column < 1 || row < 1 || x > w.Right - 1 || y > w.Bottom - 1) return;
  CursorTo(x, y);
}

int WhereX() { return pc::GetCursor(pc::GetActivePage()).Column - Console.Window.Left + 2; }
int WhereY() { return pc::GetCursor(pc::GetActivePage()).Row - Console.Window.Top + 2; }

void WriteChar(uint8_t character) {
  WriteText(std::string_view(reinterpret_cast<const char*>(&character), 1));
}

void WriteText(std::string_view text) {
  if (text.empty()) return;
  OutputRun run = StartRun();
  for (char c : text) Put(run, static_cast<uint8_t>(c));
  if (run.Moved) CursorTo(run.X, run.Y);
}

void WriteLine(std::string_view text) {
  WriteText(text);
  EndLine();
}

void WriteInteger(long value) { WriteText(std::to_string(value)); }

void EndLine() { WriteText("\r\n"); }

void SetBackground(int color) {
  Console.TextAttribute = static_cast<uint8_t>((Console.TextAttribute & 0x8F) | ((color & 7) << 4));
}

void SetForeground(int color) {
  uint8_t attribute = Console.TextAttribute & 0x70;
  if (color >= 16) attribute |= 0x80;
  Console.TextAttribute = static_cast<uint8_t>(attribute | (color & 0x0F));
}

void WaitMs(uint32_t milliseconds) { pc::DelayMs(milliseconds); }
void Sound(uint32_t hz) { pc::SpeakerTone(hz); }
void NoSound() { pc::SpeakerOff(); }

bool KeyPressed() { return Console.PendingScanCode != 0 || pc::BiosKeyWaiting(); }

uint8_t ReadKey() {
  if (Console.PendingScanCode != 0) {
    const uint8_t scan = Console.PendingScanCode;
    Console.PendingScanCode = 0;
    return scan;
  }
  const pc::KeyPair key = pc::BiosReadKey();
  if (key.Character == 0) Console.PendingScanCode = key.ScanCode;
  return key.Character;
}

void ReadLine() {
  std::string line;
  for (;;) {
    const uint8_t c = ReadKey();
    if (c == 0) {
      ReadKey();  // an extended key has no place in a line
    } else if (c == 13) {
      EndLine();
      return;
    } else if (c == 8) {
      if (!line.empty()) {
        line.pop_back();
        WriteText("\b \b");
      }
    } else if (c >= 32 && line.size() < 255) {
      line += static_cast<char>(c);
      WriteChar(c);
    }
  }
}

#pragma once
// The text screen and console services: output into a window of the 80 x 25 screen in the current
// attribute, colours, the text mode, millisecond waits, the speaker and the keyboard.
#include <cstdint>
#include <string_view>

struct TextWindow {
  uint8_t Left = 1;  // screen corners, 1-based
  uint8_t Top = 1;
  uint8_t Right = 80;
  uint8_t Bottom = 25;
};

struct ConsoleState {
  TextWindow Window;
  uint8_t TextAttribute = 0x07;
  uint8_t NormalAttribute = 0x07;  // the attribute found at start
  uint8_t PendingScanCode = 0;     // ReadKey's second byte of an extended key
};
extern ConsoleState Console;

// Reads the video mode and takes the attribute under the cursor as the normal attribute.
void InitConsole();
// 80 x 25 colour text mode (a monochrome adapter keeps mode 7): cleared, whole window, normal
// colours.
void SetTextMode();
uint8_t VideoMode();
uint16_t ScreenSegment();  // of the current mode's text memory
// Ignored when the rectangle is empty or leaves the screen.
void SetWindow(int left, int top, int right, int bottom);
void ClearWindow();
// Within the window, 1-based; ignored outside it.
void GotoXY(int column, int row);
int WhereX();
int WhereY();
void WriteChar(uint8_t character);
void WriteText(std::string_view text);
void WriteLine(std::string_view text);  // the text, then EndLine
void WriteInteger(long value);          // decimal, as many digits as it needs
void EndLine();
void SetBackground(int color);
void SetForeground(int color);
void WaitMs(uint32_t milliseconds);
void Sound(uint32_t hz);
void NoSound();
bool KeyPressed();
// A character code; for an extended key 0, and the scan code at the next call.
uint8_t ReadKey();
// Reads a line from the keyboard up to Enter, echoing it; what was typed is dropped.
void ReadLine();

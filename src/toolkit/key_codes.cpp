#include "toolkit/key_codes.h"

namespace {

// Alt-letters arrive with the scan code of the letter's key; the codes run alphabetically.
// Keys of the three letter rows, with the scan code of each row's first key.
struct LetterRow {
  uint8_t FirstScanCode;
  const char* Letters;
};
constexpr LetterRow LetterRows[] = {{16, "QWERTYUIOP"}, {30, "ASDFGHJKL"}, {44, "ZXCVBNM"}};

KeyCode AltLetter(uint8_t scanCode) {
  for (const LetterRow& row : LetterRows) {
    for (int i = 0; row.Letters[i] != '\0'; ++i) {
      if (row.FirstScanCode + i == scanCode)
        return static_cast<KeyCode>(KeyAltA + (row.Letters[i] - 'A'));
    }
  }
  return 0;
}

}  // namespace

// Scan codes with no row here (0, Ctrl-2's 3, Ctrl-PrtSc's 114, the keypad's grey keys, F11 and
// F12, and the rest) translate to 0, which every caller treats as a key it does not know.
KeyCode TranslateScanCode(uint8_t scanCode) {
  switch (scanCode) {
    case 71: return KeyHome;
    case 72: return KeyUp;
    case 73: return KeyPgUp;
    case 75: return KeyLeft;
    case 77: return KeyRight;
    case 79: return KeyEnd;
    case 80: return KeyDown;
    case 81: return KeyPgDn;
    case 82: return KeyIns;
    case 83: return KeyDel;
    case 15: return KeyShiftTab;
    // Ctrl-PgUp takes the code that Ctrl-PrtSc (114) would have had.
    case 132: return KeyCtrlPgUp;
    default: break;
  }
  if (scanCode >= 59 && scanCode <= 68) return static_cast<KeyCode>(scanCode + 79);  // F1 .. F10
  // Shift-, Ctrl-, Alt-F1 .. F10; then Ctrl-arrows and the like, Alt-digits, Alt-minus, Alt-equals.
  if ((scanCode >= 84 && scanCode <= 113) || (scanCode >= 115 && scanCode <= 131)) {
    return static_cast<KeyCode>(scanCode + 64);
  }
  return AltLetter(scanCode);
}

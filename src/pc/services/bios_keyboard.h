#pragma once
// BIOS keyboard service (int 16h) and the DOS type-ahead flush.
#include <cstdint>

namespace pc {

struct KeyPair {
  uint8_t Character = 0;
  uint8_t ScanCode = 0;
  bool operator==(const KeyPair&) const = default;
};

// Function 01h: a key waits (it is not removed).
bool BiosKeyWaiting();
// Function 00h: waits for a key and removes it.
KeyPair BiosReadKey();
// DOS function 0Ch with AL = 0: empties the type-ahead buffer.
void DosFlushKeyboard();

}  // namespace pc

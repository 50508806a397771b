#pragma once
// What a US PC keyboard delivers through the BIOS read-key service: (character, scan code) pairs.
#include <cstdint>
#include <optional>

#include "pc/services/bios_keyboard.h"

namespace host {

// The keys of the extended pad and the function keys, by their unshifted scan code.
enum class PcKey : uint8_t {
  Home = 71,
  Up = 72,
  PgUp = 73,
  Left = 75,
  Right = 77,
  End = 79,
  Down = 80,
  PgDn = 81,
  Ins = 82,
  Del = 83,
  F1 = 59,  // .. F10 = 68
};

// Modifier bits as terminals report them (the xterm parameter minus one).
constexpr unsigned ModShift = 1;
constexpr unsigned ModAlt = 2;
constexpr unsigned ModCtrl = 4;
constexpr unsigned ModMeta = 8;  // taken as Alt

// A byte typed on the terminal: printable ASCII with its scan code, the control codes as their
// Ctrl-letter (or Enter, Tab, Backspace, Esc), DEL as Backspace. None for bytes of 128 and above.
// Byte 0 is what terminals send for Ctrl-Space (and Ctrl-2, Ctrl-@): a space, as a PC types for
// Ctrl-Space. Byte 3 is Ctrl-C, which the terminal host takes as Ctrl-Break before asking here.
std::optional<pc::KeyPair> KeyOfByte(uint8_t byte);

// Alt held with a printable ASCII key: letters, digits, minus and equals; none for the rest, which
// the read-key service does not deliver.
std::optional<pc::KeyPair> AltKeyOf(char character);

// An extended key or function key (n = 1..10 for F1..F10) with modifiers. The BIOS looks at Alt
// first, then Ctrl, then Shift; combinations it has no code for give none.
std::optional<pc::KeyPair> ExtendedKey(PcKey key, unsigned modifiers = 0);
std::optional<pc::KeyPair> FunctionKey(int n, unsigned modifiers = 0);

constexpr pc::KeyPair KeyEnterPair{13, 0x1C};
constexpr pc::KeyPair KeyEscPair{27, 0x01};
constexpr pc::KeyPair KeyShiftTabPair{0, 15};
constexpr pc::KeyPair KeySpacePair{' ', 0x39};
// F12 as an enhanced keyboard reports it. The PC's read-key service never delivers it, so the
// terminal host keeps it for itself (the keyboard piano's switch).
constexpr pc::KeyPair KeyF12Pair{0, 0x86};
// F11 likewise (the key's cadence, in a key).
constexpr pc::KeyPair KeyF11Pair{0, 0x85};

}  // namespace host

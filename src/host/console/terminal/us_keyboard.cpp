/*
 * Turns typed bytes and decoded keys into the character and scan code pairs a PC keyboard gives.
 * Characters go through the layout table in Rows, by way of ScanCodeOf; extended and function keys
 * are computed from their numbers and modifiers. The functions keep no state, and a key without a
 * code gives nullopt.
 */
#include "host/console/terminal/us_keyboard.h"

#include <string_view>

namespace host {
namespace {

// Scan codes of the US layout, by row of the keyboard.
struct KeyRow {
  // A key has the same index in both strings, and its scan code is FirstScanCode plus that index:
  // 'e' and 'E' are at 2 in the row from 0x10, so both give 0x12.
  std::string_view Plain;
  std::string_view Shifted;
  uint8_t FirstScanCode;
};

// The backslash opens the last row because its code, 0x2B, comes just before that of z, 0x2C.
constexpr KeyRow Rows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};

uint8_t ScanCodeOf(char c) {
  if (c == ' ') return 0x39;
  for (const KeyRow& row : Rows) {
    for (std::string_view set : {row.Plain, row.Shifted}) {
      const size_t at = set.find(c);
      if (at != std::string_view::npos) return static_cast<uint8_t>(row.FirstScanCode + at);
    }
  }
  return 0;
}

uint8_t LetterScanCode(int index) { return ScanCodeOf(static_cast<char>('a' + index)); }

}  // namespace

std::optional<pc::KeyPair> KeyOfByte(uint8_t byte) {
  // These cases come before the Ctrl-letter range below, which overlaps them: byte 8 would
  // otherwise become Ctrl-H with scan code 0x23 instead of Backspace with 0x0E.
  switch (byte) {
    case 0: return KeySpacePair;  // Ctrl-Space
    case 8:
    case 127: return pc::KeyPair{8, 0x0E};
    case 9: return pc::KeyPair{9, 0x0F};
    case 13: return KeyEnterPair;
    case 27: return KeyEscPair;
    case 28: return pc::KeyPair{28, 0x2B};  // Ctrl-backslash
    case 29: return pc::KeyPair{29, 0x1B};  // Ctrl-]
    case 30: return pc::KeyPair{30, 0x07};  // Ctrl-6
    case 31: return pc::KeyPair{31, 0x0C};  // Ctrl-minus
    default: break;
  }
  // Byte 3 gives index 2, the letter c, and so the pair (3, 0x2E).
  if (byte >= 1 && byte <= 26) return pc::KeyPair{byte, LetterScanCode(byte - 1)};
  if (byte >= 0x20 && byte < 0x7F) {
    return pc::KeyPair{byte, ScanCodeOf(static_cast<char>(byte))};
  }
  return std::nullopt;
}

std::optional<pc::KeyPair> AltKeyOf(char c) {
  if (c >= 'a' && c <= 'z') return pc::KeyPair{0, LetterScanCode(c - 'a')};
  if (c >= 'A' && c <= 'Z') return pc::KeyPair{0, LetterScanCode(c - 'A')};
  // The digits follow the key order, with 0 after 9: '1' gives 120, '9' gives 128 and '0' 129.
  if (c >= '1' && c <= '9') return pc::KeyPair{0, static_cast<uint8_t>(120 + (c - '1'))};
  if (c == '0') return pc::KeyPair{0, 129};
  if (c == '-') return pc::KeyPair{0, 130};
  if (c == '=') return pc::KeyPair{0, 131};
  return std::nullopt;
}

std::optional<pc::KeyPair> ExtendedKey(PcKey key, unsigned modifiers) {
  if (modifiers & (ModAlt | ModMeta)) return std::nullopt;
  const auto scan = static_cast<uint8_t>(key);
  // Without Ctrl the enum's value is itself the scan code.
  if (!(modifiers & ModCtrl)) return pc::KeyPair{0, scan};  // Shift changes nothing here
  switch (key) {
    case PcKey::Home: return pc::KeyPair{0, 119};
    case PcKey::End: return pc::KeyPair{0, 117};
    case PcKey::PgUp: return pc::KeyPair{0, 132};
    case PcKey::PgDn: return pc::KeyPair{0, 118};
    case PcKey::Left: return pc::KeyPair{0, 115};
    case PcKey::Right: return pc::KeyPair{0, 116};
    default: return std::nullopt;  // Ctrl with Up, Down, Ins, Del: enhanced-keyboard codes only
  }
}

std::optional<pc::KeyPair> FunctionKey(int n, unsigned modifiers) {
  if (n < 1 || n > 10) return std::nullopt;
  // F3 has offset 2: 61 alone, 86 with Shift, 96 with Ctrl, 106 with Alt. The order of the tests
  // decides when several modifiers are held.
  const auto offset = static_cast<uint8_t>(n - 1);
  if (modifiers & (ModAlt | ModMeta)) return pc::KeyPair{0, static_cast<uint8_t>(104 + offset)};
  if (modifiers & ModCtrl) return pc::KeyPair{0, static_cast<uint8_t>(94 + offset)};
  if (modifiers & ModShift) return pc::KeyPair{0, static_cast<uint8_t>(84 + offset)};
  return pc::KeyPair{0, static_cast<uint8_t>(59 + offset)};
}

}  // namespace host

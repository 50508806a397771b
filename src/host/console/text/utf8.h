#pragma once
// UTF-8, decoded one way for the whole host: the keys typed on the terminal, the status line's
// texts, the widths of the lines printed after "Bye". A malformed sequence is decoded as one
// U+FFFD, as a terminal shows it: a byte that starts no character (a continuation byte on its own,
// C0, C1, F5..FF), or a lead byte with the continuation bytes after it that could still have made
// a character, up to the first that cannot (Unicode's maximal subpart). So an overlong form, a
// surrogate and a code point beyond U+10FFFF are malformed from their first byte that shows it (E0
// 80, ED A0, F4 90), and decoding goes on at the next byte, which may start a character.
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

constexpr char32_t ReplacementCharacter = U'\uFFFD';

struct Utf8Step {
  char32_t Character = ReplacementCharacter;  // U+FFFD where Malformed
  size_t Length = 0;                          // the bytes taken: 1..4
  bool Malformed = false;
  // The bytes end within a character that more bytes could complete: Malformed, and Length takes
  // them all, unless more come.
  bool CutShort = false;
  bool operator==(const Utf8Step&) const = default;
};

// The character at the front of bytes, which are not empty.
Utf8Step DecodeUtf8(std::string_view bytes);
// Every character of the text, each malformed sequence as U+FFFD.
std::u32string Utf8Characters(std::string_view text);

}  // namespace host

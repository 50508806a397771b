#pragma once
// How many columns text takes on a terminal, by the rules terminals draw with (those of wcwidth in
// a UTF-8 locale), whatever the program's locale: two for the East Asian wide and fullwidth
// characters (CJK, Hangul syllables, most emoji), none for combining marks, format characters and
// control characters, one for everything else, U+FFFD among them.
#include <cstddef>
#include <string_view>

namespace host {

int CharacterWidth(char32_t character);
// The columns of UTF-8 text: its characters' widths, a malformed sequence one column (U+FFFD).
size_t TextWidth(std::string_view text);

}  // namespace host

// The columns text takes on a terminal, as terminals draw it: wide East Asian characters and emoji
// two, combining marks, format and control characters none, a malformed sequence one (U+FFFD).
#include "host/console/text/text_width.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace host {
namespace {

// The soft hyphen and the Arabic number sign are format characters by category, yet take a column,
// so a rule by category alone would fail here. Hangul medial vowels and finals take none because
// they join the syllable block of a leading consonant, which already takes two.
TEST(CharacterWidth, ByKindOfCharacter) {
  const struct {
    const char* What;
    char32_t Character;
    int Width;
  } cases[] = {
      {"a letter", U'a', 1},
      {"a space", U' ', 1},
      {"a Latin-1 letter", U'\u00E9', 1},
      {"the no-break space", U'\u00A0', 1},
      {"the soft hyphen", U'\u00AD', 1},
      {"a box-drawing line", U'\u2502', 1},
      {"an arrow", U'\u2192', 1},
      {"the replacement character", U'\uFFFD', 1},
      {"a Greek letter", U'\u03A9', 1},
      {"a Hebrew letter", U'\u05D0', 1},
      {"an Arabic number sign, which prepends", U'\u0600', 1},
      {"NUL", U'\0', 0},
      {"a tab", U'\t', 0},
      {"Esc", U'\x1B', 0},
      {"DEL", U'\x7F', 0},
      {"a C1 control", U'\u0085', 0},
      {"a combining acute accent", U'\u0301', 0},
      {"a Hebrew point", U'\u05B4', 0},
      {"a Devanagari sign", U'\u0902', 0},
      {"an enclosing circle", U'\u20DD', 0},
      {"the zero width space", U'\u200B', 0},
      {"the zero width joiner", U'\u200D', 0},
      {"a variation selector", U'\uFE0F', 0},
      {"the byte order mark", U'\uFEFF', 0},
      {"a Hangul medial vowel", U'\u1161', 0},
      {"a Hangul final of the extended block", U'\uD7CB', 0},
      {"a language tag", U'\U000E0001', 0},
      {"a Hangul leading consonant", U'\u1100', 2},
      {"a CJK ideograph", U'\u4E2D', 2},
      {"the ideographic space", U'\u3000', 2},
      {"a Hiragana letter", U'\u3042', 2},
      {"a Hangul syllable", U'\uAC00', 2},
      {"the last Hangul syllable", U'\uD7A3', 2},
      {"a fullwidth letter", U'\uFF21', 2},
      {"a halfwidth Katakana letter", U'\uFF71', 1},
      {"a Yijing hexagram", U'\u4DC0', 2},
      {"a grinning face", U'\U0001F600', 2},
      {"a musical note emoji", U'\U0001F3B5', 2},
      {"an ideograph of plane 2", U'\U00020000', 2},
      {"the last of plane 3", U'\U0003FFFD', 2},
      {"a private use character", U'\uE000', 1},
      {"the last code point", U'\U0010FFFF', 1},
  };
  for (const auto& c : cases) {
    // The cast makes the message show the code point as a number in hex, the form in which it is
    // looked up.
    EXPECT_EQ(CharacterWidth(c.Character), c.Width)
        << c.What << " (U+" << std::hex << static_cast<uint32_t>(c.Character) << ")";
  }
}

// A text's width is the sum over its decoded characters, so malformed input counts by the number
// of replacement characters it gives. E2 82 before a letter is one sequence cut short, 1 + 1 = 2
// columns, while the surrogate ED A0 80 is three malformed bytes and takes 3.
TEST(TextWidth, ColumnsOfUtf8Text) {
  const struct {
    const char* What;
    // Some literals in the table are split in two because a hex escape takes in every hex digit
    // that follows: "\xFF" directly before a "b" would be read as one longer escape.
    std::string Text;
    size_t Width;
  } cases[] = {
      {"nothing", "", 0},
      {"ASCII", "see ~/x.log", 11},
      {"two-byte letters", "\xC3\xA9t\xC3\xA9", 3},
      {"a decomposed letter", "e\xCC\x81", 1},
      {"CJK", "\xE4\xB8\xAD\xE6\x96\x87", 4},
      {"an emoji and a letter",
       "\xF0\x9F\x98\x80"
       "a",
       3},
      {"a malformed byte",
       "a\xFF"
       "b",
       3},
      {"a sequence cut short",
       "\xE2\x82"
       "A",
       2},
      {"an overlong form", "\xC0\xAF", 2},
      {"a surrogate", "\xED\xA0\x80", 3},
      {"a control character", "a\tb", 2},
  };
  // Controls add nothing to the sum, so "a\tb" is 2 columns wide: a tab is not expanded to a tab
  // stop.
  for (const auto& c : cases) EXPECT_EQ(TextWidth(c.Text), c.Width) << c.What;
}

}  // namespace
}  // namespace host

// UTF-8 decoded one way: well-formed characters of each length, and each malformed sequence (its
// maximal subpart) as one U+FFFD, decoding going on at the next byte that may start a character.
#include "host/console/text/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace host {
namespace {

std::string Printable(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    out += hex;
  }
  return out;
}

constexpr char32_t Bad = ReplacementCharacter;

TEST(Utf8Characters, WellFormedAndMalformedText) {
  const struct {
    const char* What;
    std::string Bytes;
    std::u32string Characters;
  } cases[] = {
      {"nothing", "", U""},
      {"ASCII", "abc", U"abc"},
      {"two bytes", "\xC3\xA9", U"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"the first of two bytes", "\xC2\x80", U"\u0080"},
      {"the first of three bytes", "\xE0\xA0\x80", U"\u0800"},
      {"the first of four bytes", "\xF0\x90\x80\x80", U"\U00010000"},
      {"the last before the surrogates", "\xED\x9F\xBF", U"\uD7FF"},
      {"the first after them", "\xEE\x80\x80", U"\uE000"},
      {"the last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"overlong slash in two", "\xC0\xAF", {Bad, Bad}},
      {"overlong in two, the highest", "\xC1\xBF", {Bad, Bad}},
      {"overlong in three", "\xE0\x80\xAF", {Bad, Bad, Bad}},
      {"overlong in three, the highest", "\xE0\x9F\xBF", {Bad, Bad, Bad}},
      {"overlong in four", "\xF0\x8F\xBF\xBF", {Bad, Bad, Bad, Bad}},
      {"the first surrogate", "\xED\xA0\x80", {Bad, Bad, Bad}},
      {"the last surrogate", "\xED\xBF\xBF", {Bad, Bad, Bad}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {Bad, Bad, Bad, Bad}},
      {"a lead beyond U+10FFFF", "\xF5\x80\x80\x80", {Bad, Bad, Bad, Bad}},
      {"the highest four-byte lead", "\xF7\xBF\xBF\xBF", {Bad, Bad, Bad, Bad}},
      {"a five-byte form", "\xF8\x88\x80\x80\x80", {Bad, Bad, Bad, Bad, Bad}},
      {"FE and FF", "\xFE\xFF", {Bad, Bad}},
      {"a stray continuation byte", "\x80", {Bad}},
      {"continuation bytes between letters",
       "a\x80\xBF"
       "b",
       {U'a', Bad, Bad, U'b'}},
      {"two bytes cut short at the end", "\xC3", {Bad}},
      {"three bytes cut short at the end", "\xE2\x82", {Bad}},
      {"four bytes cut short at the end", "\xF0\x9F\x98", {Bad}},
      {"cut short by a letter",
       "\xE2\x82"
       "A",
       {Bad, U'A'}},
      {"cut short by a lead byte", "\xF0\x9F\x98\xC3\xA9", {Bad, U'\u00E9'}},
      {"a lead byte twice", "\xC3\xC3\xA9", {Bad, U'\u00E9'}},
      {"in a word", "caf\xC3\xA9 \xFF!", {U'c', U'a', U'f', U'\u00E9', U' ', Bad, U'!'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8Characters(c.Bytes), c.Characters) << c.What << ": " << Printable(c.Bytes);
  }
}

// What the terminal's key decoder asks of a step: the bytes it takes, and whether more bytes could
// still make a character of them (worth waiting for) or they are already known to be malformed.
TEST(DecodeUtf8, OneStepTellsWhatMoreBytesCouldComplete) {
  const struct {
    std::string Bytes;
    Utf8Step Step;
  } cases[] = {
      {"A", {U'A', 1, false, false}},
      {"\xC3\xA9x", {U'\u00E9', 2, false, false}},
      {"\xF0\x9F\x98\x80", {U'\U0001F600', 4, false, false}},
      {"\xC3", {Bad, 1, true, true}},
      {"\xE2\x95", {Bad, 2, true, true}},
      {"\xF0\x9F\x98", {Bad, 3, true, true}},
      {"\xE2\x95(", {Bad, 2, true, false}},
      {"\xE0\x80", {Bad, 1, true, false}},  // overlong already at its second byte
      {"\xED\xA0", {Bad, 1, true, false}},  // a surrogate
      {"\xF4\x90", {Bad, 1, true, false}},  // beyond U+10FFFF
      {"\xBF", {Bad, 1, true, false}},
      {"\xC1", {Bad, 1, true, false}},
      {"\xF5", {Bad, 1, true, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.Bytes), c.Step) << Printable(c.Bytes);
}

}  // namespace
}  // namespace host

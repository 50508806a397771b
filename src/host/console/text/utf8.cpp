#include "host/console/text/utf8.h"

#include <cstdint>

namespace host {
namespace {

struct Lead {
  size_t Length;   // the bytes of the character; 0: the byte starts none
  uint8_t Second;  // the range of the byte after the lead, which rules out overlong forms,
  uint8_t Last;    // surrogates and code points beyond U+10FFFF
};

// The well-formed sequences, by their first byte.
Lead LeadOf(uint8_t lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead < 0xC2) return {0, 0, 0};  // a continuation byte, or an overlong two-byte form
  if (lead < 0xE0) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead < 0xF0) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead < 0xF4) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

Utf8Step DecodeUtf8(std::string_view bytes) {
  const uint8_t first = static_cast<uint8_t>(bytes[0]);
  const Lead lead = LeadOf(first);
  if (lead.Length == 0) return {ReplacementCharacter, 1, true, false};
  constexpr uint8_t payload[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t character = first & payload[lead.Length];
  for (size_t k = 1; k < lead.Length; ++k) {
    if (k == bytes.size()) return {ReplacementCharacter, k, true, true};
    const uint8_t next = static_cast<uint8_t>(bytes[k]);
    const uint8_t low = k == 1 ? lead.Second : 0x80;
    const uint8_t high = k == 1 ? lead.Last : 0xBF;
    if (next < low || next > high) return {ReplacementCharacter, k, true, false};
    character = (character << 6) | (next & 0x3F);
  }
  return {character, lead.Length, false, false};
}

std::u32string Utf8Characters(std::string_view text) {
  std::u32string characters;
  characters.reserve(text.size());
  while (!text.empty()) {
    const Utf8Step step = DecodeUtf8(text);
    characters.push_back(step.Character);
    text.remove_prefix(step.Length);
  }
  return characters;
}

}  // namespace host

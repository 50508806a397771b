#include "host/console/terminal/key_decoder.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "host/console/terminal/cp437.h"
#include "host/console/terminal/us_keyboard.h"
#include "host/console/text/utf8.h"

namespace host {
namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint8_t CtrlC = 0x03;
constexpr uint8_t CtrlZ = 0x1A;

uint8_t ByteAt(std::string_view bytes, size_t i) { return static_cast<uint8_t>(bytes[i]); }
bool IsParameter(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

void PushKey(std::vector<TerminalEvent>& events, pc::KeyPair key) {
  if (key == KeyF11Pair || key == KeyF12Pair) {
    events.push_back(
        {key == KeyF11Pair ? TerminalEvent::Kind::F11 : TerminalEvent::Kind::F12, {}, {}});
    return;
  }
  events.push_back({TerminalEvent::Kind::Key, key, {}});
}

// A mouse report from its button code and 1-based cell. The vertical wheel gives one notch a report
// (never a release); the horizontal wheel and extra buttons give none.
std::optional<MouseReport> MouseOf(int code, int column1, int row1, bool sgrRelease) {
  if (code < 0 || (code & 128) || column1 < 1 || row1 < 1) return std::nullopt;
  MouseReport report;
  report.Column = column1 - 1;
  report.Row = row1 - 1;
  if (code & 64) {
    if ((code & 32) || (code & 3) > 1 || sgrRelease) return std::nullopt;
    report.Type = (code & 1) ? MouseReport::Action::WheelDown : MouseReport::Action::WheelUp;
    return report;
  }
  report.Button = static_cast<uint8_t>(code & 3);
  if (code & 32) {
    report.Type = MouseReport::Action::Motion;
  } else if (sgrRelease || report.Button == MouseReport::NoButton) {
    report.Type = MouseReport::Action::Release;  // X10 says only that the buttons went up
  } else {
    report.Type = MouseReport::Action::Press;
  }
  return report;
}

void PushMouse(std::vector<TerminalEvent>& events, std::optional<MouseReport> report) {
  if (report) events.push_back({TerminalEvent::Kind::Mouse, {}, *report});
}

// "b;x;y" of an SGR report; false unless it is exactly three numbers.
bool ParseSgr(std::string_view text, int (&numbers)[3]) {
  for (int i = 0; i < 3; ++i) {
    const size_t end = i < 2 ? text.find(';') : text.size();
    if (end == std::string_view::npos || end == 0) return false;
    const std::string_view field = text.substr(0, end);
    const auto [ptr, error] =
        std::from_chars(field.data(), field.data() + field.size(), numbers[i]);
    if (error != std::errc{} || ptr != field.data() + field.size()) return false;
    text.remove_prefix(i < 2 ? end + 1 : end);
  }
  return text.empty();
}

}  // namespace

std::optional<uint64_t> EscDelayMicros(const char* value) {
  if (!value || !*value) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long milliseconds = std::strtol(value, &end, 0);
  if (errno != 0 || end == value || *end != '\0' || milliseconds < 0 || milliseconds > INT_MAX) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(milliseconds) * 1000;
}

KeyDecoder::KeyDecoder(KeySequences sequences, uint64_t escTimeoutMicros)
    : Sequences(std::move(sequences)), EscTimeoutMicros(escTimeoutMicros) {}

void KeyDecoder::Feed(std::string_view bytes, uint64_t nowMicros,
                      std::vector<TerminalEvent>& events) {
  Expire(nowMicros, events);
  const bool continuing = !Pending.empty();
  Pending.append(bytes);
  const size_t consumed = [&] {
    const size_t before = Pending.size();
    Drain(false, events);
    return before - Pending.size();
  }();
  // The time-out runs from the arrival of the first byte of what still waits.
  if (!continuing || consumed > 0) PendingSince = nowMicros;
}

void KeyDecoder::Expire(uint64_t nowMicros, std::vector<TerminalEvent>& events) {
  if (!Pending.empty() && nowMicros >= PendingSince + EscTimeoutMicros) Drain(true, events);
}

std::optional<uint64_t> KeyDecoder::Deadline() const {
  if (Pending.empty()) return std::nullopt;
  return PendingSince + EscTimeoutMicros;
}

void KeyDecoder::Drain(bool final, std::vector<TerminalEvent>& events) {
  const std::string_view all = Pending;
  size_t at = 0;
  while (at < all.size()) {
    const size_t used = DecodeOne(all.substr(at), final, events);
    if (used == 0) break;
    at += used;
  }
  Pending.erase(0, at);
}

size_t KeyDecoder::DecodeOne(std::string_view bytes, bool final,
                             std::vector<TerminalEvent>& events) const {
  const uint8_t first = ByteAt(bytes, 0);
  if (first == Esc) return DecodeEscape(bytes, final, events);
  if (first == CtrlC) {
    events.push_back({TerminalEvent::Kind::Break, {}, {}});
    return 1;
  }
  if (first == CtrlZ) {
    events.push_back({TerminalEvent::Kind::Suspend, {}, {}});
    return 1;
  }
  if (first >= 0x80) return DecodeCharacter(bytes, final, events);
  if (auto key = KeyOfByte(first)) PushKey(events, *key);
  return 1;
}

size_t KeyDecoder::DecodeEscape(std::string_view bytes, bool final,
                                std::vector<TerminalEvent>& events) const {
  if (bytes.size() == 1) {
    if (!final) return 0;
    PushKey(events, KeyEscPair);
    return 1;
  }
  const uint8_t second = ByteAt(bytes, 1);
  if (second == '[') return DecodeCsi(bytes, final, events);
  if (second == 'O') {
    size_t i = 2;
    while (i < bytes.size() && ByteAt(bytes, i) >= '0' && ByteAt(bytes, i) <= ';') ++i;
    if (i == bytes.size() && !final) return i > LongestSequence ? i : 0;
    if (i < bytes.size() && IsFinal(ByteAt(bytes, i))) {
      Lookup(bytes.substr(0, i + 1), events);
      return i + 1;
    }
    // Esc O with nothing that makes a sequence of it: Alt-O.
    if (i == 2) {
      PushKey(events, *AltKeyOf('O'));
      return 2;
    }
    return i;
  }
  if (second < 0x20 || second == 0x7F) {
    if (const auto* known = Sequences.Find(bytes.substr(0, 2))) {
      if (*known) PushKey(events, **known);
      return 2;
    }
    if (second == Esc || second == CtrlC) {
      PushKey(events, KeyEscPair);  // Esc, then a key of its own
      return 1;
    }
    return 2;  // Alt-Enter, Alt-Tab, Alt-Backspace, Ctrl-Alt with a letter: none on the PC
  }
  if (second >= 0x80) {
    // Esc, then a non-ASCII character of its own.
    PushKey(events, KeyEscPair);
    return 1;
  }
  if (const auto* known = Sequences.Find(bytes.substr(0, 2))) {
    if (*known) PushKey(events, **known);
  } else if (auto alt = AltKeyOf(static_cast<char>(second))) {
    PushKey(events, *alt);
  }
  return 2;
}

size_t KeyDecoder::DecodeCsi(std::string_view bytes, bool final,
                             std::vector<TerminalEvent>& events) const {
  const size_t size = bytes.size();
  // What waits for more bytes is bounded: a sequence longer than any key's is garbage.
  const auto incomplete = [&] { return final || size > LongestSequence ? size : 0; };
  if (size == 2) return incomplete();  // at its end: Alt-[, which the PC does not have
  const uint8_t third = ByteAt(bytes, 2);
  if (third == 'M') {  // X10 and normal reports: three bytes, each 32 more than its value
    if (size < 6) return incomplete();
    PushMouse(events,
              MouseOf(ByteAt(bytes, 3) - 32, ByteAt(bytes, 4) - 32, ByteAt(bytes, 5) - 32, false));
    return 6;
  }
  if (third == '<') {  // SGR reports: CSI < b ; x ; y M (press, motion) or m (release)
    size_t i = 3;
    while (i < size && (std::isdigit(ByteAt(bytes, i)) || bytes[i] == ';')) ++i;
    if (i == size) return incomplete();
    if (bytes[i] != 'M' && bytes[i] != 'm') return i;
    int numbers[3];
    if (ParseSgr(bytes.substr(3, i - 3), numbers)) {
      PushMouse(events, MouseOf(numbers[0], numbers[1], numbers[2], bytes[i] == 'm'));
    }
    return i + 1;
  }
  if (third == '[') {  // the Linux console's function keys: CSI [ A .. E
    if (size < 4) return incomplete();
    if (!IsFinal(ByteAt(bytes, 3))) return 3;
    Lookup(bytes.substr(0, 4), events);
    return 4;
  }
  size_t i = 2;
  while (i < size && IsParameter(ByteAt(bytes, i))) ++i;
  // rxvt ends its shifted keys with $, which is an intermediate byte anywhere else.
  while (i < size && IsIntermediate(ByteAt(bytes, i)) && bytes[i] != '$') ++i;
  if (i == size) return incomplete();
  const uint8_t last = ByteAt(bytes, i);
  if (IsFinal(last) || last == '$') {
    Lookup(bytes.substr(0, i + 1), events);
    return i + 1;
  }
  return i;  // a byte that cannot be in a sequence ends it; it is decoded on its own
}

// A character of the PC's code page is a key; any other, and a malformed sequence, is dropped.
size_t KeyDecoder::DecodeCharacter(std::string_view bytes, bool final,
                                   std::vector<TerminalEvent>& events) const {
  const Utf8Step step = DecodeUtf8(bytes);
  if (step.CutShort && !final) return 0;
  if (!step.Malformed) {
    if (auto pcCode = Cp437CodeOf(step.Character)) PushKey(events, {*pcCode, 0});
  }
  return step.Length;
}

void KeyDecoder::Lookup(std::string_view sequence, std::vector<TerminalEvent>& events) const {
  if (const auto* known = Sequences.Find(sequence); known && *known) PushKey(events, **known);
}

}  // namespace host

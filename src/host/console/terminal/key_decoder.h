#pragma once
// Bytes from the terminal into what the PC's keyboard and mouse see: (character, scan code) pairs
// of a US PC keyboard, Ctrl-C as Ctrl-Break, mouse reports (SGR and X10/normal encodings, the wheel
// included), and F11 and F12, which the host keeps for itself.
//
// The decoder is a pure function of the bytes and their arrival times. A lone Esc and the start of
// an escape sequence (or an Alt key, sent as Esc and the key) look alike until more bytes come: an
// Esc, or an unfinished sequence, that nothing follows for the Esc time-out is taken as it stands.
// The time-out is long enough by default for a sequence that a slow link (ssh) splits. Esc and a
// control byte is looked up as a sequence first (the Linux console's Shift-Tab is Esc Tab); else it
// is Alt with Enter, Tab, Backspace or a Ctrl key, which the PC's read-key service does not
// deliver, and is dropped (Esc Esc and Esc Ctrl-C are Esc and then the second key). Anything the
// table does not know, and any malformed sequence, is dropped whole; decoding goes on with the next
// byte that cannot belong to it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/console/terminal/key_sequences.h"
#include "pc/services/bios_keyboard.h"

namespace host {

struct MouseReport {
  enum class Action : uint8_t { Press, Release, Motion, WheelUp, WheelDown };  // one notch a report
  static constexpr uint8_t NoButton = 3;  // Motion with no Button held; Release of all (X10)

  Action Type = Action::Motion;
  uint8_t Button = NoButton;  // 0 left, 1 middle, 2 right
  int Column = 0;             // 0-based cell
  int Row = 0;
  bool operator==(const MouseReport&) const = default;
};

struct TerminalEvent {
  // Suspend: Ctrl-Z, which stops the program as a terminal's job control does (raw mode reads it).
  enum class Kind : uint8_t { Key, Break, Mouse, F11, F12, Suspend };

  Kind Type = Kind::Key;
  pc::KeyPair Key{};
  MouseReport Mouse{};
  bool operator==(const TerminalEvent&) const = default;
};

// Ctrl-K as the PC reads it, which the host takes beside F11 when it takes F11, for the terminals
// that keep F11 for themselves (full screen) or send it as Shift-F1.
constexpr pc::KeyPair KeyCtrlKPair{11, 0x25};

// The Esc time-out from the value of ESCDELAY (milliseconds), read as ncurses reads it: a whole
// non-negative number that fits an int, in decimal, octal (leading 0) or hexadecimal (0x). None
// when it is unset or not such a number.
std::optional<uint64_t> EscDelayMicros(const char* value);

class KeyDecoder {
 public:
  static constexpr uint64_t DefaultEscTimeoutMicros = 150'000;
  // an unfinished sequence longer than this is garbage
  static constexpr size_t LongestSequence = 32;

  explicit KeyDecoder(KeySequences sequences, uint64_t escTimeoutMicros = DefaultEscTimeoutMicros);
  uint64_t EscTimeout() const { return EscTimeoutMicros; }

  // Decodes bytes that arrived at nowMicros, appending what they complete.
  void Feed(std::string_view bytes, uint64_t nowMicros, std::vector<TerminalEvent>& events);
  // Takes what waits for more bytes as it stands once its time is up.
  void Expire(uint64_t nowMicros, std::vector<TerminalEvent>& events);
  // When waiting bytes time out (none when nothing waits).
  std::optional<uint64_t> Deadline() const;

 private:
  // Decodes one key or report at the front of the bytes; 0 when it needs more bytes (never when
  // final, when no more will come).
  size_t DecodeOne(std::string_view bytes, bool final, std::vector<TerminalEvent>& events) const;
  size_t DecodeEscape(std::string_view bytes, bool final, std::vector<TerminalEvent>& events) const;
  size_t DecodeCsi(std::string_view bytes, bool final, std::vector<TerminalEvent>& events) const;
  size_t DecodeCharacter(std::string_view bytes, bool final,
                         std::vector<TerminalEvent>& events) const;
  void Drain(bool final, std::vector<TerminalEvent>& events);
  void Lookup(std::string_view sequence, std::vector<TerminalEvent>& events) const;

  KeySequences Sequences;
  uint64_t EscTimeoutMicros;
  std::string Pending;
  uint64_t PendingSince = 0;
};

}  // namespace host

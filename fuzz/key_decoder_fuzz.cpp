// The terminal key decoder on arbitrary bytes, split into chunks that arrive at arbitrary times.
// Whatever comes, every key it emits is a (character, scan code) pair that a US PC keyboard
// delivers through the BIOS read-key service, every mouse report is a cell and a button that exist,
// and what waits for more bytes always has a deadline ahead of now and is gone once that deadline
// passes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "host/console/terminal/key_decoder.h"
#include "host/console/terminal/terminfo_keys.h"

namespace {

using Pair = std::pair<uint8_t, uint8_t>;

// Every pair the read-key service of a PC with a US keyboard can give.
std::set<Pair> PcPairs() {
  std::set<Pair> pairs;
  const auto row = [&pairs](std::string_view plain, std::string_view shifted, uint8_t scan) {
    for (size_t i = 0; i < plain.size(); ++i) {
      pairs.insert({static_cast<uint8_t>(plain[i]), static_cast<uint8_t>(scan + i)});
      pairs.insert({static_cast<uint8_t>(shifted[i]), static_cast<uint8_t>(scan + i)});
    }
  };
  row("1234567890-=", "!@#$%^&*()_+", 0x02);
  row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
  row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
  row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
  pairs.insert({' ', 0x39});
  // The numeric keypad's characters (Num Lock, or Shift).
  row("789-456+1230.", "789-456+1230.", 0x47);
  pairs.insert({'*', 0x37});
  // Control codes: Ctrl with a letter, and the keys that give one of their own.
  const std::string_view letters = "qwertyuiopasdfghjklzxcvbnm";
  const uint8_t letterScans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                 0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (size_t i = 0; i < letters.size(); ++i) {
    pairs.insert({static_cast<uint8_t>(letters[i] - 'a' + 1), letterScans[i]});
    pairs.insert({0, letterScans[i]});  // Alt with the letter
  }
  for (const Pair& p : {Pair{8, 0x0E}, Pair{9, 0x0F}, Pair{13, 0x1C}, Pair{10, 0x1C},
                        Pair{27, 0x01}, Pair{27, 0x1A}, Pair{28, 0x2B}, Pair{29, 0x1B},
                        Pair{30, 0x07}, Pair{31, 0x0C}, Pair{127, 0x0E}, Pair{0, 3}, Pair{0, 15}}) {
    pairs.insert(p);
  }
  // Extended keys: function keys plain and with Shift, Ctrl, Alt; the editing pad; Ctrl with the
  // editing pad; Alt with the digit row; Ctrl-PrtSc.
  for (int scan = 59; scan <= 68; ++scan) pairs.insert({0, static_cast<uint8_t>(scan)});
  for (int scan : {71, 72, 73, 75, 77, 79, 80, 81, 82, 83})
    pairs.insert({0, static_cast<uint8_t>(scan)});
  for (int scan = 84; scan <= 132; ++scan) pairs.insert({0, static_cast<uint8_t>(scan)});
  // Any character but 0 typed as Alt and its number on the keypad.
  for (int c = 1; c <= 255; ++c) pairs.insert({static_cast<uint8_t>(c), 0});
  return pairs;
}

const std::set<Pair>& ValidPairs() {
  static const std::set<Pair> pairs = PcPairs();
  return pairs;
}

void Check(bool ok, const char* what, const host::TerminalEvent* event = nullptr) {
  if (ok) return;
  std::fprintf(stderr, "key decoder fuzz: %s", what);
  if (event) {
    std::fprintf(stderr, " (key %d/%d, mouse %d %d at %d,%d)", event->Key.Character,
                 event->Key.ScanCode, static_cast<int>(event->Mouse.Type), event->Mouse.Button,
                 event->Mouse.Column, event->Mouse.Row);
  }
  std::fprintf(stderr, "\n");
  abort();
}

void CheckEvents(std::vector<host::TerminalEvent>& events) {
  for (const host::TerminalEvent& e : events) {
    switch (e.Type) {
      case host::TerminalEvent::Kind::Key:
        Check(ValidPairs().count({e.Key.Character, e.Key.ScanCode}) == 1,
              "a key the PC does not have", &e);
        break;
      case host::TerminalEvent::Kind::Mouse:
        Check(e.Mouse.Column >= 0 && e.Mouse.Row >= 0, "a mouse report off the screen", &e);
        Check(e.Mouse.Button <= host::MouseReport::NoButton, "a mouse button that does not exist",
              &e);
        Check(e.Mouse.Type != host::MouseReport::Action::Press ||
                  e.Mouse.Button < host::MouseReport::NoButton,
              "a press of no button", &e);
        break;
      case host::TerminalEvent::Kind::Break:
      case host::TerminalEvent::Kind::Suspend:
      case host::TerminalEvent::Kind::F12: break;
    }
  }
  events.clear();
}

void CheckDeadline(const host::KeyDecoder& decoder, uint64_t now) {
  const auto deadline = decoder.Deadline();
  Check(!deadline || *deadline > now, "a deadline that has passed: the host would spin");
}

// The decoders of the common table and of a few terminfo entries, made once.
std::vector<host::KeyDecoder>& Decoders() {
  static std::vector<host::KeyDecoder> decoders = [] {
    std::vector<host::KeyDecoder> made;
    made.emplace_back(host::KeySequences::Common());
    for (const char* name :
         {"xterm-256color", "tmux-256color", "rxvt-unicode", "linux", "screen"}) {
      if (auto sequences = host::SequencesOfTerminal(name))
        made.emplace_back(std::move(*sequences));
    }
    return made;
  }();
  return decoders;
}

// Time steps between chunks, around the Esc time-out.
constexpr uint64_t Timeout = host::KeyDecoder::DefaultEscTimeoutMicros;
constexpr uint64_t Steps[8] = {0, 1, 1'000, Timeout - 1, Timeout, Timeout + 1, 400'000, 0};

}  // namespace

// The first byte picks the table. Then records: a control byte (low 5 bits the chunk length, high 3
// bits the time step; step 7 lets the time-out run instead of feeding) and the chunk's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<host::KeyDecoder>& decoders = Decoders();
  // Each run ends with nothing waiting (checked below), so a decoder starts the next run afresh.
  host::KeyDecoder& decoder = decoders[data[0] % decoders.size()];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<host::TerminalEvent> events;
  uint64_t now = 1'000'000;
  while (!rest.empty()) {
    const uint8_t control = static_cast<uint8_t>(rest[0]);
    rest.remove_prefix(1);
    const unsigned step = control >> 5;
    now += Steps[step];
    if (step == 7) {
      if (const auto deadline = decoder.Deadline()) now = *deadline;
      decoder.Expire(now, events);
    } else {
      const std::string_view chunk = rest.substr(0, control & 31);
      rest.remove_prefix(chunk.size());
      decoder.Feed(chunk, now, events);
    }
    CheckEvents(events);
    CheckDeadline(decoder, now);
  }
  now += decoder.EscTimeout();
  decoder.Expire(now, events);
  CheckEvents(events);
  Check(!decoder.Deadline(), "bytes still wait after their time-out");
  return 0;
}

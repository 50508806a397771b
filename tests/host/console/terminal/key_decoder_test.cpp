// Terminal bytes into PC keys, Ctrl-Break and mouse reports, for the sequences real terminals send.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "host/console/terminal/key_decoder.h"
#include "host/console/terminal/terminfo_keys.h"

namespace host {

// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in namespace host
// beside TerminalEvent; in the unnamed namespace below it would not be picked up. It prints the
// events of a failed EXPECT_EQ and serves the PrintToString call in the random test.
void PrintTo(const TerminalEvent& event, std::ostream* os) {
  switch (event.Type) {
    // The braces around int turn the byte-sized fields into numbers; streamed as they are, they
    // would come out as raw characters, control codes among them.
    case TerminalEvent::Kind::Key:
      *os << "key " << int{event.Key.Character} << "/" << int{event.Key.ScanCode};
      break;
    case TerminalEvent::Kind::Break: *os << "break"; break;
    case TerminalEvent::Kind::F11: *os << "F11"; break;
    case TerminalEvent::Kind::F12: *os << "F12"; break;
    case TerminalEvent::Kind::Suspend: *os << "suspend"; break;
    case TerminalEvent::Kind::Mouse:
      *os << "mouse action " << int(event.Mouse.Type) << " button " << int{event.Mouse.Button}
          << " at " << event.Mouse.Column << "," << event.Mouse.Row;
      break;
  }
}

}  // namespace host

namespace {

using host::KeyDecoder;
using host::MouseReport;
using host::TerminalEvent;
using Events = std::vector<TerminalEvent>;

// The decoder's clock counts in microseconds, so 5 * Ms is 5000.
constexpr uint64_t Ms = 1000;

// A key with both its character and its scan code; the mouse part stays value-initialised.
TerminalEvent Key(uint8_t character, uint8_t scanCode) {
  return {TerminalEvent::Kind::Key, {character, scanCode}, {}};
}
// Character 0 marks a key that types no character, as the PC's BIOS does, so the scan code alone
// tells which it is: Ext(72) is Up, Ext(30) is Alt-A.
TerminalEvent Ext(uint8_t scanCode) { return Key(0, scanCode); }
TerminalEvent Break() { return {TerminalEvent::Kind::Break, {}, {}}; }
TerminalEvent F11() { return {TerminalEvent::Kind::F11, {}, {}}; }
TerminalEvent F12() { return {TerminalEvent::Kind::F12, {}, {}}; }
TerminalEvent Suspend() { return {TerminalEvent::Kind::Suspend, {}, {}}; }
// Column and row count from 0 here while the terminal counts from 1, so the report "\x1b[<0;10;5M"
// is expected as column 9, row 4.
TerminalEvent Mouse(MouseReport::Action action, uint8_t button, int column, int row) {
  return {TerminalEvent::Kind::Mouse, {}, {action, button, column, row}};
}
constexpr auto Press = MouseReport::Action::Press;
constexpr auto Release = MouseReport::Action::Release;
constexpr auto Motion = MouseReport::Action::Motion;
constexpr auto WheelUp = MouseReport::Action::WheelUp;
// Expected with wheel reports: the low bits of wheel code 64 are 0, the left button's number, and
// must not be passed on as a button.
constexpr uint8_t None = MouseReport::NoButton;
constexpr auto WheelDown = MouseReport::Action::WheelDown;
// The time-out tests are written relative to this value, so they keep probing the exact edge when
// the default changes; only DefaultSurvivesASlowLink sets a floor for it.
constexpr uint64_t EscTimeout = KeyDecoder::DefaultEscTimeoutMicros;

// Makes terminal bytes readable in failure messages: Esc becomes \e, other control bytes and those
// from 0x7F up become hex, so Up reads \e[A and 0xC3 reads \xc3.
std::string Printable(const std::string& bytes) {
  std::string out;
  // The loop variable is unsigned on purpose: with a signed char, 0xC3 would be negative, and %02x
  // would print it as ffffffc3, which hex has no room for.
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Builds a decoder from the terminal's terminfo entry, so the machine running the tests needs that
// entry installed. A missing one is recorded with ADD_FAILURE, as ASSERT macros cannot be used in
// a function that returns a value, and the common table lets the test run on.
KeyDecoder DecoderFor(const char* terminal) {
  auto sequences = host::SequencesOfTerminal(terminal);
  if (!sequences) ADD_FAILURE() << "no terminfo entry " << terminal;
  return KeyDecoder(sequences ? std::move(*sequences) : host::KeySequences::Common());
}

// Everything the bytes give once no more bytes follow.
Events DecodeAll(KeyDecoder& decoder, const std::string& bytes) {
  // All bytes arrive at time 0 and the clock then jumps a full second, past the time-out, which
  // settles whatever is still pending: a lone Esc becomes the Esc key, an unfinished sequence is
  // dropped. The decoder is left with nothing pending, which is why some tests can call this
  // repeatedly on one decoder although the time starts at 0 again.
  Events events;
  decoder.Feed(bytes, 0, events);
  decoder.Expire(1000 * Ms, events);
  return events;
}

// One key with the bytes each of the two terminals sends for it; both byte strings must decode to
// the same events.
struct KeyCase {
  // Only a label for the failure message.
  const char* Key;
  // A std::string rather than a C string, because Ctrl-Space sends a zero byte, which would end a
  // C string before it began.
  std::string Xterm;  // what Xterm-256color sends
  std::string Tmux;   // what Tmux sends to a program under TERM=Tmux-256color
  Events Expected;
};

// Each key as both terminals send it (with the keypad in its normal mode, as the host leaves it).
const std::vector<KeyCase> KeyCases = {
    {"letter", "a", "a", {Key('a', 0x1E)}},
    {"capital letter", "Q", "Q", {Key('Q', 0x10)}},
    {"digit", "7", "7", {Key('7', 0x08)}},
    {"zero", "0", "0", {Key('0', 0x0B)}},
    {"shifted digit", "@", "@", {Key('@', 0x03)}},
    {"space", " ", " ", {Key(' ', 0x39)}},
    {"punctuation",
     "-=[];'`\\,./",
     "-=[];'`\\,./",
     {Key('-', 0x0C), Key('=', 0x0D), Key('[', 0x1A), Key(']', 0x1B), Key(';', 0x27),
      Key('\'', 0x28), Key('`', 0x29), Key('\\', 0x2B), Key(',', 0x33), Key('.', 0x34),
      Key('/', 0x35)}},
    {"shifted punctuation",
     "_+{}:\"~|<>?",
     "_+{}:\"~|<>?",
     {Key('_', 0x0C), Key('+', 0x0D), Key('{', 0x1A), Key('}', 0x1B), Key(':', 0x27),
      Key('"', 0x28), Key('~', 0x29), Key('|', 0x2B), Key('<', 0x33), Key('>', 0x34),
      Key('?', 0x35)}},
    {"Enter", "\r", "\r", {Key(13, 0x1C)}},
    {"Tab", "\t", "\t", {Key(9, 0x0F)}},
    {"Backspace as DEL", "\x7f", "\x7f", {Key(8, 0x0E)}},
    {"Backspace as BS", "\x08", "\x08", {Key(8, 0x0E)}},
    {"Esc alone", "\x1b", "\x1b", {Key(27, 0x01)}},
    {"Ctrl-A", "\x01", "\x01", {Key(1, 0x1E)}},
    {"Ctrl-Q", "\x11", "\x11", {Key(17, 0x10)}},
    {"Ctrl-Z suspends, as in every terminal program", "\x1a", "\x1a", {Suspend()}},
    {"Ctrl-J", "\n", "\n", {Key(10, 0x24)}},
    {"Ctrl-Space (byte 0) types a space",
     std::string(1, '\0'),
     std::string(1, '\0'),
     {Key(' ', 0x39)}},
    {"Ctrl-C is Ctrl-Break", "\x03", "\x03", {Break()}},
    {"Up", "\x1b[A", "\x1b[A", {Ext(72)}},
    {"Down", "\x1b[B", "\x1b[B", {Ext(80)}},
    {"Right", "\x1b[C", "\x1b[C", {Ext(77)}},
    {"Left", "\x1b[D", "\x1b[D", {Ext(75)}},
    {"Up in cursor-key mode", "\x1bOA", "\x1bOA", {Ext(72)}},
    {"Home", "\x1b[H", "\x1b[1~", {Ext(71)}},
    {"Home in cursor-key mode", "\x1bOH", "\x1b[1~", {Ext(71)}},
    {"End", "\x1b[F", "\x1b[4~", {Ext(79)}},
    {"End in cursor-key mode", "\x1bOF", "\x1b[4~", {Ext(79)}},
    {"PgUp", "\x1b[5~", "\x1b[5~", {Ext(73)}},
    {"PgDn", "\x1b[6~", "\x1b[6~", {Ext(81)}},
    {"Ins", "\x1b[2~", "\x1b[2~", {Ext(82)}},
    {"Del", "\x1b[3~", "\x1b[3~", {Ext(83)}},
    {"F1", "\x1bOP", "\x1bOP", {Ext(59)}},
    {"F4", "\x1bOS", "\x1bOS", {Ext(62)}},
    {"F5", "\x1b[15~", "\x1b[15~", {Ext(63)}},
    {"F6", "\x1b[17~", "\x1b[17~", {Ext(64)}},
    {"F10", "\x1b[21~", "\x1b[21~", {Ext(68)}},
    {"Shift-F1", "\x1b[1;2P", "\x1b[1;2P", {Ext(84)}},
    {"Shift-F5", "\x1b[15;2~", "\x1b[15;2~", {Ext(88)}},
    {"Shift-F10", "\x1b[21;2~", "\x1b[21;2~", {Ext(93)}},
    {"Ctrl-F1", "\x1b[1;5P", "\x1b[1;5P", {Ext(94)}},
    {"Ctrl-F10", "\x1b[21;5~", "\x1b[21;5~", {Ext(103)}},
    {"Alt-F1", "\x1b[1;3P", "\x1b[1;3P", {Ext(104)}},
    {"Alt-F10", "\x1b[21;3~", "\x1b[21;3~", {Ext(113)}},
    {"Ctrl-Alt-F2 counts as Alt", "\x1b[1;7Q", "\x1b[1;7Q", {Ext(105)}},
    {"Ctrl-Left", "\x1b[1;5D", "\x1b[1;5D", {Ext(115)}},
    {"Ctrl-Right", "\x1b[1;5C", "\x1b[1;5C", {Ext(116)}},
    {"Ctrl-End", "\x1b[1;5F", "\x1b[1;5F", {Ext(117)}},
    {"Ctrl-PgDn", "\x1b[6;5~", "\x1b[6;5~", {Ext(118)}},
    {"Ctrl-Home", "\x1b[1;5H", "\x1b[1;5H", {Ext(119)}},
    {"Ctrl-PgUp", "\x1b[5;5~", "\x1b[5;5~", {Ext(132)}},
    {"Shift-Up is Up", "\x1b[1;2A", "\x1b[1;2A", {Ext(72)}},
    {"Shift-Del is Del", "\x1b[3;2~", "\x1b[3;2~", {Ext(83)}},
    {"Shift-Tab", "\x1b[Z", "\x1b[Z", {Ext(15)}},
    {"Alt-x", "\x1bx", "\x1bx", {Ext(45)}},
    {"Alt-Shift-A",
     "\x1b"
     "A",
     "\x1b"
     "A",
     {Ext(30)}},
    {"Alt-O", "\x1bO", "\x1bO", {Ext(24)}},
    {"Alt-1",
     "\x1b"
     "1",
     "\x1b"
     "1",
     {Ext(120)}},
    {"Alt-0",
     "\x1b"
     "0",
     "\x1b"
     "0",
     {Ext(129)}},
    {"Alt-minus", "\x1b-", "\x1b-", {Ext(130)}},
    {"Alt-equals", "\x1b=", "\x1b=", {Ext(131)}},
    {"non-ASCII character", "\xc3\xa9", "\xc3\xa9", {Key(0x82, 0)}},
    {"pound sign", "\xc2\xa3", "\xc2\xa3", {Key(0x9C, 0)}},
    {"box drawing", "\xe2\x95\x94", "\xe2\x95\x94", {Key(0xC9, 0)}},
    {"three letters in one read", "abc", "abc", {Key('a', 0x1E), Key('b', 0x30), Key('c', 0x2E)}},
    {"keys between sequences", "x\x1b[Ay", "x\x1b[Ay", {Key('x', 0x2D), Ext(72), Key('y', 0x15)}},
    // Keys the read-key service does not deliver.
    {"F11 is the host's", "\x1b[23~", "\x1b[23~", {F11()}},
    {"Shift-F11", "\x1b[23;2~", "\x1b[23;2~", {}},
    {"F12 is the host's", "\x1b[24~", "\x1b[24~", {F12()}},
    {"Ctrl-K is the PC's", "\x0b", "\x0b", {Key(11, 0x25)}},
    {"Shift-F12", "\x1b[24;2~", "\x1b[24;2~", {}},
    {"Ctrl-Up", "\x1b[1;5A", "\x1b[1;5A", {}},
    {"Ctrl-Del", "\x1b[3;5~", "\x1b[3;5~", {}},
    {"Alt-Home", "\x1b[1;3H", "\x1b[1;3H", {}},
    {"Alt-comma", "\x1b,", "\x1b,", {}},
    {"euro sign, not in the PC's set", "\xe2\x82\xac", "\xe2\x82\xac", {}},
    {"emoji", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", {}},
};

// Adds nothing to the base; it only ties the rows of KeyCases to the test below.
class KeysOfTerminals : public testing::TestWithParam<KeyCase> {};

TEST_P(KeysOfTerminals, GiveThePcKey) {
  const KeyCase& c = GetParam();
  // The braces need two pairs of one type. std::pair deduces const char* for both names, although
  // the literals differ in length as arrays.
  for (const auto& [terminal, bytes] :
       {std::pair{"xterm-256color", c.Xterm}, std::pair{"tmux-256color", c.Tmux}}) {
    // A fresh decoder for each terminal, with that terminal's own sequences and nothing left from
    // the previous run.
    KeyDecoder decoder = DecoderFor(terminal);
    EXPECT_EQ(DecodeAll(decoder, bytes), c.Expected)
        << c.Key << " on " << terminal << ": " << Printable(bytes);
  }
}

// Each row becomes a test of its own, named by its index, so a row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Keys, KeysOfTerminals, testing::ValuesIn(KeyCases));

// Sequences of other terminals, known from the common table whatever TERM says.
TEST(OtherTerminals, CommonSequencesDecode) {
  // Home, End, F1 and the like in the spellings of rxvt, the Linux console and the keypad's
  // application mode. A modified key the PC has no code for expects an empty list.
  const struct {
    std::string Bytes;
    Events Expected;
  } cases[] = {
      {"\x1b[7~", {Ext(71)}},                    // rxvt Home
      {"\x1b[8~", {Ext(79)}},                    // rxvt End
      {"\x1bOd", {Ext(115)}},                    // rxvt Ctrl-Left
      {"\x1b[c", {Ext(77)}},                     // rxvt Shift-Right
      {"\x1b[5^", {Ext(132)}},                   // rxvt Ctrl-PgUp
      {"\x1b[7$", {Ext(71)}},                    // rxvt Shift-Home
      {"\x1b[11~", {Ext(59)}},                   // rxvt F1
      {"\x1b[13^", {Ext(96)}},                   // rxvt Ctrl-F3
      {"\x1b[25~", {Ext(86)}},                   // rxvt Shift-F3
      {"\x1b[[A", {Ext(59)}},                    // Linux console F1
      {"\x1b[[E", {Ext(63)}},                    // Linux console F5
      {"\x1bOM", {Key(13, 0x1C)}},               // keypad Enter in application mode
      {"\x1bOq", {Key('1', 0x4F)}},              // keypad 1 in application mode
      {"\x1b[1;9D", {}},                         // Meta-Left counts as Alt-Left: none
  };
  for (const auto& c : cases) {
    // Built without any terminfo entry, so a pass shows that the common table alone knows the
    // sequence.
    KeyDecoder decoder(host::KeySequences::Common());
    EXPECT_EQ(DecodeAll(decoder, c.Bytes), c.Expected) << Printable(c.Bytes);
  }
}

TEST(OtherTerminals, TerminfoDecidesWhatAnAmbiguousSequenceIs) {
  // The same bytes are F11 on xterm and Shift-F1 on rxvt.
  KeyDecoder xterm = DecoderFor("xterm-256color");
  // This entry gives \x1b[23~ a different meaning from the common reading, and the entry has to
  // win. The next sequence checked, \x1b[34~, is Shift-F10, scan code 93.
  KeyDecoder rxvt = DecoderFor("rxvt-unicode-256color");
  EXPECT_EQ(DecodeAll(xterm, "\x1b[23~"), Events{F11()});
  EXPECT_EQ(DecodeAll(rxvt, "\x1b[23~"), Events{Ext(84)});
  EXPECT_EQ(DecodeAll(rxvt, "\x1b[34~"), Events{Ext(93)});
  // F12 sends what rxvt and the console send for Shift-F2: the keyboard piano's switch wins.
  KeyDecoder console = DecoderFor("linux");
  EXPECT_EQ(DecodeAll(rxvt, "\x1b[24~"), Events{F12()});
  EXPECT_EQ(DecodeAll(console, "\x1b[24~"), Events{F12()});
  // A terminal whose Home is a sequence of its own.
  host::KeySequences sequences = host::KeySequences::Common();
  // The callback stands in for the terminfo lookup: it is asked for a capability by name and
  // answers null for those the terminal lacks. The name is compared through string_view because ==
  // on two const char* would compare addresses.
  sequences.AddTerminfo([](const char* name) -> const char* {
    return std::string_view(name) == "khome" ? "\x1b[99~" : nullptr;
  });
  KeyDecoder custom(std::move(sequences));
  // Under xterm-256color these same bytes are unknown and dropped, as the Garbage test shows, so
  // the Home here can only come from the entry just added.
  EXPECT_EQ(DecodeAll(custom, "\x1b[99~"), Events{Ext(71)});
}

TEST(SplitReads, ASequenceInPiecesIsOneKey) {
  // The cuts fall where a prefix could be taken for something else: "\x1b" alone is Esc and
  // "\x1bO" alone is Alt-O, so the decoder has to hold them back until more bytes come or the time
  // is up. UTF-8 characters and both mouse encodings are cut too.
  const struct {
    std::vector<std::string> Pieces;
    Events Expected;
  } cases[] = {
      {{"\x1b", "[A"}, {Ext(72)}},
      {{"\x1b[1;", "5D"}, {Ext(115)}},
      {{"\x1b[", "2", "1", "~"}, {Ext(68)}},
      {{"\x1bO", "P"}, {Ext(59)}},
      {{"\x1b", "x"}, {Ext(45)}},
      {{"\xc3", "\xa9"}, {Key(0x82, 0)}},
      {{"\xe2\x95", "\x94"}, {Key(0xC9, 0)}},
      {{"\x1b[<0;1", "0;5M"}, {Mouse(Press, 0, 9, 4)}},
      {{"\x1b[M", " *", "%"}, {Mouse(Press, 0, 9, 4)}},
      {{"ab\x1b[", "B"}, {Key('a', 0x1E), Key('b', 0x30), Ext(80)}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder = DecoderFor("xterm-256color");
    Events events;
    uint64_t now = 0;
    for (const std::string& piece : c.Pieces) {
      decoder.Feed(piece, now, events);
      // Pieces come 5 ms apart, far inside the time-out, so even the key in four pieces is fed
      // within 15 ms.
      now += 5 * Ms;
    }
    // Checked before any Expire: a finished sequence has to be delivered by the Feed that
    // completes it, without waiting for the time-out.
    EXPECT_EQ(events, c.Expected) << Printable(c.Pieces.front());
    // Long after the last piece, expiry must add no event; a prefix still held would surface here
    // as an extra key.
    decoder.Expire(now + 1000 * Ms, events);
    EXPECT_EQ(events, c.Expected) << "nothing left over after " << Printable(c.Pieces.front());
  }
}

TEST(EscTimeout, LoneEscIsEscOnlyOnceItsTimeIsUp) {
  KeyDecoder decoder = DecoderFor("xterm-256color");
  Events events;
  decoder.Feed("\x1b", 100 * Ms, events);
  EXPECT_TRUE(events.empty());
  // An ASSERT, as the next line dereferences the optional.
  ASSERT_TRUE(decoder.Deadline().has_value());
  EXPECT_EQ(*decoder.Deadline(), 100 * Ms + EscTimeout);
  // One microsecond before the deadline nothing may come out; at the deadline itself, in the next
  // Expire, the Esc does. The bound is inclusive.
  decoder.Expire(100 * Ms + EscTimeout - 1, events);
  EXPECT_TRUE(events.empty());
  decoder.Expire(100 * Ms + EscTimeout, events);
  EXPECT_EQ(events, Events{Key(27, 0x01)});
  // With no byte pending there is no deadline, so a caller has nothing to wake up for.
  EXPECT_FALSE(decoder.Deadline().has_value());
}

// No Expire runs between the two feeds, so Feed itself has to compare its time with the pending
// Esc's deadline. A gap equal to the time-out already makes two keys.
TEST(EscTimeout, KeyAfterTheTimeoutIsEscThenTheKey) {
  const struct {
    uint64_t GapMicros;
    Events Expected;
  } cases[] = {
      {10 * Ms, {Ext(45)}},                                      // Alt-x
      {EscTimeout - 1, {Ext(45)}},             // still Alt-x
      {EscTimeout, {Key(27, 1), Key('x', 0x2D)}},
      {EscTimeout + 60 * Ms, {Key(27, 1), Key('x', 0x2D)}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder = DecoderFor("tmux-256color");
    Events events;
    decoder.Feed("\x1b", 0, events);
    // The time is that of this read. With a gap of EscTimeout the pending Esc is emitted first and
    // x then decodes as a plain letter, which gives two events in that order.
    decoder.Feed("x", c.GapMicros, events);
    EXPECT_EQ(events, c.Expected) << "gap " << c.GapMicros;
  }
}

TEST(EscTimeout, EscapesTogetherAreSeparateEscKeys) {
  KeyDecoder decoder = DecoderFor("xterm-256color");
  // The second Esc does not turn the first into an Alt key: the first is emitted and the second
  // starts anew, here again as Esc, in the next check as the start of Up. The extra parentheses
  // keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(DecodeAll(decoder, "\x1b\x1b"), (Events{Key(27, 1), Key(27, 1)}));
  EXPECT_EQ(DecodeAll(decoder, "\x1b\x1b[A"), (Events{Key(27, 1), Ext(72)}));
  // Ctrl-C is the exception to the rule tested below, by which Esc and a control byte are dropped
  // together: the break must get through even right after Esc.
  EXPECT_EQ(DecodeAll(decoder, "\x1b\x03"), (Events{Key(27, 1), Break()}));
}

// Esc and a control byte: a sequence of the terminal's table first, else Alt with a key the PC's
// read-key service does not deliver, dropped whole rather than read as Esc.
TEST(EscWithControlByte, TableFirstThenDropped) {
  const struct {
    const char* What;
    const char* Terminal;
    // The Ctrl-Alt-Space case passes the length 2 explicitly, since the zero byte would otherwise
    // end the string after Esc.
    std::string Bytes;
    Events Expected;
  } cases[] = {
      {"Shift-Tab on the Linux console", "linux", "\x1b\t", {Ext(15)}},
      {"Alt-Tab elsewhere", "xterm-256color", "\x1b\t", {}},
      {"Alt-Enter", "xterm-256color", "\x1b\r", {}},
      {"Alt-Enter on the console", "linux", "\x1b\r", {}},
      {"Alt-Backspace as DEL", "xterm-256color", "\x1b\x7f", {}},
      {"Alt-Backspace as BS", "tmux-256color", "\x1b\x08", {}},
      {"Ctrl-Alt-A", "xterm-256color", "\x1b\x01", {}},
      {"Ctrl-Alt-Space", "xterm-256color", std::string("\x1b\0", 2), {}},
      {"the key after a dropped one", "xterm-256color", "\x1b\ra", {Key('a', 0x1E)}},
      {"Shift-Tab, then a letter", "linux", "\x1b\tq", {Ext(15), Key('q', 0x10)}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder = DecoderFor(c.Terminal);
    // The same two bytes, Esc and Tab, give Shift-Tab with the linux entry and nothing with
    // xterm's. The rows with a letter behind them check that exactly two bytes are consumed.
    EXPECT_EQ(DecodeAll(decoder, c.Bytes), c.Expected) << c.What << " on " << c.Terminal;
  }
}

// A sequence split by a slow link is one key as long as its pieces come within the time-out.
TEST(EscTimeout, DefaultSurvivesASlowLink) {
  // The floor for the default: shorter, and arrow keys over a slow connection would fall apart
  // into Esc and letters.
  EXPECT_GE(EscTimeout, 100 * Ms);
  const struct {
    uint64_t GapMicros;
    uint64_t TimeoutMicros;
    Events Expected;
  } cases[] = {
      {60 * Ms, EscTimeout, {Ext(80)}},                                // Down over ssh
      {EscTimeout - 1, EscTimeout, {Ext(80)}},
      {EscTimeout, EscTimeout, {Key(27, 1), Key('[', 0x1A), Key('B', 0x30)}},
      {60 * Ms, 25 * Ms, {Key(27, 1), Key('[', 0x1A), Key('B', 0x30)}},  // ESCDELAY=25
  };
  for (const auto& c : cases) {
    // The second argument replaces the default time-out. With 25 ms, a gap of 60 ms splits Down
    // into Esc, [ and B; with the default it stays one key.
    KeyDecoder decoder(host::KeySequences::Common(), c.TimeoutMicros);
    Events events;
    decoder.Feed("\x1b", 0, events);
    // Expire runs at the moment the rest arrives and before it is fed, the harder order: a wait
    // loop that wakes by its timer first must not break up a sequence still within its time.
    decoder.Expire(c.GapMicros, events);
    decoder.Feed("[B", c.GapMicros, events);
    decoder.Expire(c.GapMicros + 1000 * Ms, events);
    EXPECT_EQ(events, c.Expected) << "gap " << c.GapMicros << " time-out " << c.TimeoutMicros;
  }
}

// The value reads like a C integer literal: 0x19 and 031 are both 25. Leading blanks are accepted,
// while trailing characters, negative numbers and values out of range give no result.
TEST(EscTimeout, EscDelayReadAsNcursesReadsIt) {
  const struct {
    const char* Value;
    // No value and 0 are different answers: nullopt means the setting is absent or unusable, 0 is
    // a valid time-out of no wait at all.
    std::optional<uint64_t> Micros;
  } cases[] = {
      {nullptr, std::nullopt}, {"", std::nullopt},        {"25", 25 * Ms},   {"0", 0},
      {"1000", 1000 * Ms},     {"0x19", 25 * Ms},          {"031", 25 * Ms},  {"-5", std::nullopt},
      {"25ms", std::nullopt},  {" 25", 25 * Ms},           {"25 ", std::nullopt},
      {"abc", std::nullopt},   {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::EscDelayMicros(c.Value), c.Micros) << (c.Value ? c.Value : "(unset)");
  }
}

TEST(EscTimeout, AnUnfinishedSequenceIsDroppedWhenItsTimeIsUp) {
  // Unlike a lone Esc, which is a key in itself, these prefixes have no meaning of their own, so
  // expiry yields no event for them. They cover a plain sequence, one with parameters, both mouse
  // encodings and a UTF-8 character.
  for (const std::string bytes : {"\x1b[", "\x1b[1;5", "\x1b[<0;10", "\x1b[M !", "\xe2\x95"}) {
    KeyDecoder decoder = DecoderFor("xterm-256color");
    Events events;
    decoder.Feed(bytes, 0, events);
    decoder.Expire(EscTimeout, events);
    EXPECT_EQ(events, Events{}) << Printable(bytes);
    // The letter shows that the state was really reset: were "\x1b[1;5" still held, q would be
    // taken as the sequence's end and vanish.
    decoder.Feed("q", EscTimeout + 1, events);
    EXPECT_EQ(events, Events{Key('q', 0x10)}) << "after " << Printable(bytes);
  }
}

// The button code is a sum: the low two bits are the button, 3 meaning none, 16 is Ctrl, 32 motion
// and 64 the wheel. So 35 is motion with no button, 32 a drag with the left one, and 80 the wheel
// with Ctrl held. SGR ends in M for a press and m for a release; X10 has only code 3 for a
// release, so the button is unknown there.
TEST(Mouse, ReportsInBothEncodings) {
  const struct {
    const char* What;
    // X10 sends each number as one byte with 32 added, so column 10 is char(42) and 223 is the
    // last column a byte can hold; only SGR reaches column 300. Appending single chars also keeps
    // the zero byte of the out-of-range case in the string.
    std::string Bytes;
    Events Expected;
  } cases[] = {
      {"SGR left press", "\x1b[<0;10;5M", {Mouse(Press, 0, 9, 4)}},
      {"SGR left release", "\x1b[<0;10;5m", {Mouse(Release, 0, 9, 4)}},
      {"SGR right press", "\x1b[<2;1;1M", {Mouse(Press, 2, 0, 0)}},
      {"SGR middle press", "\x1b[<1;80;25M", {Mouse(Press, 1, 79, 24)}},
      {"SGR motion", "\x1b[<35;12;7M", {Mouse(Motion, MouseReport::NoButton, 11, 6)}},
      {"SGR drag", "\x1b[<32;12;8M", {Mouse(Motion, 0, 11, 7)}},
      {"SGR with Ctrl held", "\x1b[<16;3;4M", {Mouse(Press, 0, 2, 3)}},
      {"SGR beyond column 223", "\x1b[<0;300;2M", {Mouse(Press, 0, 299, 1)}},
      {"SGR wheel",
       "\x1b[<64;3;4M\x1b[<65;3;4M",
       {Mouse(WheelUp, None, 2, 3), Mouse(WheelDown, None, 2, 3)}},
      {"SGR horizontal wheel", "\x1b[<66;3;4M\x1b[<67;3;4M", {}},
      {"SGR wheel with Ctrl", "\x1b[<80;3;4M", {Mouse(WheelUp, None, 2, 3)}},
      {"SGR with no cell", "\x1b[<0;0;0M", {}},
      {"SGR with two numbers", "\x1b[<0;5M", {}},
      {"X10 left press",
       std::string("\x1b[M") + char(32) + char(32 + 10) + char(32 + 5),
       {Mouse(Press, 0, 9, 4)}},
      {"X10 release",
       std::string("\x1b[M") + char(32 + 3) + char(32 + 10) + char(32 + 5),
       {Mouse(Release, MouseReport::NoButton, 9, 4)}},
      {"X10 right press", std::string("\x1b[M") + char(32 + 2) + "!!", {Mouse(Press, 2, 0, 0)}},
      {"X10 motion",
       std::string("\x1b[M") + char(32 + 35) + char(32 + 1) + char(32 + 30),
       {Mouse(Motion, MouseReport::NoButton, 0, 29)}},
      {"X10 wheel",
       std::string("\x1b[M") + char(32 + 64) + "!!" + "\x1b[M" + char(32 + 65) + "!!",
       {Mouse(WheelUp, None, 0, 0), Mouse(WheelDown, None, 0, 0)}},
      {"X10 coordinate past its range", std::string("\x1b[M") + char(32) + char(0) + "!", {}},
      {"report between keys",
       "a\x1b[<0;2;2Mb",
       {Key('a', 0x1E), Mouse(Press, 0, 1, 1), Key('b', 0x30)}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder = DecoderFor("xterm-256color");
    EXPECT_EQ(DecodeAll(decoder, c.Bytes), c.Expected) << c.What;
  }
}

// A sequence that is well formed but unknown is dropped up to and including its final byte,
// however long. One broken by a byte that cannot belong to it loses only the part before that
// byte, and decoding resumes there: "\x1b[\x01" still gives Ctrl-A, and in "\x1b[<0;a;1Mz"
// everything from the a on is typed. An Esc in the middle starts a new sequence.
TEST(Garbage, MalformedSequencesAreDroppedAndDecodingGoesOn) {
  const struct {
    std::string Bytes;
    Events Expected;
  } cases[] = {
      {"\x1b[99~", {}},
      {"\x1b[1;5X", {}},
      {"\x1b[?1;2c", {}},  // a terminal's answer to a query nobody asked
      {"\x1b[200~", {}},
      {"\x1b[\x01", {Key(1, 0x1E)}},
      {"\x1b[1;\x1b[A", {Ext(72)}},
      {"\x1bO\x7f", {Ext(24), Key(8, 0x0E)}},
      {"\x1b[" + std::string(40, '1') + "~a", {Key('a', 0x1E)}},
      {"\x1b[<" + std::string(40, '1') + "Mz", {Key('z', 0x2C)}},
      {"\x1b[<0;a;1Mz",
       {Key('a', 0x1E), Key(';', 0x27), Key('1', 0x02), Key('M', 0x32), Key('z', 0x2C)}},
      {"\x80\xbf\xc0\xaf\xff", {}},  // continuation bytes, overlong and invalid leads
      {"\xc3(", {Key('(', 0x0A)}},   // a lead byte cut short
      {"\xed\xa0\x80", {}},          // a surrogate
      {"\xe0\x80\xaf", {}},          // overlong
  };
  for (const auto& c : cases) {
    KeyDecoder decoder = DecoderFor("xterm-256color");
    EXPECT_EQ(DecodeAll(decoder, c.Bytes), c.Expected) << Printable(c.Bytes);
  }
}

// What a US PC keyboard can deliver through the read-key service.
bool IsPcKey(const TerminalEvent& event) {
  // Only keys are judged; mouse reports, Ctrl-Break, F11, F12 and suspend pass as they are.
  if (event.Type != TerminalEvent::Kind::Key) return true;
  const uint8_t c = event.Key.Character;
  const uint8_t s = event.Key.ScanCode;
  // Keys without a character: the ranges take in Alt with letters and digits, the function keys
  // with their Shift, Ctrl and Alt forms, and the cursor block. Codes in the gaps, such as 74, 76,
  // 78 and 114, count as a wrong result.
  if (c == 0) {
    return s == 3 || s == 15 || (s >= 16 && s <= 25) || (s >= 30 && s <= 38) ||
           (s >= 44 && s <= 50) || (s >= 59 && s <= 68) || (s >= 71 && s <= 73) || s == 75 ||
           s == 77 || (s >= 79 && s <= 113) || (s >= 115 && s <= 132);
  }
  // A printable ASCII character must have a scan code, so one with 0 fails; é, 0x82 with scan code
  // 0, passes.
  if (s == 0) return c >= 0x80 || c < 0x20 || c == 0x7F;  // typed as Alt and keypad digits
  // Up to 0x39, the space bar, lies the main block; 0x47 to 0x53 is the keypad, where the
  // application-mode 1 arrives as 0x4F.
  return s <= 0x39 || (s >= 0x47 && s <= 0x53);
}

TEST(Garbage, RandomBytesGiveOnlyPcKeysAndLeaveNothingBehind) {
  // A fixed seed, so each run feeds the same bytes and a failure can be repeated.
  std::mt19937 random(7);
  // One decoder for all rounds, so that what one round leaves unfinished meets the bytes of the
  // next.
  KeyDecoder decoder = DecoderFor("xterm-256color");
  uint64_t now = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int length = static_cast<int>(random() % 12) + 1;
    for (int i = 0; i < length; ++i) {
      // Mostly bytes that make up sequences, so that many of them get far.
      const char pool[] = "\x1b\x1b[[O<;;0123456789~MmAPZ$^@\xc3\xa9\xe2\x95\x94";
      // Three bytes in four come from the pool, the rest from all 256 values. The - 1 leaves out
      // the literal's closing zero.
      bytes +=
          random() % 4 ? pool[random() % (sizeof pool - 1)] : static_cast<char>(random() % 256);
    }
    Events events;
    decoder.Feed(bytes, now, events);
    // Steps of 0 to 49 ms stay below the 100 ms floor checked above, so a sequence begun in one
    // round can still be completed in the next.
    now += (random() % 50) * Ms;
    decoder.Expire(now, events);
    for (const TerminalEvent& event : events) {
      EXPECT_TRUE(IsPcKey(event)) << "from " << Printable(bytes) << ": "
                                  << testing::PrintToString(event);
    }
  }
  Events events;
  // A second without input has to settle whatever the last round left pending; after it no
  // deadline may remain.
  decoder.Expire(now + 1000 * Ms, events);
  EXPECT_FALSE(decoder.Deadline().has_value());
  // That expiry may itself have produced a key, such as a pending Esc, so the list is emptied
  // before the last check.
  events.clear();
  // After 2000 rounds of noise a plain letter must still decode as exactly itself, with nothing
  // before it.
  decoder.Feed("k", now + 1001 * Ms, events);
  EXPECT_EQ(events, Events{Key('k', 0x25)});
}

}  // namespace

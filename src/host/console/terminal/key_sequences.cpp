#include "host/console/terminal/key_sequences.h"

#include <string>

#include "host/console/terminal/us_keyboard.h"

namespace host {
namespace {

constexpr std::string_view Csi = "\x1b[";
constexpr std::string_view Ss3 = "\x1bO";

// A key as the terminal numbers it: an extended key, a function key, F11 or F12 (the host's own),
// or one the PC does not have.
struct TerminalKey {
  enum class Kind : uint8_t { Extended, Function, F11, F12, Absent } Type;
  PcKey Extended = PcKey::Home;
  int Function = 0;
};

std::optional<pc::KeyPair> KeyOf(const TerminalKey& key, unsigned modifiers) {
  switch (key.Type) {
    case TerminalKey::Kind::Extended: return ExtendedKey(key.Extended, modifiers);
    case TerminalKey::Kind::Function: return FunctionKey(key.Function, modifiers);
    case TerminalKey::Kind::F11:
      if (modifiers == 0) return KeyF11Pair;
      break;
    case TerminalKey::Kind::F12:
      if (modifiers == 0) return KeyF12Pair;
      break;
    case TerminalKey::Kind::Absent: break;
  }
  return std::nullopt;
}

constexpr TerminalKey Ext(PcKey key) { return {TerminalKey::Kind::Extended, key, 0}; }
constexpr TerminalKey Fn(int n) { return {TerminalKey::Kind::Function, PcKey::Home, n}; }
constexpr TerminalKey F11{TerminalKey::Kind::F11};
constexpr TerminalKey F12{TerminalKey::Kind::F12};
constexpr TerminalKey Absent{TerminalKey::Kind::Absent};

// Keys that end in a letter: CSI A, SS3 A, CSI 1;5A ...
struct LetterKey {
  char Final;
  TerminalKey Key;
};
constexpr LetterKey LetterKeys[] = {
    {'A', Ext(PcKey::Up)},   {'B', Ext(PcKey::Down)}, {'C', Ext(PcKey::Right)},
    {'D', Ext(PcKey::Left)}, {'H', Ext(PcKey::Home)}, {'F', Ext(PcKey::End)},
    {'E', Absent},  // the keypad's middle key
    {'P', Fn(1)},            {'Q', Fn(2)},            {'R', Fn(3)},
    {'S', Fn(4)},
};

// Keys that end in a tilde (or, on rxvt, $ ^ @): CSI 5~, CSI 5;5~, CSI 5^ ...
struct NumberedKey {
  int Number;
  TerminalKey Key;
};
constexpr NumberedKey NumberedKeys[] = {
    {1, Ext(PcKey::Home)}, {2, Ext(PcKey::Ins)},  {3, Ext(PcKey::Del)},  {4, Ext(PcKey::End)},
    {5, Ext(PcKey::PgUp)}, {6, Ext(PcKey::PgDn)}, {7, Ext(PcKey::Home)}, {8, Ext(PcKey::End)},
    {11, Fn(1)},           {12, Fn(2)},           {13, Fn(3)},           {14, Fn(4)},
    {15, Fn(5)},           {17, Fn(6)},           {18, Fn(7)},           {19, Fn(8)},
    {20, Fn(9)},           {21, Fn(10)},          {23, F11},             {24, F12},
};

// rxvt sends Shift-F3 .. Shift-F10 as the numbers of F13 .. F20, Ctrl-Shift-F1 .. F10 likewise
// with ^ (Shift-F1 and F2 share xterm's F11 and F12 and are left to the terminfo entry).
constexpr int RxvtShiftedFunctionNumbers[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};

std::string Sequence(std::string_view prefix, std::string_view middle, char final) {
  std::string s(prefix);
  s += middle;
  s += final;
  return s;
}

}  // namespace

void KeySequences::Add(std::string sequence, std::optional<pc::KeyPair> key) {
  Table[std::move(sequence)] = key;
}

const std::optional<pc::KeyPair>* KeySequences::Find(std::string_view sequence) const {
  const auto at = Table.find(std::string(sequence));
  return at == Table.end() ? nullptr : &at->second;
}

KeySequences KeySequences::Common() {
  KeySequences s;
  // Modifier parameters 2..16 are the modifier bits plus one.
  for (const LetterKey& k : LetterKeys) {
    s.Add(Sequence(Csi, "", k.Final), KeyOf(k.Key, 0));
    s.Add(Sequence(Ss3, "", k.Final), KeyOf(k.Key, 0));
    for (unsigned m = 2; m <= 16; ++m) {
      s.Add(Sequence(Csi, "1;" + std::to_string(m), k.Final), KeyOf(k.Key, m - 1));
      if (m <= 9) s.Add(Sequence(Ss3, std::to_string(m), k.Final), KeyOf(k.Key, m - 1));
    }
  }
  for (const NumberedKey& k : NumberedKeys) {
    const std::string n = std::to_string(k.Number);
    s.Add(Sequence(Csi, n, '~'), KeyOf(k.Key, 0));
    for (unsigned m = 2; m <= 16; ++m) {
      s.Add(Sequence(Csi, n + ";" + std::to_string(m), '~'), KeyOf(k.Key, m - 1));
    }
    if (k.Key.Type != TerminalKey::Kind::Extended && k.Key.Type != TerminalKey::Kind::Function)
      continue;
    s.Add(Sequence(Csi, n, '$'), KeyOf(k.Key, ModShift));
    s.Add(Sequence(Csi, n, '^'), KeyOf(k.Key, ModCtrl));
    s.Add(Sequence(Csi, n, '@'), KeyOf(k.Key, ModCtrl | ModShift));
  }
  for (int i = 2; i < 10; ++i) {
    s.Add(Sequence(Csi, std::to_string(RxvtShiftedFunctionNumbers[i]), '~'),
          FunctionKey(i + 1, ModShift));
  }
  for (int i = 0; i < 10; ++i) {
    s.Add(Sequence(Csi, std::to_string(RxvtShiftedFunctionNumbers[i]), '^'),
          FunctionKey(i + 1, ModCtrl | ModShift));
  }
  // rxvt's Shift-arrows (CSI a..d) and Ctrl-arrows (SS3 a..d).
  constexpr PcKey arrows[] = {PcKey::Up, PcKey::Down, PcKey::Right, PcKey::Left};
  for (int i = 0; i < 4; ++i) {
    s.Add(Sequence(Csi, "", static_cast<char>('a' + i)), ExtendedKey(arrows[i], ModShift));
    s.Add(Sequence(Ss3, "", static_cast<char>('a' + i)), ExtendedKey(arrows[i], ModCtrl));
  }
  // The Linux console's F1..F5.
  for (int i = 0; i < 5; ++i)
    s.Add(std::string(Csi) + "[" + static_cast<char>('A' + i), FunctionKey(i + 1));
  s.Add(Sequence(Csi, "", 'Z'), KeyShiftTabPair);
  // The numeric keypad in application mode, as the PC's keypad with Num Lock on.
  s.Add(Sequence(Ss3, "", 'M'), KeyEnterPair);
  constexpr struct {
    char Final;
    pc::KeyPair Key;
  } keypad[] = {{'j', {'*', 0x37}}, {'k', {'+', 0x4E}}, {'m', {'-', 0x4A}}, {'n', {'.', 0x53}},
                {'o', {'/', 0x35}}, {'p', {'0', 0x52}}, {'q', {'1', 0x4F}}, {'r', {'2', 0x50}},
                {'s', {'3', 0x51}}, {'t', {'4', 0x4B}}, {'u', {'5', 0x4C}}, {'v', {'6', 0x4D}},
                {'w', {'7', 0x47}}, {'x', {'8', 0x48}}, {'y', {'9', 0x49}}};
  for (const auto& k : keypad) s.Add(Sequence(Ss3, "", k.Final), k.Key);
  return s;
}

void KeySequences::AddTerminfo(const std::function<const char*(const char*)>& lookup) {
  auto add = [&](const std::string& capability, std::optional<pc::KeyPair> key) {
    const char* value = lookup(capability.c_str());
    if (!value || value[0] != '\x1b' || value[1] == '\0') return;  // single bytes decode as bytes
    Add(value, key);
  };
  constexpr struct {
    const char* Name;
    PcKey Key;
  } plain[] = {{"kcuu1", PcKey::Up},   {"kcud1", PcKey::Down}, {"kcub1", PcKey::Left},
               {"kcuf1", PcKey::Right}, {"khome", PcKey::Home}, {"kend", PcKey::End},
               {"kpp", PcKey::PgUp},    {"knp", PcKey::PgDn},   {"kich1", PcKey::Ins},
               {"kdch1", PcKey::Del},   {"ka1", PcKey::Home},   {"ka3", PcKey::PgUp},
               {"kc1", PcKey::End},     {"kc3", PcKey::PgDn},   {"kri", PcKey::Up},
               {"kind", PcKey::Down}};
  for (const auto& k : plain) add(k.Name, ExtendedKey(k.Key));
  add("kb2", std::nullopt);
  add("kbeg", std::nullopt);
  add("kcbt", KeyShiftTabPair);
  add("kent", KeyEnterPair);

  // Shifted keys have a bare name (kLFT); the suffixes 3..7 are the modifier parameters.
  constexpr struct {
    const char* Name;
    PcKey Key;
  } modified[] = {{"kUP", PcKey::Up},   {"kDN", PcKey::Down},  {"kLFT", PcKey::Left},
                  {"kRIT", PcKey::Right}, {"kHOM", PcKey::Home}, {"kEND", PcKey::End},
                  {"kPRV", PcKey::PgUp},  {"kNXT", PcKey::PgDn}, {"kIC", PcKey::Ins},
                  {"kDC", PcKey::Del}};
  for (const auto& k : modified) {
    add(k.Name, ExtendedKey(k.Key, ModShift));
    for (unsigned m = 3; m <= 7; ++m) add(k.Name + std::to_string(m), ExtendedKey(k.Key, m - 1));
  }

  for (int n = 1; n <= 10; ++n) add("kf" + std::to_string(n), FunctionKey(n));
  // How the entry numbers the modified function keys: xterm's kin count twelve keys per modifier
  // (kf13 is Shift-F1, with a modifier parameter in its string); rxvt and the Linux console give
  // Shift-F1 .. F10 as F11 .. F20 (their kf13 is CSI 25~, Shift-F3).
  const char* kf13 = lookup("kf13");
  const std::string_view thirteenth = kf13 ? kf13 : "";
  if (thirteenth == "\x1b[25~") {
    for (int n = 1; n <= 10; ++n) add("kf" + std::to_string(10 + n), FunctionKey(n, ModShift));
    // F12 sends what these terminals send for Shift-F2 too; the keyboard piano's switch wins, as
    // the program has no use for Shift-F2.
    add("kf12", KeyF12Pair);
  } else {
    constexpr unsigned blocks[] = {0,      ModShift,         ModCtrl, ModCtrl | ModShift,
                                   ModAlt, ModAlt | ModShift};
    const int blockCount = thirteenth.find(';') != std::string_view::npos ? 6 : 1;
    for (int b = 0; b < blockCount; ++b) {
      for (int n = 1; n <= 12; ++n) {
        const int number = 12 * b + n;
        if (b == 0 && n <= 10) continue;  // added above
        std::optional<pc::KeyPair> key;
        if (n <= 10) key = FunctionKey(n, blocks[b]);
        if (n == 11 && b == 0) key = KeyF11Pair;
        if (n == 12 && b == 0) key = KeyF12Pair;
        add("kf" + std::to_string(number), key);
      }
    }
  }
}

}  // namespace host

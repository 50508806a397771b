// Key codes: the extended-key table and ReadKeyCode's scan code and Alt-keypad record.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>

#include "support/case_name.h"
#include "support/fresh_program.h"
#include "support/scripted_pc.h"
#include "toolkit/key_codes.h"
#include "toolkit/keyboard.h"
#include "shared/module_state.h"

namespace {

using tonaril::test::CaseName;
using tonaril::test::ScriptedPc;
using ReadKeyCode = tonaril::test::FreshProgram;

// The documented table, as runs of consecutive scan codes with consecutive key codes.
struct KeyRun {
  const char* Name;
  int FirstScanCode;
  // Inclusive; a single key has the same first and last scan code.
  int LastScanCode;
  // The rest of the run follows by offset: F1 to F10 start at 59 and 138, so F10 at 68 gives 138 +
  // 9 = 147.
  int FirstKeyCode;
};

// The key codes run without a gap from 128 to 196 in row order, though the scan codes jump about.
// The Alt letters carry on from 197.
constexpr KeyRun DocumentedRows[] = {
    {"Home", 71, 71, 128},
    {"Up", 72, 72, 129},
    {"PgUp", 73, 73, 130},
    {"Left", 75, 75, 131},
    {"Right", 77, 77, 132},
    {"End", 79, 79, 133},
    {"Down", 80, 80, 134},
    {"PgDn", 81, 81, 135},
    {"Ins", 82, 82, 136},
    {"Del", 83, 83, 137},
    {"F1toF10", 59, 68, 138},
    {"ShiftF1toF10", 84, 93, 148},
    {"CtrlF1toF10", 94, 103, 158},
    {"AltF1toF10", 104, 113, 168},
    {"CtrlPgUp", 132, 132, 178},
    {"CtrlLeft", 115, 115, 179},
    {"CtrlRight", 116, 116, 180},
    {"CtrlEnd", 117, 117, 181},
    {"CtrlPgDn", 118, 118, 182},
    {"CtrlHome", 119, 119, 183},
    {"Alt1toAlt0", 120, 129, 184},
    {"AltMinus", 130, 130, 194},
    {"AltEquals", 131, 131, 195},
    {"ShiftTab", 15, 15, 196},
};

// Alt-A .. Alt-Z (197 ..): the scan code of each letter's key, in alphabetical order.
constexpr std::array<int, 26> AltLetterScanCodes = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                    36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                    31, 20, 22, 47, 17, 45, 21, 44};

class KeyTableRow : public ::testing::TestWithParam<KeyRun> {};

TEST_P(KeyTableRow, TranslatesEveryScanCodeOfTheRun) {
  const KeyRun& run = GetParam();
  // An int counter keeps the arithmetic clear of 8-bit wrapping; the cast happens at the call.
  for (int scan = run.FirstScanCode; scan <= run.LastScanCode; ++scan)
    EXPECT_EQ(TranslateScanCode(static_cast<uint8_t>(scan)),
              run.FirstKeyCode + (scan - run.FirstScanCode))
        << "scan code " << scan;
}

INSTANTIATE_TEST_SUITE_P(Rows, KeyTableRow, ::testing::ValuesIn(DocumentedRows), CaseName());

TEST(KeyTable, AltLettersRunAlphabetically) {
  // The scan codes follow the keyboard's rows, so the letters need a list rather than a run: D is
  // index 3, scan code 32, and gives 197 + 3 = 200.
  for (int letter = 0; letter < 26; ++letter)
    EXPECT_EQ(TranslateScanCode(static_cast<uint8_t>(AltLetterScanCodes[letter])), 197 + letter)
        << "Alt-" << char('A' + letter);
}

// Over all 256 scan codes: every code without a row (Ctrl-2's 3 and Ctrl-PrtSc's 114 among them)
// gives 0.
TEST(KeyTable, ScanCodesWithoutARowGiveZero) {
  // Starts all false and is marked from the same two tables the other tests use, so a row added
  // there is left out of the zero check without a change here.
  std::array<bool, 256> inTable{};
  for (const KeyRun& run : DocumentedRows)
    for (int scan = run.FirstScanCode; scan <= run.LastScanCode; ++scan) inTable[scan] = true;
  for (const int scan : AltLetterScanCodes) inTable[scan] = true;
  // The counter has to be an int: a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int scan = 0; scan < 256; ++scan) {
    if (!inTable[scan]) {
      EXPECT_EQ(TranslateScanCode(static_cast<uint8_t>(scan)), 0) << "scan code " << scan;
    }
  }
}

// The names the program uses stand for the table's codes.
struct NamedCode {
  const char* Name;
  KeyCode Code;
  // Written as a plain number, so that changing a constant in the header fails here instead of
  // changing both sides.
  int Documented;
};

// The longer runs are sampled, mostly by their first key. This checks the constants alone; the row
// tests tie the same numbers to scan codes.
constexpr NamedCode NamedCodes[] = {
    {"KeyHome", KeyHome, 128},       {"KeyUp", KeyUp, 129},
    {"KeyPgUp", KeyPgUp, 130},       {"KeyLeft", KeyLeft, 131},
    {"KeyRight", KeyRight, 132},     {"KeyEnd", KeyEnd, 133},
    {"KeyDown", KeyDown, 134},       {"KeyPgDn", KeyPgDn, 135},
    {"KeyIns", KeyIns, 136},         {"KeyDel", KeyDel, 137},
    {"KeyF1", KeyF1, 138},           {"KeyF2", KeyF2, 139},
    {"KeyF10", KeyF10, 147},         {"KeyShiftF1", KeyShiftF1, 148},
    {"KeyCtrlF1", KeyCtrlF1, 158},   {"KeyAltF1", KeyAltF1, 168},
    {"KeyCtrlPgUp", KeyCtrlPgUp, 178}, {"KeyCtrlLeft", KeyCtrlLeft, 179},
    {"KeyCtrlRight", KeyCtrlRight, 180}, {"KeyCtrlEnd", KeyCtrlEnd, 181},
    {"KeyCtrlPgDn", KeyCtrlPgDn, 182}, {"KeyCtrlHome", KeyCtrlHome, 183},
    {"KeyAlt1", KeyAlt1, 184},       {"KeyAltMinus", KeyAltMinus, 194},
    {"KeyAltEquals", KeyAltEquals, 195}, {"KeyShiftTab", KeyShiftTab, 196},
    {"KeyAltA", KeyAltA, 197},       {"KeyAltZ", KeyAltZ, 222},
};

TEST(KeyTable, NamedCodesAreTheTablesCodes) {
  for (const NamedCode& named : NamedCodes) EXPECT_EQ(named.Code, named.Documented) << named.Name;
}

// Character and ScanCode are the pair the keyboard delivers; Code and AltTyped are what the read
// must make of it.
struct ReadCase {
  const char* What;
  uint8_t Character;
  uint8_t ScanCode;
  KeyCode Code;
  bool AltTyped;
};

using ReadKeyCodeTest = tonaril::test::FreshProgramWithParam<ReadCase>;

TEST_P(ReadKeyCodeTest, GivesTheCodeAndRecordsTheScanCode) {
  const ReadCase& c = GetParam();
  // Preset to the opposite of the expected value, so a read that leaves the flag alone fails,
  // including in the cases that expect false.
  Keyboard.AltTyped = !c.AltTyped;
  // No case uses this scan code, so a stale value cannot pass for a recorded one.
  Keyboard.LastScanCode = 0xEE;
  pc.Key(c.Character, c.ScanCode);
  // The leading colons call the function, since the fixture alias of the same name hides it in
  // this namespace.
  EXPECT_EQ(::ReadKeyCode(), c.Code);
  EXPECT_EQ(Keyboard.LastScanCode, c.ScanCode);
  EXPECT_EQ(Keyboard.AltTyped, c.AltTyped);
}

// A character other than 0 is the code itself, and a scan code of 0 beside it marks Alt-keypad
// entry. Character 0 means an extended key, whose scan code goes through the table and gives 0 if
// it has no row. Codes can coincide: 200 is both Alt-D and keypad 2 0 0, and 130 is also PgUp, so
// AltTyped is what separates them.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadKeyCodeTest,
    ::testing::Values(ReadCase{"letter a", 'a', 0x1E, 97, false},
                      ReadCase{"shifted A", 'A', 0x1E, 65, false},
                      ReadCase{"Enter", 13, 0x1C, KeyEnter, false},
                      ReadCase{"Esc", 27, 0x01, KeyEsc, false},
                      ReadCase{"Backspace", 8, 0x0E, KeyBackspace, false},
                      ReadCase{"Tab", 9, 0x0F, KeyTab, false},
                      ReadCase{"Up", 0, 72, KeyUp, false},
                      ReadCase{"Ctrl-PgUp", 0, 132, 178, false},
                      ReadCase{"Ctrl-PrtSc", 0, 114, 0, false},
                      ReadCase{"Ctrl-2", 0, 3, 0, false},
                      ReadCase{"Alt-D", 0, 32, 200, false},
                      ReadCase{"Alt and keypad 2 0 0", 200, 0, 200, true},
                      ReadCase{"Alt and keypad 1 3 0", 130, 0, 130, true},
                      ReadCase{"Alt and keypad 2 5 5", 255, 0, 255, true}),
    tonaril::test::CaseWhat());

TEST_F(ReadKeyCode, TakesOneKeyPerReadInTypedOrder) {
  // Mixes plain and extended keys, to show that each read takes its own key and leaves the next
  // one waiting.
  pc.Type("ab").Extended(80);
  EXPECT_EQ(::ReadKeyCode(), 'a');
  EXPECT_EQ(::ReadKeyCode(), 'b');
  EXPECT_EQ(::ReadKeyCode(), KeyDown);
  // Belongs to the latest read: 80 is Down's scan code, not that of a or b.
  EXPECT_EQ(Keyboard.LastScanCode, 80);
  EXPECT_FALSE(pc.Machine().Keys.Waiting());
}

}  // namespace

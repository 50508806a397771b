// Key codes: the extended-key table and ReadKeyCode's scan code and Alt-keypad record.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>

#include "support/scripted_pc.h"
#include "toolkit/key_codes.h"
#include "toolkit/keyboard.h"
#include "shared/module_state.h"

namespace {

using tonaril::test::ScriptedPc;

// Runs of consecutive scan codes with consecutive key codes.
struct KeyRun {
  const char* Keys;
  int FirstScanCode;
  int LastScanCode;
  int FirstKeyCode;
};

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
    {"F1..F10", 59, 68, 138},
    {"Shift-F1..F10", 84, 93, 148},
    {"Ctrl-F1..F10", 94, 103, 158},
    {"Alt-F1..F10", 104, 113, 168},
    {"Ctrl-PgUp", 132, 132, 178},
    {"Ctrl-Left", 115, 115, 179},
    {"Ctrl-Right", 116, 116, 180},
    {"Ctrl-End", 117, 117, 181},
    {"Ctrl-PgDn", 118, 118, 182},
    {"Ctrl-Home", 119, 119, 183},
    {"Alt-1..Alt-0", 120, 129, 184},
    {"Alt-minus", 130, 130, 194},
    {"Alt-equals", 131, 131, 195},
    {"Shift-Tab", 15, 15, 196},
};

// Alt-A .. Alt-Z: the scan code of each letter's key, in alphabetical order.
constexpr std::array<int, 26> AltLetterScanCodes = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The whole table over all 256 scan codes: every code without a row (114 among them) gives 0.
TEST(KeyTable, EveryScanCodeTranslatesByItsRowOrToZero) {
  std::array<int, 256> expected{};
  std::array<std::string, 256> name{};
  for (const KeyRun& run : DocumentedRows) {
    for (int scan = run.FirstScanCode; scan <= run.LastScanCode; ++scan) {
      expected[scan] = run.FirstKeyCode + (scan - run.FirstScanCode);
      name[scan] = run.Keys;
    }
  }
  for (int letter = 0; letter < 26; ++letter) {
    expected[AltLetterScanCodes[letter]] = 197 + letter;
    name[AltLetterScanCodes[letter]] = std::string("Alt-") + char('A' + letter);
  }
  for (int scan = 0; scan < 256; ++scan) {
    EXPECT_EQ(TranslateScanCode(static_cast<uint8_t>(scan)), expected[scan])
        << "scan code " << scan << " " << (name[scan].empty() ? "(no row)" : name[scan]);
  }
}

TEST(KeyTable, NamedCodesMatchTheirKeys) {
  EXPECT_EQ(TranslateScanCode(114), 0);  // Ctrl-PrtSc has no row
  EXPECT_EQ(TranslateScanCode(132), KeyCtrlPgUp);
  EXPECT_EQ(KeyCtrlPgUp, 178);
  EXPECT_EQ(TranslateScanCode(59), KeyF1);
  EXPECT_EQ(TranslateScanCode(60), KeyF2);
  EXPECT_EQ(TranslateScanCode(68), KeyF10);
  EXPECT_EQ(TranslateScanCode(84), KeyShiftF1);
  EXPECT_EQ(TranslateScanCode(94), KeyCtrlF1);
  EXPECT_EQ(TranslateScanCode(104), KeyAltF1);
  EXPECT_EQ(TranslateScanCode(120), KeyAlt1);
  EXPECT_EQ(TranslateScanCode(30), KeyAltA);
  EXPECT_EQ(TranslateScanCode(44), KeyAltZ);
  EXPECT_EQ(TranslateScanCode(15), KeyShiftTab);
}

struct ReadCase {
  const char* What;
  uint8_t Character;
  uint8_t ScanCode;
  KeyCode Code;
  bool AltTyped;
};

class ReadKeyCodeTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadKeyCodeTest, GivesTheCodeAndRecordsTheScanCode) {
  const ReadCase& c = GetParam();
  ScriptedPc pc;
  ModuleState::ResetAll();
  Keyboard.AltTyped = !c.AltTyped;
  Keyboard.LastScanCode = 0xEE;
  pc.Key(c.Character, c.ScanCode);
  EXPECT_EQ(ReadKeyCode(), c.Code);
  EXPECT_EQ(Keyboard.LastScanCode, c.ScanCode);
  EXPECT_EQ(Keyboard.AltTyped, c.AltTyped);
}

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
    [](const ::testing::TestParamInfo<ReadCase>& info) {
      std::string name;
      for (const char* p = info.param.What; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

TEST(ReadKeyCode, TakesOneKeyPerReadInTypedOrder) {
  ScriptedPc pc;
  ModuleState::ResetAll();
  pc.Type("ab").Extended(80);
  EXPECT_EQ(ReadKeyCode(), 'a');
  EXPECT_EQ(ReadKeyCode(), 'b');
  EXPECT_EQ(ReadKeyCode(), KeyDown);
  EXPECT_EQ(Keyboard.LastScanCode, 80);
  EXPECT_FALSE(pc.Machine().Keys.Waiting());
}

}  // namespace

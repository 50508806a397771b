// Numbers as field text and back: the two notations, their rounding at 11 significant digits, the
// reading of a field's whole text and the rounding to an integer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/case_name.h"
#include "support/fresh_program.h"
#include "support/scripted_pc.h"
#include "toolkit/console.h"
#include "toolkit/keyboard.h"
#include "shared/module_state.h"
#include "toolkit/mouse.h"
#include "toolkit/numeric_fields.h"

namespace {

// Checks how numbers become field text, how text is read back, and how the two meet in a field
// edited from the keyboard. FormatNumber writes the starting text, the user's keys change it,
// spaces are removed, and ReadNumber turns the rest into a value, with 0 for anything that is not
// a number. An integer field also clamps the result, and the value is then shown formatted again.
// The later tests script all keys before they call the editor, then compare the returned value,
// the last key and the screen cells.
struct FormatCase {
  Real Value;
  int16_t Decimals;
  const char* Text;
};

class FormatNumberTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumberTest, WritesTheNotationItsValueAndDecimalsCallFor) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatNumber(c.Value, c.Decimals), c.Text) << c.Value << " with " << c.Decimals;
}

// Of 123456789015345 the 12th digit is 5, so the 11th goes from 1 to 2 and zeros follow. The
// notation is chosen by the value before rounding: 999999999999999 is below 1E15 and stays fixed,
// though it rounds to 1E15. In scientific notation such a carry raises the exponent instead, from
// E+20 to E+21.
INSTANTIATE_TEST_SUITE_P(
    Notations, FormatNumberTest,
    testing::Values(
        // Fixed notation: rounded half away from zero at the last decimal.
        FormatCase{123.456, 2, "123.46"}, FormatCase{123.456, 0, "123"},
        FormatCase{2000, 0, "2000"}, FormatCase{2.5, 0, "3"}, FormatCase{-2.5, 0, "-3"},
        FormatCase{3.14159, 2, "3.14"}, FormatCase{-0.5, 1, "-0.5"}, FormatCase{0.125, 2, "0.13"},
        FormatCase{0.96, 0, "1"}, FormatCase{0.25, 3, "0.250"}, FormatCase{7, 2, "7.00"},
        // More than 11 decimals count as 11.
        FormatCase{1.5, 14, "1.50000000000"},
        // A negative value that rounds to zero keeps its sign.
        FormatCase{-0.004, 1, "-0.0"},
        // 11 significant digits: the 12th rounds, later places are written as 0.
        FormatCase{123456789012345.0, 0, "123456789010000"},
        FormatCase{123456789015345.0, 0, "123456789020000"},
        FormatCase{999999999999999.0, 0, "1000000000000000"},
        FormatCase{1.23456789012345, 14, "1.23456789010"},
        // 1E15 and beyond leave fixed notation even with decimals.
        FormatCase{1E15, 0, "1.0000000000E+15"}, FormatCase{-1E15, 2, "-1.0000000000E+15"},
        // Free format: fixed with its trailing zeros removed between 0.01 and 1E9, and for 0.
        FormatCase{123.456, -1, "123.456"}, FormatCase{0.5, -1, "0.5"},
        FormatCase{0.011, -1, "0.011"}, FormatCase{100, -1, "100"}, FormatCase{2.5, -1, "2.5"},
        FormatCase{0.125, -1, "0.125"}, FormatCase{0, -1, "0"}, FormatCase{-42, -3, "-42"},
        FormatCase{999999999, -1, "999999999"},
        // Free format: scientific at 0.01 and below and at 1E9 and above.
        FormatCase{0.01, -1, "1.0000000000E-02"}, FormatCase{1E9, -1, "1.0000000000E+09"},
        FormatCase{-2E20, -1, "-2.0000000000E+20"}, FormatCase{1.7E38, -1, "1.7000000000E+38"},
        FormatCase{-0.000123456789012345, -1, "-1.2345678901E-04"},
        FormatCase{9.999999999996E20, -1, "1.0000000000E+21"}));

// The lower limit is -2147483647, so even -2147483648, which an int32_t could hold, is clamped.
TEST(RoundToLongInt, ClampsToTheSymmetricRangeAndRoundsHalvesAwayFromZero) {
  struct Case {
    Real Value;
    int32_t Expected;
  };
  for (const Case& c :
       {Case{3E9, 2147483647}, Case{-3E9, -2147483647}, Case{-2147483648.0, -2147483647},
        Case{-0.5, -1}, Case{0.49, 0}, Case{0.5, 1}, Case{2.5, 3}, Case{-2.5, -3}, Case{-1.49, -1},
        Case{2147483646.6, 2147483647}, Case{40, 40}}) {
    EXPECT_EQ(RoundToLongInt(c.Value), c.Expected) << c.Value;
  }
}

// The result alone does not tell a refused text from a real 0. Forms that C's own number parsing
// would take, such as 0x10, inf and nan, are refused as well, and 1.7E38 is the largest size
// accepted.
TEST(ReadNumber, TakesOnlyAWholeDecimalNumber) {
  struct Case {
    const char* Text;
    Real Expected;
  };
  for (const Case& c :
       {Case{"123", 123}, Case{"-500", -500}, Case{"+7", 7}, Case{"1E2", 100}, Case{"1e+2", 100},
        Case{"2.5E-1", 0.25}, Case{"5.", 5}, Case{".5", 0.5}, Case{"-.5", -0.5}, Case{"007", 7},
        Case{"99999999999", 99999999999.0}, Case{"1.7E38", 1.7E38}, Case{"1E-400", 0},
        // Not a number as a whole: 0.
        Case{"12-3", 0}, Case{"-", 0}, Case{"+", 0}, Case{"", 0}, Case{".", 0}, Case{"1E", 0},
        Case{"1E+", 0}, Case{"E5", 0}, Case{"1.2.3", 0}, Case{"--1", 0}, Case{"1 2", 0},
        Case{"0x10", 0}, Case{"inf", 0}, Case{"nan", 0},
        // Beyond 1.7E38: 0.
        Case{"1.8E38", 0}, Case{"-2E38", 0}, Case{"1E400", 0}}) {
    EXPECT_EQ(ReadNumber(c.Text), c.Expected) << '"' << c.Text << '"';
  }
  // The explicit length keeps the characters after the NUL, and the split literal stops the 3 from
  // joining the \0 as an octal escape.
  EXPECT_EQ(ReadNumber(std::string("12\0" "3", 4)), 0) << "a NUL makes the text unreadable";
}

// This has to come before the reading, since ReadNumber takes "1 2" for no number and gives 0.
TEST(RemoveSpaces, DeletesEverySpace) {
  std::string text = " 1 2  3 ";
  RemoveSpaces(text);
  EXPECT_EQ(text, "123");
  EXPECT_EQ(ReadNumber(text), 123);
}

// A set entry means that the character is refused. The space gets through because it is removed
// before the text is read; the point and the exponent letter pass only in a real field.
TEST(RefusedSets, LetThroughTheCharactersOfANumberAndNUL) {
  for (int c = 0; c < 256; ++c) {
    const bool integerPart = c == 0 || c == ' ' || c == '+' || c == '-' || (c >= '0' && c <= '9');
    const bool realPart = integerPart || c == '.' || c == 'E' || c == 'e';
    EXPECT_EQ(IntegerRefused[c], !integerPart) << c;
    EXPECT_EQ(RealRefused[c], !realPart) << c;
  }
}

// Free format gets 20 columns and an integer 11, enough for -2147483647. The other cases are 10 +
// decimals: 12 for 2 and 7 for -3.
TEST(NumberEditWidth, FollowsTheDecimals) {
  EXPECT_EQ(NumberEditWidth(-1), 20);
  EXPECT_EQ(NumberEditWidth(0), 11);
  EXPECT_EQ(NumberEditWidth(2), 12);
  EXPECT_EQ(NumberEditWidth(-3), 7);
}

}  // namespace

namespace {

using tonaril::test::ScanCodeOf;
using tonaril::test::ScriptedPc;
using EditText = tonaril::test::FreshProgram;

// In the cases below this key clears the field from the cursor to its end, so that digits of the
// old text do not stay behind what was typed.
constexpr uint8_t ScanCtrlEnd = 117;

// Each case: the field's value and decimals, what the user types (one key per script step; "@" is
// Ctrl-2, which gives NUL, and ">" Ctrl-End), the ending key, the value returned and the field's
// cells afterwards.
struct EditNumberCase {
  const char* Name;
  Real Value;
  int16_t Decimals;
  const char* Typed;
  KeyCode EndKey;
  Real Expected;
  const char* Cells;
};
// Found by googletest through the argument's type, so a failure prints the case's name and not its
// bytes.
void PrintTo(const EditNumberCase& c, std::ostream* os) { *os << c.Name; }

class EditNumberTest : public testing::TestWithParam<EditNumberCase> {
 protected:
  // Members are built before this body runs, so Pc is already in place for both resets.
  EditNumberTest() {
    ModuleState::ResetAll();
    ResetMouse();
  }
  ScriptedPc Pc;
};

TEST_P(EditNumberTest, ReadsTheEditedTextAndShowsItFormattedAgain) {
  const EditNumberCase& c = GetParam();
  // The whole script, ending key included, must be queued before EditNumber is called, because the
  // call returns only after it has read the ending key.
  for (const char* k = c.Typed; *k != '\0'; ++k) {
    if (*k == '@') {
      Pc.Key(0, 3);
    } else if (*k == '>') {
      Pc.Extended(ScanCtrlEnd);
    } else {
      Pc.Key(static_cast<uint8_t>(*k), ScanCodeOf(*k));
    }
  }
  if (c.EndKey == KeyEsc) {
    Pc.Esc();
  } else {
    Pc.Enter();
  }
  // The field begins at the cursor, so its first cell is at offset 9 of row 5.
  GotoXY(10, 5);
  const Real value = EditNumber(c.Value, c.Decimals, nullptr);
  EXPECT_EQ(value, c.Expected);
  EXPECT_EQ(Keyboard.LastKey, c.EndKey);
  const std::string cells = c.Cells;
  EXPECT_EQ(Pc.Row(5).substr(9, cells.size()), cells);
  // The cursor ends just behind the formatted text: for -500 that is column 10 + 4 = 14.
  EXPECT_EQ(WhereX(), 10 + static_cast<int>(FormatNumber(c.Expected, c.Decimals).size()));
  // Refused keys count as read too, so no key may be left over.
  EXPECT_TRUE(Pc.ScriptDone());
}

// Typing overwrites from the first cell: "-5" over "2000" leaves "-500", and "3" leaves "3000". In
// the field of twelve, "123456789.123" has one character too many, so the last 3 replaces the 2
// before it and the value is 123456789.13. The integer field drops the point and the E of "1.5E2",
// which leaves 152.
INSTANTIATE_TEST_SUITE_P(
    Fields, EditNumberTest,
    testing::Values(
        EditNumberCase{"MinusAndFiveOverTwoThousand", 2000, 0, "-5", KeyEnter, -500,
                       "-500        "},
        EditNumberCase{"SpacesAreRemoved", 0, 0, "1 2 3", KeyEnter, 123, "123         "},
        EditNumberCase{"ASignInsideIsNotANumber", 0, 0, "12-3>", KeyEnter, 0, "0           "},
        EditNumberCase{"ALoneMinus", 0, 0, "->", KeyEnter, 0, "0 "},
        EditNumberCase{"ALonePlus", 0, 0, "+>", KeyEnter, 0, "0 "},
        EditNumberCase{"AnEmptyField", 55, 0, ">", KeyEnter, 0, "0 "},
        EditNumberCase{"ElevenNinesClampToTheIntegerLimit", 0, 0, "99999999999", KeyEnter,
                       2147483647, "2147483647  "},
        EditNumberCase{"ElevenNinesNegative", 0, 0, "-99999999999", KeyEnter, -2147483647,
                       "-2147483647 "},
        EditNumberCase{"IntegerFieldRefusesPointAndExponent", 0, 0, "1.5E2>", KeyEnter, 152,
                       "152  "},
        EditNumberCase{"ARoundedFractionIsReadAsShown", 2.5, 0, "", KeyEnter, 3, "3 "},
        EditNumberCase{"ExponentInATwoDecimalField", 3.14, 2, "1E2>", KeyEnter, 100, "100.00 "},
        EditNumberCase{"TwoDecimalFieldIsTwelveWide", 0, 2, "123456789.123", KeyEnter, 123456789.13,
                       "123456789.13 "},
        EditNumberCase{"FreeFormatFieldKeepsItsDigits", 0, -1, "0.011>", KeyEnter, 0.011, "0.011 "},
        EditNumberCase{"BeyondTheRealLimit", 0, -1, "2E38>", KeyEnter, 0, "0   "},
        EditNumberCase{"NulMakesTheTextUnreadable", 7, 0, "1@>", KeyEnter, 0, "0 "},
        EditNumberCase{"NulInARealField", 7, 2, "1@>", KeyEnter, 0, "0.00 "},
        EditNumberCase{"EscStillReadsTheText", 2000, 0, "3", KeyEsc, 3000, "3000 "}),
    tonaril::test::CaseName());

TEST_F(EditText, EditsACopyWithTheCallersRefusedSet) {
  CharSet refused;
  refused.set('x');
  for (char c : std::string("axb")) pc.Key(static_cast<uint8_t>(c), ScanCodeOf(c));
  pc.Extended(ScanCtrlEnd).Key(9, 0x0F);
  GotoXY(3, 2);
  const std::string original = "hello";
  // The x is refused, so "ab" overwrites the first two letters and Ctrl-End removes the others.
  // The :: is needed because plain EditText is the fixture here.
  EXPECT_EQ(::EditText(original, 4, refused, nullptr), "ab");
  EXPECT_EQ(original, "hello");
  EXPECT_EQ(Keyboard.LastKey, KeyTab);
  // Two cells beyond the field's four are compared as well, to show that nothing was left there.
  EXPECT_EQ(pc.Row(2).substr(2, 6), "ab    ");
}

}  // namespace

#pragma once
// Numbers as text and back for the toolkit's fields: formatting with fixed decimals or in a free
// format, reading a field's text, the numeric and text field editors, and the rounding of an edited
// number to an integer.
//
// decimals of a numeric field: 0 an integer field; 1 and more that many digits after the point;
// -1 and below free format.
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/menu_record.h"
#include "toolkit/real.h"

// Limits of the integer clamps (symmetric: -2147483648 is not used).
constexpr int32_t LongIntLimit = 2147483647;
// Field texts whose magnitude passes this read as 0.
constexpr Real NumberTextLimit = 1.7E38;

// Characters a numeric field refuses: all but NUL, space, signs and digits; for a field with
// decimals also the point and the exponent letter. Both refuse every code from 128 up.
extern const CharSet IntegerRefused;
extern const CharSet RealRefused;

// Fixed notation with decimals >= 0 below 1E15; otherwise a free format: fixed with trailing zeros
// removed for 0 and magnitudes between 0.01 and 1E9 (both excluded), scientific beyond. Every
// conversion keeps 11 significant digits, the 12th rounding half away from zero.
std::string FormatNumber(Real value, int16_t decimals);
// FormatNumber at the cursor, in the current text attribute.
void WriteNumber(Real value, int16_t decimals);
void RemoveSpaces(std::string& text);
// The whole text as a decimal number ([+-]digits[.digits][E[+-]digits], digits on at least one side
// of the point); 0 when it is not one, is empty, or its magnitude passes NumberTextLimit.
Real ReadNumber(std::string_view text);
// The characters a field may hold in its editor: 20 for free format (-1), 11 for an integer field,
// decimals + 10 otherwise.
uint8_t NumberEditWidth(int16_t decimals);

// Edits the number at the cursor, then shows it formatted again; the value is read whatever key
// ended the editing (Keyboard.LastKey tells which). Integer fields are clamped to +-LongIntLimit.
Real EditNumber(Real value, int16_t decimals, HelpProcedure help);
// Edits a copy of text at the cursor and returns it as edited.
std::string EditText(const std::string& text, uint8_t width, CharSet refused, HelpProcedure help);
// Clamped to +-LongIntLimit, then rounded to the nearest integer, halves away from zero.
int32_t RoundToLongInt(Real value);

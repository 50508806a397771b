/*
 * Turns numbers into text and typed text back into numbers, and edits both kinds of field in place
 * on the screen. Formatting first reduces a value to 11 rounded decimal digits; fixed and
 * scientific notation are both built from those digits, not from the binary value. EditNumber
 * joins the two directions: it formats the value, hands the text to EditLine, parses what comes
 * back and redraws the result. Parsing reports no error, so text that is not a number simply
 * becomes 0.
 */
#include "toolkit/numeric_fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/console.h"
#include "toolkit/line_editor.h"

namespace {

constexpr int SignificantDigits = 11;
constexpr int MostFixedDecimals = 11;
constexpr int FreeFormatDecimals = 10;

CharSet RefusedExcept(std::string_view accepted) {
  CharSet refused;
  refused.set();
  refused.reset(0);
  for (char c : accepted) refused.reset(static_cast<uint8_t>(c));
  return refused;
}

// A Real as 11 significant decimal digits: |value| = d[0].D[1]..D[10] x 10^exponent. Zero has
// exponent 0.
struct Digits {
  bool Negative = false;
  std::array<char, SignificantDigits> D{};
  int Exponent = 0;
};

Digits ToDigits(Real value) {
  Digits result;
  result.Negative = value < 0;
  result.D.fill('0');
  const Real magnitude = std::fabs(value);
  // NaN and infinity leave here as zero digits too. %e prints them as words without an exponent
  // mark, so the strchr below would find nothing.
  if (!(magnitude > 0) || !std::isfinite(magnitude)) return result;

  // %e with this precision writes a double's decimal expansion exactly, so the 12th digit is the
  // value's own and not a rounding of it.
  char text[800];
  std::snprintf(text, sizeof text, "%.780e", magnitude);
  const char* exponentMark = std::strchr(text, 'e');
  result.Exponent = std::atoi(exponentMark + 1);
  result.D[0] = text[0];
  for (int i = 1; i < SignificantDigits; ++i) result.D[i] = text[i + 1];
  // The 12th digit decides the rounding. When all eleven digits are 9 the carry runs off the
  // front: 9.99999999996 becomes 1.0000000000 with the exponent raised from 0 to 1.
  if (text[SignificantDigits + 1] >= '5') {
    int i = SignificantDigits - 1;
    while (i >= 0 && result.D[i] == '9') result.D[i--] = '0';
    if (i >= 0) {
      ++result.D[i];
    } else {
      result.D[0] = '1';
      ++result.Exponent;
    }
  }
  return result;
}

// The digits with `decimals` places after the point, rounded half away from zero at the last place.
std::string FixedNotation(const Digits& digits, int decimals) {
  decimals = std::min(decimals, MostFixedDecimals);
  // The digit worth 10^place. Places outside the eleven digits read as '0', which supplies the
  // leading zeros of 0.05 and the trailing zeros of large numbers.
  auto digitAt = [&](int place) {
    const int i = digits.Exponent - place;
    return i >= 0 && i < SignificantDigits ? digits.D[i] : '0';
  };
  std::string places;  // from the highest integer place down to 10^-decimals
  for (int place = std::max(digits.Exponent, 0); place >= -decimals; --place)
    places += digitAt(place);
  // Rounds on the decimal digits, so 2.675 with 2 decimals gives 2.68 although the stored double
  // lies slightly below 2.675.
  if (digitAt(-decimals - 1) >= '5') {
    int i = static_cast<int>(places.size()) - 1;
    while (i >= 0 && places[i] == '9') places[i--] = '0';
    if (i >= 0) {
      ++places[i];
    } else {
      // The carry needs a new leading place: 9.96 with 1 decimal goes from "99" to "00" to "100",
      // shown as 10.0.
      places.insert(places.begin(), '1');
    }
  }
  std::string integerPart = places.substr(0, places.size() - decimals);
  const size_t firstNonZero = integerPart.find_first_not_of('0');
  integerPart = firstNonZero == std::string::npos ? "0" : integerPart.substr(firstNonZero);

  std::string result = digits.Negative ? "-" : "";
  result += integerPart;
  if (decimals > 0) result += "." + places.substr(places.size() - decimals);
  return result;
}

// A sign place, one digit, a point, ten digits, "E", the exponent's sign and two or more digits.
std::string ScientificNotation(const Digits& digits) {
  std::string result(1, digits.Negative ? '-' : ' ');
  result += digits.D[0];
  result += '.';
  result.append(digits.D.begin() + 1, digits.D.end());
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%02d", digits.Exponent < 0 ? '-' : '+',
                std::abs(digits.Exponent));
  return result + exponent;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipDigits(std::string_view text, size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

}  // namespace

const CharSet IntegerRefused = RefusedExcept(" +-0123456789");
const CharSet RealRefused = RefusedExcept(" +-.0123456789Ee");

std::string FormatNumber(Real value, int16_t decimals) {
  const Digits digits = ToDigits(value);
  const Real magnitude = std::fabs(value);
  if (decimals >= 0 && magnitude < 1E15) return FixedNotation(digits, decimals);
  // Free format. Both bounds are exclusive, so 0.01 itself is written as 1.0000000000E-02, while
  // 1234.5 loses its padding zeros and stays 1234.5.
  if (value == 0 || (magnitude > 0.01 && magnitude < 1E9)) {
    std::string text = FixedNotation(digits, FreeFormatDecimals);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  }
  std::string text = ScientificNotation(digits);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

void WriteNumber(Real value, int16_t decimals) { WriteText(FormatNumber(value, decimals)); }

void RemoveSpaces(std::string& text) { std::erase(text, ' '); }

// Checks the whole syntax before converting, because from_chars alone would also take "inf" and
// "nan" and would stop quietly at trailing characters. Spaces make the text invalid, so callers
// remove them first.
Real ReadNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t integerEnd = SkipDigits(text, i);
  size_t mantissaEnd = integerEnd;
  if (mantissaEnd < text.size() && text[mantissaEnd] == '.')
    mantissaEnd = SkipDigits(text, mantissaEnd + 1);
  // The point is not counted as a digit: "5." and ".5" pass, a lone "." gives 0.
  const size_t mantissaDigits =
      (integerEnd - i) + (mantissaEnd > integerEnd ? mantissaEnd - integerEnd - 1 : 0);
  if (mantissaDigits == 0) return 0;
  size_t end = mantissaEnd;
  if (end < text.size() && (text[end] == 'E' || text[end] == 'e')) {
    size_t exponentStart = end + 1;
    if (exponentStart < text.size() && (text[exponentStart] == '+' || text[exponentStart] == '-')) {
      ++exponentStart;
    }
    end = SkipDigits(text, exponentStart);
    if (end == exponentStart) return 0;
  }
  if (end != text.size()) return 0;

  // from_chars takes no leading "+".
  const size_t from = !text.empty() && text[0] == '+' ? 1 : 0;
  Real value = 0;
  const auto [last, error] = std::from_chars(text.data() + from, text.data() + text.size(), value);
  if (error != std::errc() || last != text.data() + text.size()) return 0;
  if (std::fabs(value) > NumberTextLimit) return 0;
  return value;
}

uint8_t NumberEditWidth(int16_t decimals) {
  if (decimals == -1) return 20;
  if (decimals == 0) return 11;
  return static_cast<uint8_t>(decimals + 10);
}

// The result is read back from the text whichever key ended the editing, Esc included. A value of
// 1.239 shown with 2 decimals and left untouched therefore returns as 1.24.
Real EditNumber(Real value, int16_t decimals, HelpProcedure help) {
  const int startColumn = WhereX();
  std::string text = FormatNumber(value, decimals);
  EditLine(text, NumberEditWidth(decimals), decimals == 0 ? IntegerRefused : RealRefused, help);

  // Blanks the edited text at its full length, before its spaces are removed, since the
  // reformatted number may be shorter: "007" becomes "7".
  GotoXY(startColumn, WhereY());
  WriteText(std::string(text.size(), ' '));
  RemoveSpaces(text);
  value = ReadNumber(text);
  if (decimals == 0) value = std::clamp<Real>(value, -LongIntLimit, LongIntLimit);

  GotoXY(startColumn, WhereY());
  WriteNumber(value, decimals);
  return value;
}

std::string EditText(const std::string& text, uint8_t width, CharSet refused, HelpProcedure help) {
  std::string edited = text;
  EditLine(edited, width, refused, help);
  return edited;
}

// Halves round away from zero: 2.5 gives 3, -2.5 gives -3. The clamp must precede the cast, as
// converting an out-of-range value to int32_t is undefined.
int32_t RoundToLongInt(Real value) {
  value = std::clamp<Real>(value, -LongIntLimit, LongIntLimit);
  return static_cast<int32_t>(std::round(value));
}

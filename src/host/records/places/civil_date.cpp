/*
 * Turns calendar dates into the history's texts and back, and reads the system clock as local
 * time. Date arithmetic goes through chrono's count of days, so month lengths and leap years are
 * settled there and no time zone enters it. Texts are read by fixed positions: the characters are
 * checked before their digits are converted, and the caller's date is written last. The clock
 * functions each read the clock anew, so two calls can fall on either side of midnight.
 */
#include "host/records/places/civil_date.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace host {
namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// A day past its month's end runs on into the next (30 February 2023 counts as 2 March); a month
// outside 1..12 gives an unspecified count.
sys_days ToDays(const CivilDate& date) {
  return sys_days{year{date.Year} / month{static_cast<unsigned>(date.Month)} /
                  day{static_cast<unsigned>(date.Day)}};
}

CivilDate FromDays(sys_days days) {
  const year_month_day date{days};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day()))};
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

std::string DateText(const CivilDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
  return text;
}

std::string LocalTimeText(const CivilDate& day, uint64_t ms) {
  constexpr uint64_t MsPerDay = 86'400'000;
  // Whole days in ms move the date on: 90'000'000 is one day and 3'600'000 ms, so the next date at
  // 01:00:00.000.
  const CivilDate date = AddDays(day, static_cast<int>(ms / MsPerDay));
  const uint64_t inDay = ms % MsPerDay;
  char text[32];
  std::snprintf(text, sizeof text, "%s %02u:%02u:%02u.%03u", DateText(date).c_str(),
                static_cast<unsigned>(inDay / 3'600'000),
                static_cast<unsigned>(inDay / 60'000 % 60),
                static_cast<unsigned>(inDay / 1000 % 60), static_cast<unsigned>(inDay % 1000));
  return text;
}

CivilDate AddDays(const CivilDate& date, int count) { return FromDays(ToDays(date) + days{count}); }

int DaysBetween(const CivilDate& from, const CivilDate& to) {
  // Positive when to is the later date, 0 for the same one.
  return static_cast<int>((ToDays(to) - ToDays(from)).count());
}

namespace {

// The number written by the digits at text[at .. at + count), known to be digits.
int Digits(const std::string& text, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) value = 10 * value + (text[i] - '0');
  return value;
}

}  // namespace

bool ParseDate(const std::string& text, CivilDate& date) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  const CivilDate read{Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2)};
  // Digits alone don't make a date: 2023-02-29 passes the loop and is refused by ok().
  const year_month_day calendar{year{read.Year}, month{static_cast<unsigned>(read.Month)},
                                day{static_cast<unsigned>(read.Day)}};
  if (!calendar.ok()) return false;
  date = read;
  return true;
}

bool ParseTimestamp(const std::string& text, CivilDate& date) {
  // "YYYY-MM-DD HH:MM:SS.mmm": the separators in their places, digits elsewhere.
  constexpr std::string_view Shape = "0000-00-00 00:00:00.000";
  if (text.size() != Shape.size()) return false;
  for (size_t i = 0; i < Shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // A '0' in Shape stands for any digit; its other characters must match exactly.
    if (Shape[i] == '0' ? !digit : text[i] != Shape[i]) return false;
  }
  const int hours = Digits(text, 11, 2), minutes = Digits(text, 14, 2);
  const int seconds = Digits(text, 17, 2);
  // A second of 60 is let through, as a leap second is written.
  if (hours > 23 || minutes > 59 || seconds > 60) return false;
  return ParseDate(text, date);
}

CivilDate Today() {
  const std::tm local = LocalNow();
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string LocalTimeNow() {
  const std::tm local = LocalNow();
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

uint32_t LocalHundredths(std::time_t seconds, long nanoseconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  // Rounded down to the hundredth: 01:02:03 and 450'000'000 ns give 3723 * 100 + 45 = 372345.
  return ((local.tm_hour * 60u + local.tm_min) * 60u + local.tm_sec) * 100u +
         static_cast<uint32_t>(nanoseconds / 10'000'000);
}

CivilDate StartDate(uint32_t startHundredths) {
  // The time now to the hundredth, as the start's: a start earlier in this very second is today's.
  timespec moment{};
  clock_gettime(CLOCK_REALTIME, &moment);
  std::tm local{};
  localtime_r(&moment.tv_sec, &local);
  // Taken from the same moment as today's date, so that a midnight between two clock readings
  // can't part them.
  const uint32_t now = LocalHundredths(moment.tv_sec, moment.tv_nsec);
  const CivilDate today{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  // Started at 23:50 (8'580'000) and now 00:10 (60'000): yesterday. One midnight at most is
  // counted back, so the start must be less than a day ago.
  return now < startHundredths ? AddDays(today, -1) : today;
}

}  // namespace host

#pragma once
// Local calendar dates and times as the history writes them: the PC clock counts milliseconds from
// the midnight that began the run's day.
#include <cstdint>
#include <ctime>
#include <string>

namespace host {

// A calendar date, in local time.
struct CivilDate {
  int Year = 1970;
  int Month = 1;
  int Day = 1;
  bool operator==(const CivilDate&) const = default;
};

// "YYYY-MM-DD".
std::string DateText(const CivilDate& date);
// "YYYY-MM-DD HH:MM:SS.mmm": the moment ms after the midnight that began the day.
std::string LocalTimeText(const CivilDate& day, uint64_t ms);
// The date some days later (or earlier).
CivilDate AddDays(const CivilDate& date, int days);
// Days from one date to another.
int DaysBetween(const CivilDate& from, const CivilDate& to);
// Reads "YYYY-MM-DD" at the start of the text; false when it is not a date there.
bool ParseDate(const std::string& text, CivilDate& date);
// A time as the history keeps it, exactly "YYYY-MM-DD HH:MM:SS.mmm"; its date into date.
bool ParseTimestamp(const std::string& text, CivilDate& date);

// The local time of day of a moment (seconds and nanoseconds of the system's clock), in hundredths
// of a second since midnight, as a PC's clock keeps it.
uint32_t LocalHundredths(std::time_t seconds, long nanoseconds);
// Today's local date, and the local time now as "YYYY-MM-DD HH:MM:SS".
CivilDate Today();
std::string LocalTimeNow();
// The date of the day a machine started at the local time of day startHundredths (a midnight that
// passed since is counted back).
CivilDate StartDate(uint32_t startHundredths);

}  // namespace host

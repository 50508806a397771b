/*
 * Renders the course's gathered figures in two forms, a report section to read and a CSV table.
 * Both walk the same days, pitch classes and instruments in the order the stats hold them, and
 * take their percentages from the stats' own rounding. The text can cut the days to the last few
 * and is empty without answers; the CSV lists every day and keeps its header even then.
 */
#include "host/records/history/course_section.h"

#include <algorithm>
#include <cstdio>

#include "host/base/general_midi/general_midi.h"
#include "host/records/history/session_summary.h"

namespace host {
namespace {

// The values go through C varargs, so each must match its format specifier and a std::string has
// to be passed as c_str(). Text beyond 255 characters is cut off, which is why longer parts are
// appended piece by piece.
std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string Names(const std::vector<CoursePitchClass>& pitchClasses, bool mastered) {
  std::string text;
  for (const CoursePitchClass& p : pitchClasses)
    if (p.Mastered == mastered)
      text += (text.empty() ? "" : " ") + std::string(PitchClassName(p.PitchClass));
  return text;
}

}  // namespace

std::string CourseSectionText(const CourseStats& stats, bool unicode, int days) {
  if (stats.Answers == 0) return "";
  const int dayCount = static_cast<int>(stats.Days.size());
  std::string text = Format("The course: %d %s on %d %s, up to level %d\n", stats.Answers,
                            stats.Answers == 1 ? "answer" : "answers", dayCount,
                            dayCount == 1 ? "day" : "days", stats.HighestLevel);
  text += "Day         Level  Answers  Right\n";
  // With 20 days on record and days at 14, first is 6: the six earliest are summed up in one line
  // and indices 6 to 19 are listed.
  const int first = days > 0 ? std::max(0, dayCount - days) : 0;
  if (first > 0)
    text += Format("(%d earlier %s: --table=course)\n", first, first == 1 ? "day" : "days");
  for (int i = first; i < dayCount; ++i) {
    const CourseDay& day = stats.Days[static_cast<size_t>(i)];
    std::string bar;
    for (int level = 0; level < day.Level; ++level) bar += unicode ? "\u2588" : "#";
    text += Format("%s %6d %8d %5d%%  %s\n", DateText(day.Date).c_str(), day.Level, day.Answers,
                   day.PercentRight(), bar.c_str());
  }
  // The last figure counts the pitch classes that have answers, not all twelve.
  text +=
      Format("Pitch classes mastered, %d %% of their last %d right within %.1f s: %d of %d asked\n",
             stats.Rule.RightPercent, stats.Rule.Answers, stats.Rule.LimitMs / 1000.0,
             stats.Mastered(), static_cast<int>(stats.PitchClasses.size()));
  const std::string mastered = Names(stats.PitchClasses, true);
  text += "  mastered  " + (mastered.empty() ? std::string("(none yet)") : mastered) + "\n";
  // Left out once every pitch class asked is mastered, whereas the line above stays and says so
  // when there are none.
  if (const std::string rest = Names(stats.PitchClasses, false); !rest.empty())
    text += "  not yet   " + rest + "\n";
  text += "Instrument                Answers  Right\n";
  for (const CourseInstrumentCount& timbre : stats.Timbres)
    text += Format("%-24s %8d %5d%%\n", GeneralMidiName(timbre.Patch).c_str(), timbre.Answers,
                   timbre.PercentRight());
  text +=
      "For comparison, adults trained this way for 8 weeks (21.4 h) named 7.08 pitch\n"
      "classes on average (3 to 12) at 90 % or better, within about 1.3-2.0 s.\n";
  return text;
}

const char* const CourseCsvHeader =
    "part,day,level,pitch_class,instrument,patch,answers,right,percent_right,mastered\n";

std::string CourseCsv(const CourseStats& stats) {
  std::string text = CourseCsvHeader;
  for (const CourseDay& day : stats.Days)
    text += Format("day,%s,%d,,,,%d,%d,%d,\n", DateText(day.Date).c_str(), day.Level, day.Answers,
                   day.Right, day.PercentRight());
  for (const CoursePitchClass& p : stats.PitchClasses) {
    // Put into a CourseCount only to get the same rounding as the other rows. In these rows the
    // right column holds the quick answers, so a correct but slow one is not in it.
    const CourseCount quick{p.Counted, p.Quick};
    text += Format("pitch_class,,,%s,,,%d,%d,%d,%d\n", PitchClassName(p.PitchClass), p.Counted,
                   p.Quick, quick.PercentRight(), p.Mastered ? 1 : 0);
  }
  for (const CourseInstrumentCount& timbre : stats.Timbres)
    text += Format("instrument,,,,%s,%d,%d,%d,%d,\n", GeneralMidiName(timbre.Patch).c_str(),
                   timbre.Patch, timbre.Answers, timbre.Right, timbre.PercentRight());
  return text;
}

}  // namespace host

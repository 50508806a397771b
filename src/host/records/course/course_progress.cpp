/*
 * Keeps a learner's level, the recent answers at it and their standing in step, and words them for
 * display. Entering a level discards the old answers; each new answer then goes into a bounded
 * window, from which the standing is computed afresh. A pass moves up one level, except at the
 * last, where a flag records it and later answers no longer report a pass.
 */
#include "host/records/course/course_progress.h"

#include <algorithm>
#include <cstdio>

#include "host/records/history/session_summary.h"

namespace host {
namespace {

std::string Seconds(int ms) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
  return text;
}

}  // namespace

std::string CourseProgress::Name(int pitchClass) const {
  return Degrees ? DegreeName(SemitonesFor(pitchClass, *Degrees)) : PitchClassName(pitchClass);
}

std::string CourseProgress::Names(const std::vector<int>& pitchClasses) const {
  std::string text;
  for (const int pitchClass : pitchClasses) text += (text.empty() ? "" : " ") + Name(pitchClass);
  return text;
}

CourseProgress::CourseProgress(Setup setup) : Criterion(setup.Criterion), Degrees(setup.Degrees) {
  // This must precede the loop: it sets the level's notes that the answers are checked against,
  // and it empties the window they go into.
  Enter(setup.Level);
  for (const CourseAnswer& answer : setup.Counted) {
    if (std::find(LevelNotes.begin(), LevelNotes.end(), answer.Asked) == LevelNotes.end()) continue;
    AtLevel.push_back(answer);
  }
  if (AtLevel.size() > static_cast<size_t>(Criterion.Answers))
    AtLevel.erase(AtLevel.begin(), AtLevel.end() - Criterion.Answers);
  // A standing that already passes does not move the level here; CourseRun::Begin looks at it and
  // starts again one level higher.
  Now = StandingOf(AtLevel, CourseLevelAdds(Current, Degrees.has_value()), Criterion);
}

void CourseProgress::Enter(int level) {
  Current = std::clamp(level, CourseFirstLevel, CourseLastLevel);
  LevelNotes = CourseLevelNotes(Current, Degrees.has_value());
  AtLevel.clear();
  Now = {};
}

bool CourseProgress::Answered(const CourseAnswer& answer) {
  Added.reset();
  AtLevel.push_back(answer);
  // One removal is enough, since the window never holds more than the criterion's count before an
  // answer is added.
  if (AtLevel.size() > static_cast<size_t>(Criterion.Answers)) AtLevel.erase(AtLevel.begin());
  Now = StandingOf(AtLevel, CourseLevelAdds(Current, Degrees.has_value()), Criterion);
  if (!Now.Passed || PassedLast) return false;
  if (Current == CourseLastLevel) {
    PassedLast = true;
    return true;
  }
  Enter(Current + 1);
  // Taken after Enter, so the last note is the one the new level brought in.
  Added = LevelNotes.back();
  return true;
}

std::string CourseProgress::StatusText(bool wide) const {
  std::string text = "level " + std::to_string(Current);
  if (wide) {
    text += ": " + Names(LevelNotes);
  } else if (Current > CourseFirstLevel) {
    text += " \u00B7 +" + Name(LevelNotes.back());
  }
  if (PassedLast) return text + " \u00B7 passed";
  // The total is the count needed, not the answers so far: 5 right of 6 given shows as 5/20 when
  // 20 are required.
  text += " \u00B7 " + std::to_string(Now.Right) + "/" + std::to_string(Criterion.Answers) +
          " right";
  if (Now.Counted > 0) text += " \u00B7 " + Seconds(Now.MedianMs);
  return text;
}

std::string CourseProgress::SummaryText() const {
  std::string text = std::string(Degrees ? "Course in a key" : "Course") + ": level " +
                     std::to_string(Current) + " (" + Names(LevelNotes) + ")";
  if (PassedLast) return text + ", passed: every pitch class\n";
  if (Now.Counted == 0) return text + ", no answers at it yet\n";
  return text + ", " + std::to_string(Now.Right) + " of the last " + std::to_string(Now.Counted) +
         " right, " + Seconds(Now.MedianMs) + "\n";
}

}  // namespace host

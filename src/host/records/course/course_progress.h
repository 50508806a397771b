#pragma once
// A learner's way through the course in one run: the level practised, the answers at it that
// count towards passing, and the passing itself, which moves the learner one level up (a bad
// stretch after it does not take it away). Program thread only.
#include <optional>
#include <string>
#include <vector>

#include "host/records/course/course_plan.h"
#include "host/records/keys/musical_key.h"

namespace host {

class CourseProgress {
 public:
  struct Setup {
    int Level = CourseFirstLevel;  // where the run starts
    CourseCriterion Criterion;
    // The answers at that level that count already (the last run's, from the history), oldest
    // first.
    std::vector<CourseAnswer> Counted;
    // In a key: the course on degrees, the set's pitch classes standing for them in the mode, and
    // the texts naming the degrees.
    std::optional<KeyMode> Degrees = std::nullopt;
  };
  explicit CourseProgress(Setup setup);

  int Level() const { return Current; }
  // The pitch classes practised now, in the course's order.
  const std::vector<int>& Notes() const { return LevelNotes; }
  // An answer to a question of the current level. True when it passed the level: the level is one
  // up from the next question on (at the last level it stays, passed).
  bool Answered(const CourseAnswer& answer);
  CourseStanding Standing() const { return Now; }
  // The pitch class the last pass added, until the next answer after it; nullopt otherwise.
  std::optional<int> JustAdded() const { return Added; }
  // "level 3 · +F# · 17/20 right · 1.6 s"; wide, with the level's pitch classes in place of the
  // one it added: "level 3: C E G# D F# · 17/20 right · 1.6 s".
  std::string StatusText(bool wide) const;
  // The line after "Bye": "Course: level 3 (C E G# D F#), 17 of the last 20 right, 1.6 s".
  std::string SummaryText() const;

 private:
  void Enter(int level);
  std::string Names(const std::vector<int>& pitchClasses) const;
  std::string Name(int pitchClass) const;

  CourseCriterion Criterion;
  std::optional<KeyMode> Degrees;
  int Current = CourseFirstLevel;
  std::vector<int> LevelNotes;
  std::vector<CourseAnswer> AtLevel;  // at most the criterion's count, oldest first
  CourseStanding Now;
  std::optional<int> Added;
  bool PassedLast = false;  // the last level passed: the course is done
};

}  // namespace host

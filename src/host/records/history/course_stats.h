#pragma once
// The course's figures in --stats, collected an answer at a time from its answers (course_reading),
// none kept: the highest level by day, the pitch classes mastered, the accuracy per instrument.
#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "host/records/history/course_reading.h"
#include "host/records/places/civil_date.h"

namespace host {

// A pitch class is mastered when at least this share of its last answers at the course were right
// and quick (within the time, and with no replay before them, which the course counts as slow).
struct MasteryRule {
  int Answers = 20;
  int RightPercent = 90;
  int LimitMs = 2000;  // the course's own time
};

struct CourseCount {
  int Answers = 0;
  int Right = 0;
  int PercentRight() const;  // rounded to the nearest, a half up
};

struct CourseDay : CourseCount {
  CivilDate Date;
  int Level = 0;  // the highest of the day's answers
};

struct CoursePitchClass {
  int PitchClass = 0;
  int Counted = 0;  // its last answers, at most the rule's count
  int Quick = 0;    // of them right and quick
  bool Mastered = false;
};

struct CourseInstrumentCount : CourseCount {
  int Patch = 0;  // General MIDI program, 0..127
};

struct CourseStats {
  MasteryRule Rule;
  int Answers = 0;
  int HighestLevel = 0;
  std::vector<CourseDay> Days;                 // the days with answers at the course, oldest first
  std::vector<CoursePitchClass> PitchClasses;  // those asked, C first
  std::vector<CourseInstrumentCount> Timbres;  // the instruments asked on, by program number
  int Mastered() const;
};

class CourseStatsCollector {
 public:
  explicit CourseStatsCollector(MasteryRule rule = {}) { Stats.Rule = rule; }
  // In any order of the answers: a pitch class's last are the newest by id.
  void Add(const StoredCourseAnswer& answer);
  CourseStats Done();

 private:
  CourseStats Stats;
  std::map<std::tuple<int, int, int>, CourseDay> Days;
  std::array<CourseCount, 128> Patches{};
  // Each pitch class's newest answers as (id, right and quick), a heap with the oldest on top.
  std::array<std::vector<std::pair<int64_t, bool>>, 12> Newest;
};

}  // namespace host

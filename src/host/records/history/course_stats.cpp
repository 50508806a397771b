/*
 * Gathers course answers one at a time into totals per day, per patch and per pitch class, then
 * turns them into the finished stats. Add keeps just the newest answers of each pitch class, as
 * many as the rule asks for, so memory doesn't grow with the history. Done appends to the stats
 * and moves them out, so it is called once, after the last Add.
 */
#include "host/records/history/course_stats.h"

#include <algorithm>
#include <functional>

namespace host {

int CourseCount::PercentRight() const {
  // Rounds to the nearest whole percent in integers, halves up: 2 right of 3 gives 403 / 6 = 67,
  // and 1 of 8 gives 208 / 16 = 13.
  return Answers ? (200 * Right + Answers) / (2 * Answers) : 0;
}

int CourseStats::Mastered() const {
  return static_cast<int>(std::count_if(PitchClasses.begin(), PitchClasses.end(),
                                        [](const CoursePitchClass& p) { return p.Mastered; }));
}

void CourseStatsCollector::Add(const StoredCourseAnswer& answer) {
  ++Stats.Answers;
  Stats.HighestLevel = std::max(Stats.HighestLevel, answer.Level);
  // An answer whose date can't be parsed still counts in the totals, but in no day.
  if (CivilDate date; ParseDate(answer.AnsweredAt, date)) {
    CourseDay& day = Days[{date.Year, date.Month, date.Day}];
    day.Date = date;
    day.Level = std::max(day.Level, answer.Level);
    ++day.Answers;
    day.Right += answer.Correct;
  }
  CourseCount& patch = Patches[static_cast<size_t>(std::clamp(answer.Patch, 0, 127))];
  ++patch.Answers;
  patch.Right += answer.Correct;
  const bool quick = answer.Correct && answer.Replays == 0 &&
                     answer.ResponseMs <= static_cast<uint32_t>(Stats.Rule.LimitMs);
  auto& newest = Newest[static_cast<size_t>(answer.QuestionNote % 12)];
  // Answers may come in an order other than that of their ids, so once the heap is full a newcomer
  // replaces the smallest id only if its own is larger.
  const auto older = std::greater<>();  // the heap's top the smallest id
  if (newest.size() < static_cast<size_t>(Stats.Rule.Answers)) {
    newest.emplace_back(answer.Id, quick);
    std::push_heap(newest.begin(), newest.end(), older);
  } else if (!newest.empty() && answer.Id > newest.front().first) {
    std::pop_heap(newest.begin(), newest.end(), older);
    newest.back() = {answer.Id, quick};
    std::push_heap(newest.begin(), newest.end(), older);
  }
}

CourseStats CourseStatsCollector::Done() {
  for (const auto& [key, day] : Days) Stats.Days.push_back(day);
  for (int pitchClass = 0; pitchClass < 12; ++pitchClass) {
    const auto& newest = Newest[static_cast<size_t>(pitchClass)];
    if (newest.empty()) continue;
    CoursePitchClass figures{pitchClass, static_cast<int>(newest.size()), 0, false};
    for (const auto& [id, quick] : newest) figures.Quick += quick;
    // Too few answers never count as mastered, even if all were quick. Under a rule of 20 answers
    // at 90 %, 18 quick ones are just enough: 1800 >= 1800.
    figures.Mastered = figures.Counted >= Stats.Rule.Answers &&
                       100 * figures.Quick >= Stats.Rule.RightPercent * figures.Counted;
    Stats.PitchClasses.push_back(figures);
  }
  for (int program = 0; program < 128; ++program) {
    const CourseCount& count = Patches[static_cast<size_t>(program)];
    if (count.Answers == 0) continue;
    CourseInstrumentCount timbre;
    static_cast<CourseCount&>(timbre) = count;
    timbre.Patch = program;
    Stats.Timbres.push_back(timbre);
  }
  return std::move(Stats);
}

}  // namespace host

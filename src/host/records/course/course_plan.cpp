/*
 * Builds the order in which pitch classes enter the course and weighs a run of answers against the
 * criterion for passing a level. The notes of a level are a prefix of that order, and what a level
 * adds is the end of that prefix, so both follow from the one sequence. The functions keep no
 * state: the caller holds the answers and passes them in, oldest first.
 */
#include "host/records/course/course_plan.h"

#include <algorithm>

namespace host {
namespace {

// The distance of two pitch classes around the circle of semitones: 0 to 6.
int Around(int a, int b) {
  // The second remainder lifts a negative difference into 0..11: for 1 and 11, -10 becomes 2, and
  // the shorter way round is 2, not 10.
  const int d = ((a - b) % 12 + 12) % 12;
  return std::min(d, 12 - d);
}

}  // namespace

std::vector<int> CourseOrder(bool degrees) {
  if (degrees) return {0, 7, 4, 5, 9, 2, 11, 10, 3, 6, 8, 1};
  std::vector<int> order = {0, 4, 8};  // C E G#: major thirds apart, the circle in three
  while (order.size() < 12) {
    int best = -1, bestDistance = -1;
    for (int candidate = 0; candidate < 12; ++candidate) {
      if (std::find(order.begin(), order.end(), candidate) != order.end()) continue;
      int nearest = 12;
      for (const int in : order) nearest = std::min(nearest, Around(candidate, in));
      // The strict comparison keeps the lowest candidate on a tie: after 0 4 8, the candidates 2,
      // 6 and 10 all lie 2 away, so 2 enters first.
      if (nearest > bestDistance) best = candidate, bestDistance = nearest;  // ties: lowest first
    }
    order.push_back(best);
  }
  return order;
}

std::vector<int> CourseLevelNotes(int level, bool degrees) {
  const int clamped = std::clamp(level, CourseFirstLevel, CourseLastLevel);
  std::vector<int> order = CourseOrder(degrees);
  order.resize(CourseFirstNotes + clamped - CourseFirstLevel);
  return order;
}

std::vector<int> CourseLevelAdds(int level, bool degrees) {
  std::vector<int> notes = CourseLevelNotes(level, degrees);
  if (level <= CourseFirstLevel) return notes;
  return {notes.back()};
}

CourseStanding StandingOf(const std::vector<CourseAnswer>& answers, const std::vector<int>& added,
                          const CourseCriterion& criterion) {
  CourseStanding standing;
  const size_t counted = std::min(answers.size(), static_cast<size_t>(criterion.Answers));
  const auto first = answers.end() - static_cast<long>(counted);
  std::vector<int> times;
  for (auto answer = first; answer != answers.end(); ++answer) {
    standing.Right += answer->Right ? 1 : 0;
    // A quick answer after a replay still weighs on the median as too slow: 900 ms with a limit of
    // 2000 counts as 2001.
    times.push_back(answer->AfterReplay ? std::max(answer->ResponseMs, criterion.LimitMs + 1)
                                        : answer->ResponseMs);
  }
  standing.Counted = static_cast<int>(counted);
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    standing.MedianMs = times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
  }
  bool addedRight = true;
  for (const int pitchClass : added) {
    int asked = 0, right = 0;
    for (auto answer = first; answer != answers.end(); ++answer) {
      if (answer->Asked != pitchClass) continue;
      ++asked;
      right += answer->Right ? 1 : 0;
    }
    // A pitch class not asked among them has not shown it is known.
    if (asked == 0 || 100 * right < criterion.AddedRightPercent * asked) addedRight = false;
  }
  // The count comes first because a few perfect answers must not pass: with no answers the
  // percentage and median tests would both hold.
  standing.Passed = standing.Counted >= criterion.Answers &&
                    100 * standing.Right >= criterion.RightPercent * standing.Counted &&
                    standing.MedianMs <= criterion.LimitMs && addedRight;
  return standing;
}

}  // namespace host

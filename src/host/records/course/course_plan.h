#pragma once
// The course: the pitch classes a learner practises, level by level, and when a level is passed.
// Level 1 is C E G#, no two closer than a major third; each level after adds the pitch class
// farthest, around the circle of semitones, from those already in (the lowest from C on a tie), up
// to all twelve at level 10. In a key the course is one of degrees, of the practice set's pitch
// classes that stand for them: 1 5 3, then 4 6 2 7, then b7 b3 #4 b6 b2 in major (the set's C G E,
// F A D B, A# D# F# G# C#: in minor 1 5 b3, 4 b6 2 b7, 3 b2 7 #4 6), the diatonic degrees first. A
// level is passed by its last answers being right and quick, and each pitch class it added being
// right on its own.
#include <cstdint>
#include <vector>

namespace host {

constexpr int CourseFirstLevel = 1;
constexpr int CourseLastLevel = 10;
constexpr int CourseFirstNotes = 3;  // level 1's pitch classes

// The twelve pitch classes in the order the course takes them in (0 = C), of the course on
// degrees with degrees: level N practises the first N + 2.
std::vector<int> CourseOrder(bool degrees = false);
// The pitch classes of a level (clamped to 1..10), in the course's order.
std::vector<int> CourseLevelNotes(int level, bool degrees = false);
// The pitch classes a level added to the one before it: all three at level 1, one after.
std::vector<int> CourseLevelAdds(int level, bool degrees = false);

// An answer at the current level, as the criterion weighs it.
struct CourseAnswer {
  int Asked = 0;  // pitch class
  bool Right = false;
  int ResponseMs = 0;
  bool AfterReplay = false;  // the note was replayed before the answer: counts as over the limit
};

struct CourseCriterion {
  int Answers = 20;             // the last answers that count, at least this many at the level
  int RightPercent = 90;        // of them right, at least
  int LimitMs = 2000;           // their median response time, at most
  int AddedRightPercent = 80;   // each added pitch class right in its own answers among them
};

// Where a level stands: its last answers (at most the criterion's count), how many were right,
// their median time, and whether that passes.
struct CourseStanding {
  int Counted = 0;
  int Right = 0;
  int MedianMs = 0;  // over the limit for an answer after a replay; 0 with no answers
  bool Passed = false;
};

// answers: this level's answers, oldest first; added: the pitch classes the level added.
CourseStanding StandingOf(const std::vector<CourseAnswer>& answers, const std::vector<int>& added,
                          const CourseCriterion& criterion = {});

}  // namespace host

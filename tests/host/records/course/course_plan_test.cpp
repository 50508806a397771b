// The course's order of pitch classes and its criterion for passing a level.
#include "host/records/course/course_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/records/keys/musical_key.h"

namespace {

using host::CourseAnswer;
using host::StandingOf;

TEST(CoursePlan, LevelsAddTheFarthestPitchClassLowestFirstUpToTwelve) {
  EXPECT_EQ(host::CourseOrder(), (std::vector<int>{0, 4, 8, 2, 6, 10, 1, 3, 5, 7, 9, 11}));
  EXPECT_EQ(host::CourseLevelNotes(1), (std::vector<int>{0, 4, 8}));
  EXPECT_EQ(host::CourseLevelNotes(2), (std::vector<int>{0, 4, 8, 2}));
  EXPECT_EQ(host::CourseLevelNotes(10).size(), 12u);
  EXPECT_EQ(host::CourseLevelNotes(11), host::CourseLevelNotes(10));
  EXPECT_EQ(host::CourseLevelNotes(0), host::CourseLevelNotes(1));
  EXPECT_EQ(host::CourseLevelAdds(1), (std::vector<int>{0, 4, 8}));
  EXPECT_EQ(host::CourseLevelAdds(3), (std::vector<int>{6}));
}

// In a key, the set's pitch classes for 1 5 3, then 4 6 2 7, then b7 b3 #4 b6 b2 in major, which
// in minor are 1 5 b3, 4 b6 2 b7, 3 b2 7 #4 6: the diatonic degrees first in either mode.
TEST(CoursePlan, InAKeyTheDiatonicDegreesComeFirst) {
  const std::vector<int> order = host::CourseOrder(true);
  std::vector<std::string> major, minor;
  for (const int setPitchClass : order) {
    major.emplace_back(host::DegreeName(host::SemitonesFor(setPitchClass, host::KeyMode::Major)));
    minor.emplace_back(host::DegreeName(host::SemitonesFor(setPitchClass, host::KeyMode::Minor)));
  }
  EXPECT_EQ(major, (std::vector<std::string>{"1", "5", "3", "4", "6", "2", "7", "b7", "b3", "#4",
                                             "b6", "b2"}));
  EXPECT_EQ(minor, (std::vector<std::string>{"1", "5", "b3", "4", "b6", "2", "b7", "3", "b2", "7",
                                             "#4", "6"}));
  EXPECT_EQ(host::CourseLevelNotes(1, true), (std::vector<int>{0, 7, 4}));
  EXPECT_EQ(host::CourseLevelAdds(2, true), (std::vector<int>{5}));
  EXPECT_EQ(host::CourseLevelNotes(10, true).size(), 12u);
}

// Level 2 (C E G# and the added D): answers asked round the four in turn, each taking the time
// given; the wrong ones are the first asked of the pitch class given.
struct Stretch {
  const char* What;
  int Answers;
  int Wrong;
  int WrongOn;  // the pitch class the wrong answers were asked as
  int Ms;       // every answer's time, but for the two below
  int SlowMs;   // the time of the slowest few: how many is Slow
  int Slow;
  int Replays;  // answers after a replay, their own time quick
  bool Passed;
};

std::vector<CourseAnswer> Play(const Stretch& s) {
  const int notes[] = {0, 4, 8, 2};
  std::vector<CourseAnswer> answers;
  int wrongLeft = s.Wrong;
  for (int i = 0; i < s.Answers; ++i) {
    CourseAnswer answer{notes[i % 4], true, i < s.Slow ? s.SlowMs : s.Ms, false};
    if (answer.Asked == s.WrongOn && wrongLeft > 0) answer.Right = false, --wrongLeft;
    if (i >= s.Answers - s.Replays) answer.AfterReplay = true;
    answers.push_back(answer);
  }
  return answers;
}

TEST(CoursePlan, ALevelIsPassedByTwentyAnswersRightQuickAndTheAddedNoteRightOnItsOwn) {
  const Stretch cases[] = {
      {"19 answers are not yet enough", 19, 0, 0, 900, 0, 0, 0, false},
      {"18 of 20 right with a median of 1.9 s passes", 20, 2, 0, 1900, 0, 0, 0, true},
      {"18 of 20 right with a median of 2.1 s does not", 20, 2, 0, 2100, 0, 0, 0, false},
      {"17 of 20 right does not", 20, 3, 0, 900, 0, 0, 0, false},
      {"the added D right 3 of 5 does not", 20, 2, 2, 900, 0, 0, 0, false},
      {"the added D right 4 of 5 does", 20, 1, 2, 900, 0, 0, 0, true},
      {"ten slow answers of twenty make the median slow", 20, 0, 0, 900, 2500, 11, 0, false},
      {"nine slow answers of twenty leave it quick", 20, 0, 0, 900, 2500, 9, 0, true},
      {"answers after a replay count as over the limit", 20, 0, 0, 900, 0, 0, 11, false},
      {"the last twenty count, not earlier misses", 40, 0, 0, 900, 2500, 20, 0, true},
  };
  for (const Stretch& s : cases) {
    const auto standing = StandingOf(Play(s), host::CourseLevelAdds(2));
    EXPECT_EQ(standing.Passed, s.Passed) << s.What;
    EXPECT_EQ(standing.Counted, std::min(s.Answers, 20)) << s.What;
  }
}

TEST(CoursePlan, TheStandingTellsTheRightAnswersAndTheMedianOfTheLastOnes) {
  const auto standing = StandingOf(Play({"", 20, 3, 0, 1600, 0, 0, 0, false}), {0, 4, 8});
  EXPECT_EQ(standing.Right, 17);
  EXPECT_EQ(standing.MedianMs, 1600);
  EXPECT_EQ(StandingOf({}, {0}).MedianMs, 0);
  // An added pitch class never asked among them has not been shown to be known.
  std::vector<CourseAnswer> onlyC(20, CourseAnswer{0, true, 500, false});
  EXPECT_FALSE(StandingOf(onlyC, {2}).Passed);
  EXPECT_TRUE(StandingOf(onlyC, {0}).Passed);
}

}  // namespace

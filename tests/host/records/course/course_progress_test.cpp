// A learner's way through the course: a level passed by its criterion moves one up and adds a pitch
// class, a bad stretch after it takes nothing away, answers kept from an earlier run count, and the
// status line and the lines after "Bye" say where the level stands.
#include "host/records/course/course_progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::CourseAnswer;
using host::CourseProgress;

CourseProgress::Setup At(int level, std::vector<CourseAnswer> counted = {}) {
  CourseProgress::Setup setup;
  setup.Level = level;
  setup.Counted = std::move(counted);
  return setup;
}

// Quick right answers round the level's pitch classes.
void Quick(CourseProgress& course, int count, bool right = true, int ms = 800) {
  for (int i = 0; i < count; ++i) {
    const std::vector<int>& notes = course.Notes();
    course.Answered({notes[i % notes.size()], right, ms, false});
  }
}

TEST(CourseProgress, TwentyQuickRightAnswersPassALevelAndAWrongStretchTakesNothingAway) {
  CourseProgress course({});
  EXPECT_EQ(course.Level(), 1);
  EXPECT_EQ(course.Notes(), (std::vector<int>{0, 4, 8}));
  Quick(course, 19);
  EXPECT_EQ(course.Level(), 1) << "19 are not enough";
  EXPECT_TRUE(course.Answered({0, true, 800, false}));
  EXPECT_EQ(course.Level(), 2);
  EXPECT_EQ(course.JustAdded(), 2);  // D
  EXPECT_EQ(course.Notes(), (std::vector<int>{0, 4, 8, 2}));
  EXPECT_EQ(course.Standing().Counted, 0) << "the new level starts afresh";
  Quick(course, 30, false, 4000);
  EXPECT_EQ(course.Level(), 2);
  EXPECT_EQ(course.JustAdded(), std::nullopt);
  EXPECT_EQ(course.Standing().Right, 0);
  Quick(course, 20);
  EXPECT_EQ(course.Level(), 3);
}

TEST(CourseProgress, AnswersKeptFromAnEarlierRunCountAtTheirLevel) {
  std::vector<CourseAnswer> kept;
  for (int i = 0; i < 25; ++i) kept.push_back({i % 2 ? 0 : 4, true, 700, false});
  kept.push_back({6, true, 700, false});  // F#, of no pitch class at level 1: not counted
  CourseProgress course(At(1, kept));
  EXPECT_EQ(course.Standing().Counted, 20);
  EXPECT_FALSE(course.Standing().Passed) << "G#, one it added, not asked among them";
  EXPECT_TRUE(course.Answered({8, true, 700, false}));
  EXPECT_EQ(course.Level(), 2);
}

TEST(CourseProgress, TheLastLevelPassedStaysAndLevelsOutOfRangeAreClamped) {
  CourseProgress course(At(14));
  EXPECT_EQ(course.Level(), 10);
  EXPECT_EQ(course.Notes().size(), 12u);
  Quick(course, 40);
  EXPECT_EQ(course.Level(), 10);
  EXPECT_EQ(course.StatusText(false), "level 10 \u00B7 +B \u00B7 passed");
  EXPECT_EQ(CourseProgress(At(0)).Level(), 1);
}

TEST(CourseProgress, TheStatusSaysTheLevelWhatItAddedAndWhereTheCriterionStands) {
  CourseProgress course(At(3));
  EXPECT_EQ(course.StatusText(false), "level 3 \u00B7 +F# \u00B7 0/20 right");
  for (int i = 0; i < 17; ++i) course.Answered({course.Notes()[i % 5], true, 1600, false});
  EXPECT_EQ(course.StatusText(false), "level 3 \u00B7 +F# \u00B7 17/20 right \u00B7 1.6 s");
  EXPECT_EQ(course.StatusText(true), "level 3: C E G# D +F# \u00B7 17/20 right \u00B7 1.6 s");
  EXPECT_EQ(course.SummaryText(),
            "Course: level 3 (C E G# D F#), 17 of the last 17 right, 1.6 s\n");
  EXPECT_EQ(CourseProgress({}).StatusText(false), "level 1 \u00B7 0/20 right");
  EXPECT_EQ(CourseProgress({}).SummaryText(), "Course: level 1 (C E G#), no answers at it yet\n");
}

}  // namespace

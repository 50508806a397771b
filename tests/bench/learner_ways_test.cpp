// The learner bench's ways of drawing questions: each through the program's draw and the host's
// sources to the goals, the course level by level, and each run repeated alike from its seed.
#include "learner/learner_ways.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using bench::Way;

bench::WaySetup LearnerAt(double rate, int cap) {
  bench::WaySetup setup;
  setup.Cap = cap;
  setup.Learner.LearnRate = rate;
  setup.Learner.ComparisonRate = rate;
  return setup;
}

TEST(LearnerWays, AQuickLearnerReachesEveryGoalInTurnAndTheCourseClimbsToIt) {
  for (const Way way : {Way::Plain, Way::Focus, Way::Course}) {
    SCOPED_TRACE(static_cast<int>(way));
    const bench::WaySetup setup = LearnerAt(0.5, 5000);
    const bench::WayRun run = bench::RunWay(way, setup);
    ASSERT_EQ(run.AnswersTo.size(), 3u);
    // Each of the seven asked at least once before seven are named.
    EXPECT_GE(run.AnswersTo[0], 3);
    EXPECT_GE(run.AnswersTo[1], run.AnswersTo[0]);
    EXPECT_GE(run.AnswersTo[2], std::max(run.AnswersTo[1], 7));
    EXPECT_EQ(run.Answers, run.AnswersTo[2]);
    if (way != Way::Course) {
      EXPECT_EQ(run.CourseLevel, 0);
      continue;
    }
    // Level 1 passes after its 20 answers at the earliest; seven named needs level 5's seven.
    EXPECT_GE(run.LevelAt[2], 20);
    EXPECT_GE(run.CourseLevel, 5);
    EXPECT_GE(run.AnswersTo[2], run.LevelAt[5]);
    for (int level = 3; level <= run.CourseLevel; ++level)
      EXPECT_GE(run.LevelAt[level], run.LevelAt[level - 1] + 20) << level;
  }
}

TEST(LearnerWays, ALearnerWhoNeverLearnsReachesNothingAndStaysAtLevelOne) {
  for (const Way way : {Way::Plain, Way::Focus, Way::Course}) {
    SCOPED_TRACE(static_cast<int>(way));
    const bench::WayRun run = bench::RunWay(way, LearnerAt(0, 400));
    EXPECT_EQ(run.Answers, 400);
    EXPECT_EQ(run.AnswersTo, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(run.LevelAt[2], -1);
    EXPECT_EQ(run.CourseLevel, way == Way::Course ? 1 : 0);
  }
}

// The same seed gives the same run whatever ran before it; another seed another run.
TEST(LearnerWays, ASeedGivesTheSameRunAfterAnyOther) {
  for (const Way way : {Way::Plain, Way::Focus, Way::Course}) {
    SCOPED_TRACE(static_cast<int>(way));
    bench::WaySetup setup = LearnerAt(0.01, 20000);
    setup.Seed = 5;
    const bench::WayRun first = bench::RunWay(way, setup);
    setup.Seed = 6;
    const bench::WayRun other = bench::RunWay(way, setup);
    bench::RunWay(way == Way::Course ? Way::Focus : Way::Course, setup);
    setup.Seed = 5;
    const bench::WayRun again = bench::RunWay(way, setup);
    EXPECT_EQ(again.AnswersTo, first.AnswersTo);
    EXPECT_EQ(again.LevelAt, first.LevelAt);
    EXPECT_NE(other.AnswersTo, first.AnswersTo);
  }
}

}  // namespace

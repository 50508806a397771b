// The course's note source: every question a pitch class of the level, in the octave the program
// drew, the missed ones more often; a passed level's new pitch class asked from the next question.
#include "host/records/course/course_source.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using host::CourseProgress;
using host::CourseSource;

TEST(CourseSource, AsksTheLevelsPitchClassesInTheDrawnOctaveTheMissedOneMoreOften) {
  CourseProgress progress({});
  host::FocusTally tally;
  for (int i = 0; i < 20; ++i) tally.Add(4, false);  // E always missed
  for (int i = 0; i < 20; ++i) tally.Add(0, true), tally.Add(8, true);
  CourseSource source(progress, tally, 7);
  std::array<int, 12> asked{};
  for (int i = 0; i < 3000; ++i) {
    const int drawn = i % 4;
    const int note = CourseSource::Source(&source, 3, 4, drawn);
    ASSERT_EQ(note / 12, 3 + drawn) << note;
    ++asked[note % 12];
  }
  EXPECT_EQ(asked[0] + asked[4] + asked[8], 3000) << "only C E G# at level 1";
  EXPECT_GT(asked[4], asked[0] + asked[8]) << "E, missed, comes more often";
  EXPECT_GT(asked[0], 200) << "no pitch class disappears";
  EXPECT_GT(asked[8], 200);
}

TEST(CourseSource, ANewLevelsPitchClassIsAskedFromTheNextQuestion) {
  CourseProgress progress({});
  CourseSource source(progress, {}, 1);
  for (int i = 0; i < 20; ++i) progress.Answered({progress.Notes()[i % 3], true, 500, false});
  ASSERT_EQ(progress.Level(), 2);
  bool askedD = false;
  for (int i = 0; i < 200 && !askedD; ++i) askedD = source.Note(4, 2, 0) % 12 == 2;
  EXPECT_TRUE(askedD);
}

}  // namespace

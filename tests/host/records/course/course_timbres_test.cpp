// The course's other instruments: none below level 3, about one question in four from there on,
// only from the course's set and never the settings' own patch, the same draws for the same seed.
#include "host/records/course/course_timbres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using host::CourseTimbreDraw;
using host::CourseTimbreName;
using host::CourseTimbres;

// At one in four, 4000 draws give about 1000 other instruments, with a standard deviation near 27,
// so the bounds used below (880 and 1120) leave over four deviations on either side.
constexpr int Draws = 4000;

bool InTheSet(int patch) {
  return std::any_of(CourseTimbres.begin(), CourseTimbres.end(),
                     [patch](const host::CourseTimbre& t) { return t.Patch == patch; });
}

TEST(CourseTimbres, NoneBeforeLevelThree) {
  CourseTimbreDraw draw(1);
  for (const int level : {0, 1, 2})
    for (int i = 0; i < Draws; ++i) ASSERT_EQ(draw.Draw(level, 0), -1) << "level " << level;
}

TEST(CourseTimbres, AboutOneInFourFromTheSetAndNeverTheSettingsOwn) {
  // Patch 0 is not in the set, while 11 and 52 are, so the cases cover settings that take nothing
  // from the choice and settings that remove one instrument from it.
  const struct {
    int Level;
    int SettingsPatch;
  } cases[] = {{3, 0}, {6, 0}, {10, 0}, {3, 11}, {7, 52}};
  for (const auto& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.Level) + ", settings' patch " +
                 std::to_string(c.SettingsPatch));
    // A fixed seed, started anew for each case, keeps the counts the same from run to run.
    CourseTimbreDraw draw(20270105);
    std::map<int, int> drawn;  // patch: times
    int others = 0;
    for (int i = 0; i < Draws; ++i) {
      const int patch = draw.Draw(c.Level, c.SettingsPatch);
      // A negative draw means the question stays on the settings' patch, so it counts as no other
      // instrument.
      if (patch < 0) continue;
      ++others;
      ++drawn[patch];
      ASSERT_TRUE(InTheSet(patch)) << patch;
      ASSERT_NE(patch, c.SettingsPatch);
    }
    EXPECT_GT(others, Draws * 22 / 100);
    EXPECT_LT(others, Draws * 28 / 100);
    // The settings' own patch can't be drawn, so when it belongs to the set one fewer distinct
    // patch is expected.
    const size_t wanted = CourseTimbres.size() - (InTheSet(c.SettingsPatch) ? 1 : 0);
    EXPECT_EQ(drawn.size(), wanted) << "every other instrument comes";
  }
}

TEST(CourseTimbres, TheSameSeedDrawsTheSame) {
  CourseTimbreDraw first(5), second(5), third(6);
  std::vector<int> a, b, c;
  for (int i = 0; i < 200; ++i) {
    // The draws are interleaved, so state shared between the generators would make the two equal
    // seeds drift apart.
    a.push_back(first.Draw(4, 0));
    b.push_back(second.Draw(4, 0));
    c.push_back(third.Draw(4, 0));
  }
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(CourseTimbres, NamesAreTheSetsOwn) {
  EXPECT_EQ(CourseTimbreName(11), "vibraphone");
  EXPECT_EQ(CourseTimbreName(52), "choir");
  EXPECT_EQ(CourseTimbreName(0), "");
  EXPECT_EQ(CourseTimbreName(-1), "");
  for (const auto& timbre : CourseTimbres) EXPECT_NE(CourseTimbreName(timbre.Patch), "");
}

}  // namespace

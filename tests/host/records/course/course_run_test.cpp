// --course in a run: it starts where the history's course left off (a level its kept answers pass
// already goes on to the next), or at the level named; each answer counts at the level it was
// asked at; what each question sounds on, and the pitch class a pass added before the question
// after it.
#include "host/records/course/course_run.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::CourseRun;
using host::KeptCourse;

// Quick right answers round the pitch classes given.
KeptCourse Kept(int level, std::vector<int> pitchClasses, int count) {
  KeptCourse kept{level, {}};
  for (int i = 0; i < count; ++i)
    kept.Answers.push_back({60 + pitchClasses[i % pitchClasses.size()], true, 700, 0});
  return kept;
}

CourseRun RunOf(int startLevel, KeptCourse kept) {
  return CourseRun({startLevel, {}, 3}, [kept] { return kept; }, {});
}

AnswerRecord Answer(int note, bool correct) {
  AnswerRecord record;
  record.QuestionNote = static_cast<uint8_t>(note);
  record.Correct = correct;
  record.ResponseMs = 600;
  return record;
}

TEST(CourseRun, StartsWhereTheKeptCourseLeftOff) {
  const struct {
    const char* What;
    int StartLevel;
    KeptCourse Kept;
    const char* Status;
  } cases[] = {
      {"no course kept", 0, {}, "level 1 \u00B7 0/20 right"},
      {"five answers at level 2 count", 0, Kept(2, {0, 4, 8, 2}, 5),
       "level 2 \u00B7 +D \u00B7 5/20 right \u00B7 0.7 s"},
      {"level 2 passed by its last answer goes on", 0, Kept(2, {0, 4, 8, 2}, 20),
       "level 3 \u00B7 +F# \u00B7 0/20 right"},
      {"a level named starts afresh", 4, Kept(2, {0, 4, 8, 2}, 5),
       "level 4 \u00B7 +A# \u00B7 0/20 right"},
      {"a level named keeps its own answers", 2, Kept(2, {0, 4, 8, 2}, 5),
       "level 2 \u00B7 +D \u00B7 5/20 right \u00B7 0.7 s"},
  };
  for (const auto& c : cases) {
    CourseRun run = RunOf(c.StartLevel, c.Kept);
    EXPECT_EQ(run.Level(), 0) << c.What << ": the history is read at the first question";
    EXPECT_EQ(run.StatusText(), "") << c.What;
    const int note = CourseRun::Source(&run, 4, 2, 1);
    EXPECT_EQ(note / 12, 5) << c.What << ": in the octave drawn";
    EXPECT_EQ(run.StatusText(), c.Status) << c.What;
  }
}

TEST(CourseRun, EachAnswerCountsAtTheLevelItWasAskedAt) {
  CourseRun run = RunOf(0, {});
  std::vector<int> asked;
  for (int i = 0; i < 20; ++i) {
    const int note = run.Note(4, 2, 0);
    asked.push_back(note % 12);
    EXPECT_EQ(run.Level(), 1);
    run.Answered(Answer(note, true));
  }
  EXPECT_EQ(run.Level(), 2) << "passed with its twentieth answer";
  for (const int pitchClass : asked)
    EXPECT_TRUE(pitchClass == 0 || pitchClass == 4 || pitchClass == 8) << pitchClass;
  EXPECT_EQ(run.SummaryText(), "Course: level 2 (C E G# D), no answers at it yet\n");
}

TEST(CourseRun, APassSoundsItsPitchClassOnceBeforeTheNextQuestion) {
  CourseRun run = RunOf(0, {});
  int note = 0;
  for (int i = 0; i < 20; ++i) {
    note = run.Note(4, 2, 0);
    const CourseRun::Sound sound = run.SoundOf(note, 1, 0);
    EXPECT_EQ(sound.Patch, -1) << "level 1 is on the settings' patch";
    EXPECT_EQ(sound.AddedNote, -1) << "nothing passed yet";
    run.Answered(Answer(note, true));
  }
  ASSERT_EQ(run.Level(), 2);
  EXPECT_EQ(run.StatusText(), "level 2 \u00B7 +D \u00B7 0/20 right") << "named as it sounds";
  note = run.Note(4, 2, 1);
  EXPECT_EQ(run.SoundOf(note, 1, 0).AddedNote, 62) << "D in the question's octave";
  EXPECT_EQ(run.SoundOf(note, 2, 0).AddedNote, -1) << "not again at a replay";
  run.Answered(Answer(note, true));
  note = run.Note(4, 2, 1);
  EXPECT_EQ(run.SoundOf(note, 1, 0).AddedNote, -1) << "nor at the question after";
}

TEST(CourseRun, FromLevelThreeSomeQuestionsSoundOnAnotherInstrumentReplaysAlike) {
  CourseRun run = RunOf(3, {});
  int others = 0;
  for (int i = 0; i < 400; ++i) {
    const int note = run.Note(4, 2, 0);
    const CourseRun::Sound first = run.SoundOf(note, 1, 0);
    EXPECT_EQ(run.SoundOf(note, 2, 0).Patch, first.Patch) << "a replay on the same";
    if (first.Patch >= 0) {
      ++others;
      EXPECT_EQ(run.InstrumentName(), host::CourseTimbreName(first.Patch));
      EXPECT_NE(run.InstrumentName(), "");
    } else {
      EXPECT_EQ(run.InstrumentName(), "");
    }
    AnswerRecord answer = Answer(note, false);  // the level stays
    run.Answered(answer);
  }
  EXPECT_GT(others, 60);
  EXPECT_LT(others, 140);
}

}  // namespace

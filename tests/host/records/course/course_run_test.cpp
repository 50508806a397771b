// --course in a run: it starts where the history's course left off (a level its kept answers pass
// already goes on to the next), or at the level named; each answer counts at the level it was
// asked at; what each question sounds on, and the pitch class a pass added before the question
// after it.
#include "host/records/course/course_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/records/keys/musical_key.h"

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
    EXPECT_EQ(run.StatusText(false), "") << c.What;
    const int note = CourseRun::Source(&run, 4, 2, 1);
    EXPECT_EQ(note / 12, 5) << c.What << ": in the octave drawn";
    EXPECT_EQ(run.StatusText(false), c.Status) << c.What;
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
  EXPECT_EQ(run.StatusText(false), "level 2 \u00B7 +D \u00B7 0/20 right") << "named as it sounds";
  note = run.Note(4, 2, 1);
  EXPECT_EQ(run.SoundOf(note, 1, 0).AddedNote, 62) << "D in the question's octave";
  EXPECT_EQ(run.SoundOf(note, 2, 0).AddedNote, -1) << "not again at a replay";
  run.Answered(Answer(note, true));
  note = run.Note(4, 2, 1);
  EXPECT_EQ(run.SoundOf(note, 1, 0).AddedNote, -1) << "nor at the question after";
}

TEST(CourseRun, InAKeyAPassSoundsItsDegreesNoteInTheKey) {
  const host::MusicalKey key = host::KeyOf(2, host::KeyMode::Major);  // D major
  CourseRun::Setup setup{0, {}, 5};
  setup.Degrees = host::KeyMode::Major;
  int moves = 0;  // the key's source counts each note it gives as a question
  setup.Move = [key, &moves](int setPitchClass, int lowOctave, int, int drawnOctave) {
    ++moves;
    return 12 * (lowOctave + drawnOctave) +
           (key.Tonic() + host::SemitonesFor(setPitchClass, key.Mode)) % 12;
  };
  CourseRun run(setup, [] { return host::KeptCourse{}; }, {});
  for (int i = 0; i < 20; ++i) {
    const int note = run.Note(4, 2, 0);
    EXPECT_EQ(run.SoundOf(note, 1, 0).AddedNote, -1);
    AnswerRecord answer = Answer(note, true);
    answer.KeyFifths = static_cast<int8_t>(key.Fifths);
    run.Answered(answer);
  }
  ASSERT_EQ(run.Level(), 2);
  // Level 2 adds the 4 (the set's F): G in D major, in the question's octave, not the F asked of
  // the plain course.
  const int note = run.Note(4, 2, 1);
  EXPECT_EQ(run.SoundOf(note, 1, 0).AddedNote, 67);
  EXPECT_EQ(moves, 21) << "the pass's note asked nothing of the key's source";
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

// In a key the course is one of degrees: each question the level's pitch class moved into the key,
// each answer counted on the set's pitch class of its degree, the texts naming degrees.
TEST(CourseRun, InAKeyItRunsOnDegreesMovedIntoTheKey) {
  const host::MusicalKey key = host::KeyOf(-1, host::KeyMode::Minor);  // F minor
  CourseRun::Setup setup{0, {}, 5};
  setup.Degrees = host::KeyMode::Minor;
  std::vector<int> moved;
  setup.Move = [&moved, key](int setPitchClass, int lowOctave, int, int drawnOctave) {
    moved.push_back(setPitchClass);
    return 12 * (lowOctave + drawnOctave) +
           (key.Tonic() + host::SemitonesFor(setPitchClass, key.Mode)) % 12;
  };
  // Kept: level 2 in a key, five quick right answers on its set's pitch classes.
  CourseRun run(setup, [] { return Kept(2, {0, 7, 4, 5}, 5); }, {});
  std::vector<int> asked;
  for (int i = 0; i < 15; ++i) {
    const int note = run.Note(4, 2, 1);
    EXPECT_EQ(note / 12, 5);
    asked.push_back(note % 12);
    AnswerRecord answer = Answer(note, true);
    answer.KeyFifths = static_cast<int8_t>(key.Fifths);
    answer.KeyMinor = true;
    run.Answered(answer);
  }
  // F minor's 1 5 b3 4: F C Ab Bb.
  for (const int pitchClass : asked)
    EXPECT_TRUE(pitchClass == 5 || pitchClass == 0 || pitchClass == 8 || pitchClass == 10)
        << pitchClass;
  for (const int setPitchClass : moved)
    EXPECT_TRUE(setPitchClass == 0 || setPitchClass == 7 || setPitchClass == 4 ||
                setPitchClass == 5)
        << setPitchClass;
  // The kept five and these fifteen pass level 2: level 3 adds the b6.
  EXPECT_EQ(run.Level(), 3);
  EXPECT_EQ(run.StatusText(false), "level 3 \u00B7 +b6 \u00B7 0/20 right");
  EXPECT_EQ(run.SummaryText(), "Course in a key: level 3 (1 5 b3 4 b6), no answers at it yet\n");
}

}  // namespace

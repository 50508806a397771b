// The sound before a question's note: the course's part, the cadence when the drill sets the key
// (the first question, another key, after a wrong answer, on F11) and the reference note, in that
// order within the program's steps.
#include "host/records/cues/question_cues.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/records/keys/cadence.h"

namespace host {
namespace {

constexpr int NoteMs = 1000;
constexpr int Patch = 0;

const MusicalKey DMajor = KeyOf(2, KeyMode::Major);

// What a sound is, step by step: a chord's or a note's MIDI notes, or {} for a rest.
std::vector<std::vector<int>> Heard(const CueSound& sound) {
  std::vector<std::vector<int>> steps;
  for (int i = 0; i < sound.StepCount; ++i)
    steps.emplace_back(sound.Steps[i].Notes.begin(),
                       sound.Steps[i].Notes.begin() + sound.Steps[i].Count);
  return steps;
}

std::vector<std::vector<int>> CadenceIn(const MusicalKey& key) {
  std::vector<std::vector<int>> steps;
  for (const CadenceChord& chord : CadenceOf(key)) steps.emplace_back(chord.begin(), chord.end());
  return steps;
}

bool HasCadence(const CueSound& sound) {
  return sound.StepCount >= CadenceLength + 1 && sound.Steps[0].Count == CadenceVoices;
}

TEST(QuestionCues, GivesNothingWithoutAKeyAReferenceOrACourse) {
  QuestionCues cues({}, nullptr);
  for (int play = 1; play <= 2; ++play) {
    const CueSound sound = cues.Compose(60, play, Patch, NoteMs);
    EXPECT_EQ(sound.StepCount, 0);
    EXPECT_EQ(sound.Patch, -1);
    EXPECT_EQ(cues.ReferenceNote(), -1);
  }
  EXPECT_FALSE(cues.TakesCadenceKey());
}

TEST(QuestionCues, GivesTheCoursesPatchAndAddedNoteAsTheCourseHadThem) {
  QuestionCues cues({}, [](int note, int play, int) {
    return QuestionCues::Contribution{41, play == 1 ? note - 3 : -1};
  });
  CueSound sound = cues.Compose(64, 1, Patch, NoteMs);
  EXPECT_EQ(sound.Patch, 41);
  ASSERT_EQ(sound.StepCount, 2);
  EXPECT_EQ(sound.Steps[0], (CueStep{{61}, 1, NoteMs}));
  EXPECT_EQ(sound.Steps[1], (CueStep{{}, 0, QuestionCues::RestAfterAddedMs}));
  sound = cues.Compose(64, 2, Patch, NoteMs);
  EXPECT_EQ(sound.Patch, 41);
  EXPECT_EQ(sound.StepCount, 0);
}

TEST(QuestionCues, PlaysTheCadenceFirstAfterAWrongAnswerAndInANewKeyOnly) {
  KeySource key(DMajor);
  QuestionCues cues({&key, true, ReferenceKind::None}, nullptr);
  CueSound sound = cues.Compose(62, 1, Patch, NoteMs);
  auto wanted = CadenceIn(DMajor);
  wanted.push_back({});
  EXPECT_EQ(Heard(sound), wanted);
  for (int i = 0; i < CadenceLength; ++i) EXPECT_EQ(sound.Steps[i].LengthMs, QuestionCues::ChordMs);
  EXPECT_EQ(sound.Steps[CadenceLength].LengthMs, QuestionCues::RestAfterCadenceMs);
  EXPECT_EQ(cues.Compose(62, 2, Patch, NoteMs).StepCount, 0);  // a replay
  cues.Answered(true);
  EXPECT_EQ(cues.Compose(66, 1, Patch, NoteMs).StepCount, 0);  // the same key
  cues.Answered(false);
  EXPECT_TRUE(HasCadence(cues.Compose(69, 1, Patch, NoteMs)));
  cues.Answered(true);
  EXPECT_EQ(cues.Compose(69, 1, Patch, NoteMs).StepCount, 0);

  // A drawn key: the cadence at the first question of each stretch, in its key.
  KeySource drawn(KeyMode::Minor, 7);
  QuestionCues drawnCues({&drawn, true, ReferenceKind::None}, nullptr);
  for (int question = 0; question < 2 * KeySource::KeyStretch; ++question) {
    const int note = drawn.Note(0, 4, 1, 0);
    const CueSound heard = drawnCues.Compose(note, 1, Patch, NoteMs);
    drawnCues.Answered(true);
    SCOPED_TRACE(question);
    EXPECT_EQ(HasCadence(heard), question % KeySource::KeyStretch == 0);
    if (HasCadence(heard)) {
      EXPECT_EQ(Heard(heard)[0], CadenceIn(drawn.Current())[0]) << KeyName(drawn.Current());
    }
  }
}

TEST(QuestionCues, PlaysTheCadenceOnF11WithTheDrillsOwnOff) {
  KeySource key(DMajor);
  QuestionCues cues({&key, false, ReferenceKind::None}, nullptr);
  EXPECT_TRUE(cues.TakesCadenceKey());
  EXPECT_EQ(cues.Compose(62, 1, Patch, NoteMs).StepCount, 0);  // none of the drill's own
  EXPECT_FALSE(cues.TakeCadenceAsked());
  cues.AskCadence();
  EXPECT_TRUE(cues.TakeCadenceAsked());
  EXPECT_FALSE(cues.TakeCadenceAsked());  // once a press
  EXPECT_TRUE(HasCadence(cues.Compose(62, 2, Patch, NoteMs)));
  EXPECT_EQ(cues.Compose(62, 3, Patch, NoteMs).StepCount, 0);
  cues.Answered(false);
  EXPECT_EQ(cues.Compose(64, 1, Patch, NoteMs).StepCount, 0);
  // A press outside a question's wait (in a menu) is let go at the next question.
  cues.AskCadence();
  EXPECT_EQ(cues.Compose(66, 1, Patch, NoteMs).StepCount, 0);
  EXPECT_FALSE(cues.TakeCadenceAsked());
}

TEST(QuestionCues, PlaysTheReferenceBeforeEveryPlay) {
  struct Case {
    const char* Name;
    bool Keyed;
    ReferenceKind Kind;
    std::vector<int> Questions;
    std::vector<int> References;  // before each question's plays
  };
  for (const Case& c : {
           Case{"the tonic of D", true, ReferenceKind::Tonic, {69, 62, 61, 50}, {62, 62, 50, 50}},
           Case{"C without a key", false, ReferenceKind::Tonic, {69, 60, 59}, {60, 60, 48}},
           Case{"the previous note", true, ReferenceKind::Previous, {69, 57, 73}, {62, 69, 57}},
           Case{"previous without a key", false, ReferenceKind::Previous, {52, 71}, {48, 52}},
       }) {
    SCOPED_TRACE(c.Name);
    KeySource key(DMajor);
    QuestionCues cues({c.Keyed ? &key : nullptr, false, c.Kind}, nullptr);
    EXPECT_EQ(cues.ReferenceNote(), -1);
    for (size_t q = 0; q < c.Questions.size(); ++q) {
      for (int play = 1; play <= 2; ++play) {
        const CueSound sound = cues.Compose(c.Questions[q], play, Patch, NoteMs);
        ASSERT_EQ(sound.StepCount, 2);
        EXPECT_EQ(sound.Steps[0], (CueStep{{c.References[q]}, 1, NoteMs})) << q << " " << play;
        EXPECT_EQ(sound.Steps[1], (CueStep{{}, 0, QuestionCues::RestAfterReferenceMs}));
        EXPECT_EQ(cues.ReferenceNote(), c.References[q]);  // for the answer's record
      }
      cues.Answered(q % 2 == 0);
    }
  }
}

TEST(QuestionCues, PutsTheCoursesNoteTheCadenceAndTheReferenceInOrderWithinTheSteps) {
  KeySource key(DMajor);
  QuestionCues cues({&key, true, ReferenceKind::Tonic}, [](int, int play, int) {
    return QuestionCues::Contribution{-1, 69 + play};
  });
  std::vector<std::vector<int>> wanted = {{70}};  // its rest gone, for the eight steps
  for (const auto& chord : CadenceIn(DMajor)) wanted.push_back(chord);
  wanted.insert(wanted.end(), {{}, {62}, {}});
  CueSound sound = cues.Compose(64, 1, Patch, NoteMs);
  ASSERT_EQ(sound.StepCount, CueSteps);
  EXPECT_EQ(Heard(sound), wanted);
  EXPECT_EQ(sound.Steps[7].LengthMs, QuestionCues::RestAfterReferenceMs);
  // Without the cadence every rest stays.
  sound = cues.Compose(64, 2, Patch, NoteMs);
  EXPECT_EQ(Heard(sound), (std::vector<std::vector<int>>{{71}, {}, {62}, {}}));
  EXPECT_EQ(sound.Steps[1].LengthMs, QuestionCues::RestAfterAddedMs);
}

}  // namespace
}  // namespace host

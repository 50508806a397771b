// A source of moved notes the host installs (a key's degrees): the start-up shows the note-set
// menu as always, the drill draws the set's pitch class and the octave, and the question is the
// source's note for that pitch class, judged by its own pitch class. A note source goes before it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "practice/practice_loop.h"
#include "practice/program.h"
#include "practice/question_source.h"
#include "support/practice_run.h"
#include "support/sample_settings.h"

namespace {

using tonaril::test::Answer;
using tonaril::test::NotesPlayed;
using tonaril::test::PassStartMenus;
using tonaril::test::PracticeRun;
using tonaril::test::SampleSettings;
using tonaril::test::ScriptedPc;
using tonaril::test::WhenAsked;

struct Moves {
  std::vector<int> PitchClasses;  // as the drill drew them
  std::vector<int> Notes;         // as given back
  int Shift = 1;                  // semitones up, within the octave drawn; 200: no MIDI note
};

int Moved(void* context, int pitchClass, int lowOctave, int octaveCount, int drawnOctave) {
  auto* moves = static_cast<Moves*>(context);
  EXPECT_GE(drawnOctave, 0);
  EXPECT_LT(drawnOctave, octaveCount);
  moves->PitchClasses.push_back(pitchClass);
  if (moves->Shift == 200) return 200;
  const int note = 12 * (lowOctave + drawnOctave) + (pitchClass + moves->Shift) % 12;
  moves->Notes.push_back(note);
  return note;
}

int GSharpNote(void*, int lowOctave, int, int drawnOctave) {
  return 12 * (lowOctave + drawnOctave) + 8;
}

class MovedNoteRun : public PracticeRun {
 protected:
  void TearDown() override {
    SetMovedNoteSource(nullptr, nullptr);
    SetNoteSource(nullptr, nullptr);
  }
};

TEST_F(MovedNoteRun, TheSetIsChosenAndEachQuestionIsTheSourcesMoveOfTheDrawnPitchClass) {
  WriteFile(SampleSettings{.OctaveChoice = 4, .NoteCount = 3}.FileText());
  Moves moves;
  SetMovedNoteSource(&Moved, &moves);
  ScriptedPc pc;
  PassStartMenus(pc);  // the note-set menu shows
  const int questions = 12;
  for (int n = 1; n <= questions; ++n) Answer(pc, n, 0);  // the moved note itself: right
  WhenAsked(pc, questions + 1).Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  ASSERT_EQ(moves.PitchClasses.size(), static_cast<size_t>(questions + 1));
  // Drawn from the set of three, C D E, and each asked as the source moved it.
  EXPECT_EQ(std::set<int>(moves.PitchClasses.begin(), moves.PitchClasses.end()),
            (std::set<int>{0, 2, 4}));
  const std::vector<int> played = NotesPlayed(pc);
  ASSERT_GE(played.size(), moves.Notes.size());
  EXPECT_EQ(std::vector<int>(played.begin(), played.begin() + moves.Notes.size()), moves.Notes);
  for (const int note : moves.Notes) EXPECT_TRUE(note >= 48 && note < 72) << note;
  EXPECT_EQ(Practice.Score.CorrectCount, questions);
}

TEST_F(MovedNoteRun, ANoteOutsideMidiIsTheDrillsOwnAndANoteSourceGoesFirst) {
  WriteFile(SampleSettings{.NoteCount = 2}.FileText());
  Moves moves;
  moves.Shift = 200;
  SetMovedNoteSource(&Moved, &moves);
  {
    ScriptedPc pc;
    PassStartMenus(pc);
    WhenAsked(pc, 1).Type("q");
    EXPECT_EQ(pc.Run(RunTonaril), 0);
    const std::vector<int> played = NotesPlayed(pc);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0] % 12 == 0 || played[0] % 12 == 2) << played[0];
  }
  ModuleState::ResetAll();
  moves = {};
  SetNoteSource(&GSharpNote, nullptr);
  ScriptedPc pc;
  pc.When("Choose the octave the notes will be played in").Enter();
  WhenAsked(pc, 1).Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  const std::vector<int> played = NotesPlayed(pc);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0] % 12, 8);
  EXPECT_TRUE(moves.PitchClasses.empty());
}

}  // namespace

// A note source the host installs (the course, a key's degrees): the start-up and the C key ask
// only for the octave range, under the title box; each question is the source's note, within the
// range; the settings keep the user's own practice set. Without one, nothing of this happens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "practice/program.h"
#include "practice/question_source.h"
#include "support/practice_run.h"
#include "support/sample_settings.h"

namespace {

using tonaril::test::NotesPlayed;
using tonaril::test::PracticeRun;
using tonaril::test::SampleSettings;
using tonaril::test::ScriptedPc;
using tonaril::test::WhenAsked;

struct Asked {
  std::vector<int> Ranges;  // low octave * 10 + count, at each question
  int PitchClass = 8;       // G#
};

int GSharp(void* context, int lowOctave, int octaveCount, int drawnOctave) {
  auto* asked = static_cast<Asked*>(context);
  asked->Ranges.push_back(lowOctave * 10 + octaveCount);
  EXPECT_GE(drawnOctave, 0);
  EXPECT_LT(drawnOctave, octaveCount);
  return asked->PitchClass < 0 ? 200 : 12 * (lowOctave + drawnOctave) + asked->PitchClass;
}

class NoteSourceRun : public PracticeRun {
 protected:
  void TearDown() override { SetNoteSource(nullptr, nullptr); }
  // The title box above and the octave-range menu below it, and no note-set menu.
  static void OctavesUnderTheTitle(ScriptedPc& pc) {
    pc.WhenScreen(
          [](const ScriptedPc& p) {
            // The menu where the note-set menu goes, its title on row 9.
            return p.Row(9).find("Choose the octave the notes will be played in") !=
                       std::string::npos &&
                   p.Row(1).find("Tonaril") != std::string::npos &&
                   !p.ScreenHas("Choose the Notes to Practice");
          },
          "the octave menu under the title box")
        .Enter();
  }
};

TEST_F(NoteSourceRun, OnlyTheRangeIsAskedAndEachQuestionIsTheSourcesNote) {
  WriteFile(SampleSettings{.OctaveChoice = 4, .NoteCount = 5}.FileText());
  Asked asked;
  SetNoteSource(&GSharp, &asked);
  ScriptedPc pc;
  OctavesUnderTheTitle(pc);  // the range the file names, middle two octaves: 4 and 5
  WhenAsked(pc, 1).Type("c");
  OctavesUnderTheTitle(pc);
  WhenAsked(pc, 2).Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  const std::vector<int> played = NotesPlayed(pc);
  ASSERT_EQ(played.size(), 2u);
  for (const int note : played) {
    EXPECT_EQ(note % 12, 8);
    EXPECT_TRUE(note == 56 || note == 68) << note;
  }
  EXPECT_EQ(asked.Ranges, (std::vector<int>{42, 42}));
  // The user's own set stays in the file; the source's notes are not written there.
  const std::string saved = SampleSettings{.OctaveChoice = 4, .NoteCount = 5}.FileText();
  EXPECT_EQ(FileText(), saved);
}

TEST_F(NoteSourceRun, ANoteOutsideMidiFallsBackToThePracticeSet) {
  WriteFile(SampleSettings{.NoteCount = 2}.FileText());
  Asked asked;
  asked.PitchClass = -1;
  SetNoteSource(&GSharp, &asked);
  ScriptedPc pc;
  OctavesUnderTheTitle(pc);
  WhenAsked(pc, 1).Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  const std::vector<int> played = NotesPlayed(pc);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_TRUE(played[0] % 12 == 0 || played[0] % 12 == 2) << played[0];
}

}  // namespace

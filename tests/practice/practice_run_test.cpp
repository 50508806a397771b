// Whole runs of the program, start-up to "Bye": what each key does at a question, the score over
// many answers and through the menus, and every way a run ends, with the settings file saved only
// when asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "midi/mpu401_driver.h"
#include "practice/credits.h"
#include "practice/program.h"
#include "support/case_name.h"
#include "support/practice_run.h"
#include "support/sample_settings.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::Answer;
using tonaril::test::Ms;
using tonaril::test::NotesPlayed;
using tonaril::test::OtherOctave;
using tonaril::test::PassStartMenus;
using tonaril::test::PracticeRun;
using tonaril::test::RowIs;
using tonaril::test::SampleSettings;
using tonaril::test::ScreenDiff;
using tonaril::test::ScreenOf;
using tonaril::test::ScriptedPc;
using tonaril::test::WhenAsked;

// Runs the whole program through RunTonaril on a scripted PC and compares what it played, counted,
// showed and saved. A test first queues steps on a ScriptedPc, which wait for a screen and then
// press a key or run a lambda; pc.Run then plays them, so the script has to follow the order in
// which the program shows its screens. Counters in the global Practice record and the settings
// file are read once the run is over, while screen rows have to be copied by a step during the
// run.
enum class Effect { Replay, NoteSetMenus, OptionsForm, End };

// Character is 0 for the keys known by scan code alone, such as F1 with 0x3B.
struct KeyCase {
  const char* Name;
  uint8_t Character;
  uint8_t ScanCode;
  Effect effect;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Failures then show the case name instead of raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.Name; }

class KeyTable : public PracticeRun, public ::testing::WithParamInterface<KeyCase> {};

// The key is pressed at question 1 and no question is answered, so the answer count and the streak
// must end at 0 whatever the key does. The first switch queues the way out for each effect, the
// second checks what the run left behind.
TEST_P(KeyTable, ActsByItsCode) {
  const KeyCase& c = GetParam();
  ScriptedPc pc;
  PassStartMenus(pc);
  WhenAsked(pc, 1).Key(c.Character, c.ScanCode);
  switch (c.effect) {
    case Effect::Replay:
      // A replay leaves the question number at 1, so the step tells it by the second note played
      // and the prompt being on screen.
      pc.WhenScreen(
            [](const ScriptedPc& p) {
              return NotesPlayed(p).size() == 2 && p.ScreenHas("Play the note");
            },
            "the replay")
          .Type("q");
      break;
    case Effect::NoteSetMenus:
      // The key leads back through both start menus, so their steps are queued a second time
      // before question 2 can come.
      PassStartMenus(pc);
      WhenAsked(pc, 2).Type("q");
      break;
    case Effect::OptionsForm:
      pc.When("Options Menu").Esc();
      WhenAsked(pc, 2).Type("q");
      break;
    // The key under test ends the run itself, so nothing more is queued.
    case Effect::End:
      break;
  }
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  const std::vector<int> played = NotesPlayed(pc);
  switch (c.effect) {
    case Effect::Replay:
      EXPECT_EQ(Practice.Score.QuestionNumber, 1);
      // An ASSERT, because the next line indexes both notes.
      ASSERT_EQ(played.size(), 2u);
      EXPECT_EQ(played[0], played[1]);
      break;
    case Effect::NoteSetMenus:
    case Effect::OptionsForm:
      // Coming back from the menus or the form asks a new question, number 2, with a note of its
      // own. The two notes are not compared, since a random draw may repeat.
      EXPECT_EQ(Practice.Score.QuestionNumber, 2);
      EXPECT_EQ(played.size(), 2u);
      break;
    case Effect::End:
      EXPECT_EQ(Practice.Score.QuestionNumber, 1);
      EXPECT_EQ(played.size(), 1u);
      break;
  }
  EXPECT_EQ(Practice.Score.AnswerCount, 0);
  EXPECT_EQ(Practice.Score.Streak, 0);
  EXPECT_EQ(FileText(), SampleSettings{}.FileText());  // every one of these ends with "Q" or Esc
  ExpectBye(pc);
}

// The keys with character 0 act as if their scan code were the character: F9 is 0x43, the code of
// 'C', End is 0x4F, 'O', and PageDown is 0x51, 'Q'. AltD gives 0x20, a space, and so replays.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        KeyCase{"Space", ' ', 0x39, Effect::Replay}, KeyCase{"X", 'X', 0x2D, Effect::Replay},
        KeyCase{"Digit", '7', 0x08, Effect::Replay}, KeyCase{"AltD", 0, 0x20, Effect::Replay},
        KeyCase{"F1", 0, 0x3B, Effect::Replay}, KeyCase{"C", 'C', 0x2E, Effect::NoteSetMenus},
        KeyCase{"LowerC", 'c', 0x2E, Effect::NoteSetMenus},
        KeyCase{"F9", 0, 0x43, Effect::NoteSetMenus}, KeyCase{"O", 'O', 0x18, Effect::OptionsForm},
        KeyCase{"LowerO", 'o', 0x18, Effect::OptionsForm},
        KeyCase{"End", 0, 0x4F, Effect::OptionsForm}, KeyCase{"Q", 'Q', 0x10, Effect::End},
        KeyCase{"LowerQ", 'q', 0x10, Effect::End}, KeyCase{"PageDown", 0, 0x51, Effect::End},
        KeyCase{"Esc", 27, 0x01, Effect::End}),
    tonaril::test::CaseName());

struct ScoreCase {
  const char* Answers;  // R right, W wrong, in order
  const char* Row4;
  const char* Row5;
};

class ScoreTable : public PracticeRun, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(ScoreTable, CountersAndPercentage) {
  const std::string answers = GetParam().Answers;
  ScriptedPc pc;
  PassStartMenus(pc);
  int n = 1;
  for (char a : answers) {
    // A right answer is a three-byte note-on fed to the card's MIDI input, in another octave than
    // the question, which must still count. The note is random, so the lambda reads CurrentNote
    // when the step runs, not when the script is built.
    if (a == 'R') {
      WhenAsked(pc, n).Do(
          [](ScriptedPc& p) {
            const uint8_t bytes[] = {
                0x90, static_cast<uint8_t>(Practice.CurrentNote + OtherOctave()), 64};
            p.Machine().FeedMidiIn(bytes, 3);
          },
          "right");
    } else {
      // An answer given with 2 counts as wrong, where 0 counts as right in ScoreSurvivesTheMenus.
      // A wrong answer also stops at a prompt that needs a space before the next question.
      Answer(pc, n, 2);
      pc.When("Press <space> to continue . . .").Type(" ");
    }
    ++n;
  }
  std::string row4, row5;
  // The rows are copied while the question after the last answer is up, number 10 for nine
  // answers, because the run goes on to its closing screen.
  WhenAsked(pc, n).Do(
      [&](ScriptedPc& p) {
        row4 = p.Row(4);
        row5 = p.Row(5);
      },
      "look").Esc();
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  std::string want4 = GetParam().Row4, want5 = GetParam().Row5;
  // Padding to the full 80 columns makes the comparison also catch characters left over from a
  // longer earlier text.
  want4.resize(80, ' ');
  want5.resize(80, ' ');
  EXPECT_EQ(row4, want4);
  EXPECT_EQ(row5, want5);
}

// The percentage is cut, not rounded: 7 of 9 is 77.8 and shows 77, 2 of 3 shows 66. RRWRRRWRR has
// streaks of 2, 3 and 2, so the row shows 2 now and 3 as the longest.
INSTANTIATE_TEST_SUITE_P(Answers, ScoreTable,
                         ::testing::Values(ScoreCase{"RRWRRRWRR",
                                                     "2 in a row correct, 3=longest streak",
                                                     "7 correct answers out of 9 (77 percent)"},
                                           ScoreCase{"WRW", "0 in a row correct, 1=longest streak",
                                                     "1 correct answers out of 3 (33 percent)"},
                                           ScoreCase{"RRW", "0 in a row correct, 2=longest streak",
                                                     "2 correct answers out of 3 (66 percent)"}));

// Only question 1 is answered. C and O each move on to a new question without an answer, so at
// question 4 the score must still be 1 out of 1.
TEST_F(PracticeRun, ScoreSurvivesTheMenus) {
  ScriptedPc pc;
  PassStartMenus(pc);
  Answer(pc, 1, 0);
  WhenAsked(pc, 2).Type("c");
  PassStartMenus(pc);
  std::string row5;
  WhenAsked(pc, 3).Type("o");
  pc.When("Options Menu").Esc();
  WhenAsked(pc, 4).Do([&](ScriptedPc& p) { row5 = p.Row(5); }, "look").Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_TRUE(row5.starts_with("1 correct answers out of 1 (100 percent) "));
  EXPECT_EQ(Practice.Score.Streak, 1);
}

struct EndCase {
  const char* Name;
  bool CardPresent;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*script)(ScriptedPc&);
  bool WritesSettings;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.Name; }

class EndTable : public PracticeRun, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTable, ByeAndExitCodeZeroAndTheFileOnlyWhenAsked) {
  WriteFile(SampleSettings{3, 4, 50, 2, 5, 9, 100, 4}.FileText());  // a NoteLength raised to 100
  ScriptedPc pc({.CardPresent = GetParam().CardPresent});
  GetParam().script(pc);
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_TRUE(pc.ScriptDone());
  ExpectBye(pc);
  // The file starts with 50, which loading raises to 100. A save therefore shows as 100 even
  // though the user changed nothing, and a run that does not save leaves 50.
  const SampleSettings raised{3, 4, 100, 2, 5, 9, 100, 4};
  const SampleSettings asFound{3, 4, 50, 2, 5, 9, 100, 4};
  EXPECT_EQ(FileText(), (GetParam().WritesSettings ? raised : asFound).FileText());
  // Counts the directory entries; the settings file must be the only one.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), {}), 1)
      << "a temporary file left behind";
  if (GetParam().CardPresent) {
    EXPECT_NE(pc.Machine().Controller.ReadMask() & 0x04, 0) << "the card's line is masked again";
    EXPECT_FALSE(Mpu.MpuIsOpen);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndTable,
    ::testing::Values(EndCase{"QInTheLoop", true,
                              [](ScriptedPc& pc) {
                                PassStartMenus(pc);
                                WhenAsked(pc, 1).Type("Q");
                              },
                              true},
                      EndCase{"EscInTheLoop", true,
                              [](ScriptedPc& pc) {
                                PassStartMenus(pc);
                                WhenAsked(pc, 1).Esc();
                              },
                              true},
                      EndCase{"EscInTheNoteSetMenu", true,
                              [](ScriptedPc& pc) { pc.When("Choose the Notes to Practice").Esc(); },
                              false},
                      EndCase{"EscInTheOctaveMenu", true,
                              [](ScriptedPc& pc) {
                                pc.When("Choose the Notes to Practice").Enter();
                                pc.When("Choose the octave the notes will be played in").Esc();
                              },
                              false},
                      EndCase{"EscInTheMenusAfterC", true,
                              [](ScriptedPc& pc) {
                                PassStartMenus(pc);
                                // Esc at a question saves, but Esc in the menus does not, even
                                // when they were reached from a question.
                                WhenAsked(pc, 1).Type("C");
                                pc.When("Choose the Notes to Practice").Esc();
                              },
                              false},
                      EndCase{"NoMidiInterface", false,
                              [](ScriptedPc& pc) {
                                // The failure message comes after the menus, so these have to be
                                // passed first; Enter then ends the run with nothing saved.
                                PassStartMenus(pc);
                                pc.When("press <return> to continue").Enter();
                              },
                              false}),
    tonaril::test::CaseName());

TEST_F(PracticeRun, StartsFromTheDefaultsWhateverTheStateBefore) {
  // Both values are spoiled before the run. The start has to reset them, or the first question
  // would not be number 1 and the file would be saved with 300.
  Settings.NoteLength = 300;
  Practice.Score.QuestionNumber = 40;
  ScriptedPc pc;
  PassStartMenus(pc);
  std::string row7;
  WhenAsked(pc, 1).Do([&](ScriptedPc& p) { row7 = p.Row(7); }, "look").Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_TRUE(row7.starts_with("Note Number 1 "));
  EXPECT_EQ(FileText(), SampleSettings{}.FileText());
}

}  // namespace

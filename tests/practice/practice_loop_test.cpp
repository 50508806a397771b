// Whole runs of the program, start-up to "Bye", with a user who answers on the MIDI keyboard when the
// question screen asks for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "midi/mpu401_driver.h"
#include "pc/services/bios_video.h"
#include "practice/credits.h"
#include "practice/practice_loop.h"
#include "practice/program.h"
#include "practice/settings.h"
#include "support/case_name.h"
#include "support/sample_settings.h"
#include "support/scratch_directory.h"
#include "support/scripted_pc.h"
#include "shared/module_state.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::SampleSettings;
using tonaril::test::ScreenDiff;
using tonaril::test::ScriptedPc;

constexpr uint64_t Ms = 1000;  // virtual microseconds

std::vector<int> NotesPlayed(const ScriptedPc& pc) {
  std::vector<int> notes;
  for (const auto& m : pc.MidiOutMessages) {
    if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0) notes.push_back(m[1]);
  }
  return notes;
}

// The 80 x 25 screen with these rows at the top and blank rows below.
std::string ScreenOf(const std::vector<std::string>& rows) {
  std::string text;
  for (int row = 0; row < pc::TextRows; ++row) {
    std::string line = row < static_cast<int>(rows.size()) ? rows[row] : "";
    line.resize(pc::TextColumns, ' ');
    text += line;
    if (row + 1 < pc::TextRows) text += '\n';
  }
  return text;
}

bool RowIs(const ScriptedPc& pc, int row, const std::string& text) {
  std::string line = text;
  line.resize(pc::TextColumns, ' ');
  return pc.Row(row) == line;
}

// Both start-up menus taken as they open.
void PassStartMenus(ScriptedPc& pc) {
  pc.When("Choose the Notes to Practice").Enter();
  pc.When("Choose the octave the notes will be played in").Enter();
}

// The question screen of question n, once the note has sounded.
ScriptedPc& WhenAsked(ScriptedPc& pc, int n) {
  return pc.WhenScreen(
      [n](const ScriptedPc& p) {
        return RowIs(p, 7, "Note Number " + std::to_string(n)) && p.Row(9).starts_with("Play the note");
      },
      "question " + std::to_string(n));
}

// Answers question n with the question's note moved by shift semitones.
void Answer(ScriptedPc& pc, int n, int shift) {
  WhenAsked(pc, n).Do(
      [shift](ScriptedPc& p) {
        const uint8_t bytes[] = {0x90, static_cast<uint8_t>(Practice.CurrentNote + shift), 64};
        p.Machine().FeedMidiIn(bytes, 3);
      },
      "answer " + std::to_string(shift));
}

// A shift that keeps the answer's pitch class, in another octave.
int OtherOctave() { return Practice.CurrentNote + 12 <= 127 ? 12 : -12; }

class PracticeRun : public ::testing::Test {
 protected:
  void SetUp() override { ModuleState::ResetAll(); }
  static std::string FileText() {
    std::ifstream in(SettingsFileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void WriteFile(const std::string& text) {
    std::ofstream out(SettingsFileName, std::ios::binary);
    out << text;
  }
  // The program ended through the exit handler: a clean screen with "Bye" alone.
  static void ExpectBye(const ScriptedPc& pc) {
    EXPECT_EQ(pc.Screen(), ScreenOf({"Bye"})) << ScreenDiff(ScreenOf({"Bye"}), pc.Screen());
  }

  tonaril::test::ScratchDirectory Dir;
};

TEST_F(PracticeRun, FirstQuestionScreen) {
  ScriptedPc pc;
  PassStartMenus(pc);
  std::string shown;
  pc::CursorState cursor;
  size_t messagesWhenAsked = 0;
  WhenAsked(pc, 1).Do(
      [&](ScriptedPc& p) {
        shown = p.Screen();
        cursor = pc::GetCursor(0);
        messagesWhenAsked = p.MidiOutMessages.size();
      },
      "look");
  pc.Esc();
  EXPECT_EQ(pc.Run(RunTonaril), 0);

  const std::string expected = ScreenOf({
      "Tonaril",
      CreditLine,
      "",
      "0 in a row correct, 0=longest streak",
      "0 correct answers out of 0",
      "",
      "Note Number 1",
      "",
      "Play the note, or press <Space> to replay the note,",
      "C to choose different notes to practice, O for Options Menu, or Q to quit",
  });
  EXPECT_EQ(shown, expected) << ScreenDiff(expected, shown);
  EXPECT_EQ(cursor.Column, 0);
  EXPECT_EQ(cursor.Row, 10);
  EXPECT_NE(cursor.StartLine & 0x20, 0) << "hidden";

  // The note sounded on channel 2 at velocity 80 for 2000 ms, and ended before the prompt.
  const uint8_t note = Practice.CurrentNote;
  ASSERT_GE(messagesWhenAsked, 2u);
  EXPECT_EQ(pc.MidiOutMessages[messagesWhenAsked - 2], (pc::MidiMessage{0x91, note, 80}));
  EXPECT_EQ(pc.MidiOutMessages[messagesWhenAsked - 1], (pc::MidiMessage{0x91, note, 0}));
  std::vector<uint64_t> times;
  for (size_t i = 0; i + 2 < pc.MidiOutBytes.size(); ++i) {
    if (pc.MidiOutBytes[i] == 0x91 && pc.MidiOutBytes[i + 1] == note) times.push_back(pc.MidiOutTimes[i]);
  }
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[1] - times[0], 2000 * Ms);
  ExpectBye(pc);
}

TEST_F(PracticeRun, CorrectAnswerInAnotherOctave) {
  ScriptedPc pc;
  PassStartMenus(pc);
  WhenAsked(pc, 1).Do(
      [](ScriptedPc& p) {
        const uint8_t bytes[] = {0x90, static_cast<uint8_t>(Practice.CurrentNote + OtherOctave()), 64};
        p.Machine().FeedMidiIn(bytes, 3);
      },
      "answer in another octave");
  std::string correctRow;
  pc.WhenScreen([](const ScriptedPc& p) { return p.Row(11).starts_with("Correct!"); }, "Correct!")
      .Do([&](ScriptedPc& p) { correctRow = p.Row(11); }, "look");
  std::string second;
  WhenAsked(pc, 2).Do([&](ScriptedPc& p) { second = p.Screen(); }, "look").Type("Q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);

  EXPECT_TRUE(RowIs(pc, 1, "Bye"));
  EXPECT_EQ(correctRow.substr(0, 9), "Correct! ");
  const std::string expected = ScreenOf({
      "Tonaril",
      CreditLine,
      "",
      "1 in a row correct, 1=longest streak",
      "1 correct answers out of 1 (100 percent)",
      "",
      "Note Number 2",
      "",
      "Play the note, or press <Space> to replay the note,",
      "C to choose different notes to practice, O for Options Menu, or Q to quit",
  });
  EXPECT_EQ(second, expected) << ScreenDiff(expected, second);

  // The beep: 150 Hz for 10 ms, then 70 ms of silence before the next question's note.
  auto tone = std::find_if(pc.SpeakerLog.begin(), pc.SpeakerLog.end(), [](auto& e) { return e.first == 150; });
  ASSERT_NE(tone, pc.SpeakerLog.end());
  ASSERT_NE(tone + 1, pc.SpeakerLog.end());
  EXPECT_EQ((tone + 1)->first, 0u);
  EXPECT_EQ((tone + 1)->second - tone->second, 10 * Ms);
  uint64_t nextNoteAt = 0;
  for (size_t i = 0; i + 2 < pc.MidiOutBytes.size(); ++i) {
    if (pc.MidiOutBytes[i] == 0x91 && pc.MidiOutBytes[i + 2] == 80 && pc.MidiOutTimes[i] > tone->second) {
      nextNoteAt = pc.MidiOutTimes[i];
      break;
    }
  }
  EXPECT_EQ(nextNoteAt - tone->second, 80 * Ms);
}

struct WrongCase {
  int Shift;   // the answer, in semitones from the question's note
  int Placed;  // where the comparison plays it, from the question's note
};

class WrongAnswer : public PracticeRun, public ::testing::WithParamInterface<WrongCase> {};

TEST_P(WrongAnswer, ScreenAndComparison) {
  ScriptedPc pc;
  PassStartMenus(pc);
  Answer(pc, 1, GetParam().Shift);
  std::string shown;
  size_t playsWhenShown = 0;
  pc.When("Press <space> to continue . . .")
      .Do(
          [&](ScriptedPc& p) {
            shown = p.Screen();
            playsWhenShown = NotesPlayed(p).size();
          },
          "look")
      .Type(" ");
  std::string second;
  WhenAsked(pc, 2).Do([&](ScriptedPc& p) { second = p.Row(4) + p.Row(5); }, "look").Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);

  // CurrentNote now holds question 2's note; the first question's note is the first one played.
  const std::vector<int> played = NotesPlayed(pc);
  ASSERT_EQ(playsWhenShown, 8u);
  const int question = played[0];
  const int placed = question + GetParam().Placed;
  EXPECT_EQ(std::vector<int>(played.begin() + 1, played.begin() + 8),
            (std::vector<int>{question, placed, question, placed, question, placed, question}));
  static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const std::string expected = ScreenOf({
      "Tonaril",
      CreditLine,
      "",
      "Wrong answer.",
      "",
      "Carefully listen to your answer and to the right answer.  Listen for the",
      "slight difference in \"pitch color\" between these two notes.",
      "",
      std::string(names[question % 12]) + " (correct note)",
      "",
      "Press <space> to continue . . .",
  });
  EXPECT_EQ(shown, expected) << ScreenDiff(expected, shown);
  std::string rows = "0 in a row correct, 0=longest streak";
  rows.resize(80, ' ');
  std::string row5 = "0 correct answers out of 1 (0 percent)";
  row5.resize(80, ' ');
  EXPECT_EQ(second, rows + row5);
  EXPECT_EQ(Practice.Score.AnswerCount, 1);
  EXPECT_EQ(Practice.Score.CorrectCount, 0);
  ExpectBye(pc);
}

INSTANTIATE_TEST_SUITE_P(Placements, WrongAnswer,
                         ::testing::Values(WrongCase{-1, -1}, WrongCase{11, -1}, WrongCase{1, 1},
                                           WrongCase{-11, 1}, WrongCase{6, -6}, WrongCase{-6, -6},
                                           WrongCase{7, -5}, WrongCase{-19, 5}, WrongCase{-13, -1}));

TEST_F(PracticeRun, EscDuringTheComparisonEndsOnlyTheComparison) {
  ScriptedPc pc;
  PassStartMenus(pc);
  Answer(pc, 1, 1);
  pc.When("(your incorrect answer)").Esc();
  std::string row9;
  size_t plays = 0;
  pc.When("Press <space> to continue . . .")
      .Do(
          [&](ScriptedPc& p) {
            row9 = p.Row(9);
            plays = NotesPlayed(p).size();
          },
          "look")
      .Type(" ");
  WhenAsked(pc, 2).Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_EQ(plays, 3u);  // the question, then the correct note and the answer
  EXPECT_NE(row9.find(" (your incorrect answer)"), std::string::npos) << row9;
  EXPECT_EQ(Practice.Score.QuestionNumber, 2);
  ExpectBye(pc);
}

TEST_F(PracticeRun, KeysTypedDuringTheLastPlaysDoNotPassTheContinuePrompt) {
  ScriptedPc pc;
  PassStartMenus(pc);
  Answer(pc, 1, 2);
  pc.WhenScreen([](const ScriptedPc& p) { return NotesPlayed(p).size() == 7; }, "the sixth play").Esc();
  size_t plays = 0;
  int question = 0;
  pc.When("Press <space> to continue . . .")
      .After(5000)
      .Do(
          [&](ScriptedPc& p) {
            plays = NotesPlayed(p).size();
            question = Practice.Score.QuestionNumber;
          },
          "look")
      .Type(" ");
  WhenAsked(pc, 2).Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_EQ(plays, 8u);  // all seven plays
  EXPECT_EQ(question, 1);
  ExpectBye(pc);
}

enum class Effect { Replay, NoteSetMenus, OptionsForm, End };

struct KeyCase {
  const char* Name;
  uint8_t Character;
  uint8_t ScanCode;
  Effect effect;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.Name; }

class KeyTable : public PracticeRun, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, ActsByItsCode) {
  const KeyCase& c = GetParam();
  ScriptedPc pc;
  PassStartMenus(pc);
  WhenAsked(pc, 1).Key(c.Character, c.ScanCode);
  switch (c.effect) {
    case Effect::Replay:
      pc.WhenScreen([](const ScriptedPc& p) { return NotesPlayed(p).size() == 2 && p.ScreenHas("Play the note"); },
                    "the replay")
          .Type("q");
      break;
    case Effect::NoteSetMenus:
      PassStartMenus(pc);
      WhenAsked(pc, 2).Type("q");
      break;
    case Effect::OptionsForm:
      pc.When("Options Menu").Esc();
      WhenAsked(pc, 2).Type("q");
      break;
    case Effect::End:
      break;
  }
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  const std::vector<int> played = NotesPlayed(pc);
  switch (c.effect) {
    case Effect::Replay:
      EXPECT_EQ(Practice.Score.QuestionNumber, 1);
      ASSERT_EQ(played.size(), 2u);
      EXPECT_EQ(played[0], played[1]);
      break;
    case Effect::NoteSetMenus:
    case Effect::OptionsForm:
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

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(KeyCase{"Space", ' ', 0x39, Effect::Replay}, KeyCase{"X", 'X', 0x2D, Effect::Replay},
                      KeyCase{"Digit", '7', 0x08, Effect::Replay}, KeyCase{"AltD", 0, 0x20, Effect::Replay},
                      KeyCase{"F1", 0, 0x3B, Effect::Replay}, KeyCase{"C", 'C', 0x2E, Effect::NoteSetMenus},
                      KeyCase{"LowerC", 'c', 0x2E, Effect::NoteSetMenus}, KeyCase{"F9", 0, 0x43, Effect::NoteSetMenus},
                      KeyCase{"O", 'O', 0x18, Effect::OptionsForm}, KeyCase{"LowerO", 'o', 0x18, Effect::OptionsForm},
                      KeyCase{"End", 0, 0x4F, Effect::OptionsForm}, KeyCase{"Q", 'Q', 0x10, Effect::End},
                      KeyCase{"LowerQ", 'q', 0x10, Effect::End}, KeyCase{"PageDown", 0, 0x51, Effect::End},
                      KeyCase{"Esc", 27, 0x01, Effect::End}),
    tonaril::test::CaseName());

TEST_F(PracticeRun, OnlyANoteOnOnChannelOneAnswers) {
  ScriptedPc pc;
  PassStartMenus(pc);
  WhenAsked(pc, 1).Do(
      [](ScriptedPc& p) {
        const uint8_t wrongOnTwo[] = {0x91, static_cast<uint8_t>(Practice.CurrentNote + 1), 64};
        p.Machine().FeedMidiIn(wrongOnTwo, 3);
      },
      "a wrong note on channel 2");
  pc.After(500).Do(
      [](ScriptedPc& p) {
        const uint8_t right[] = {0x90, 0xF8, Practice.CurrentNote, 64};  // a clock byte inside the message
        p.Machine().FeedMidiIn(right, 4);
      },
      "the right note on channel 1");
  WhenAsked(pc, 2).Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_EQ(Practice.Score.AnswerCount, 1);
  EXPECT_EQ(Practice.Score.CorrectCount, 1);
  ExpectBye(pc);
}

TEST_F(PracticeRun, NotesPlayedWhileTheQuestionSoundsAreDropped) {
  ScriptedPc pc;
  PassStartMenus(pc);
  Answer(pc, 1, 0);
  // The second question comes after an answer wait, which must leave the input dropped again.
  pc.When("Note Number 2").After(500).Do(
      [](ScriptedPc& p) {
        const uint8_t early[] = {0x90, static_cast<uint8_t>(Practice.CurrentNote + 1), 64};
        p.Machine().FeedMidiIn(early, 3);
      },
      "a wrong note while the question sounds");
  Answer(pc, 2, 0);
  WhenAsked(pc, 3).Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_EQ(Practice.Score.AnswerCount, 2);
  EXPECT_EQ(Practice.Score.CorrectCount, 2);
  ExpectBye(pc);
}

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
    if (a == 'R') {
      WhenAsked(pc, n).Do(
          [](ScriptedPc& p) {
            const uint8_t bytes[] = {0x90, static_cast<uint8_t>(Practice.CurrentNote + OtherOctave()), 64};
            p.Machine().FeedMidiIn(bytes, 3);
          },
          "right");
    } else {
      Answer(pc, n, 2);
      pc.When("Press <space> to continue . . .").Type(" ");
    }
    ++n;
  }
  std::string row4, row5;
  WhenAsked(pc, n).Do(
      [&](ScriptedPc& p) {
        row4 = p.Row(4);
        row5 = p.Row(5);
      },
      "look").Esc();
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  std::string want4 = GetParam().Row4, want5 = GetParam().Row5;
  want4.resize(80, ' ');
  want5.resize(80, ' ');
  EXPECT_EQ(row4, want4);
  EXPECT_EQ(row5, want5);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ScoreTable,
    ::testing::Values(ScoreCase{"RRWRRRWRR", "2 in a row correct, 3=longest streak", "7 correct answers out of 9 (77 percent)"},
                      ScoreCase{"WRW", "0 in a row correct, 1=longest streak", "1 correct answers out of 3 (33 percent)"},
                      ScoreCase{"RRW", "0 in a row correct, 2=longest streak", "2 correct answers out of 3 (66 percent)"}));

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
  const SampleSettings raised{3, 4, 100, 2, 5, 9, 100, 4};
  const SampleSettings asFound{3, 4, 50, 2, 5, 9, 100, 4};
  EXPECT_EQ(FileText(), (GetParam().WritesSettings ? raised : asFound).FileText());
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), {}), 1)
      << "a temporary file left behind";
  if (GetParam().CardPresent) {
    EXPECT_NE(pc.Machine().Controller.ReadMask() & 0x04, 0) << "the card's line is masked again";
    EXPECT_FALSE(Mpu.MpuIsOpen);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndTable,
    ::testing::Values(
        EndCase{"QInTheLoop", true,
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
        EndCase{"EscInTheNoteSetMenu", true, [](ScriptedPc& pc) { pc.When("Choose the Notes to Practice").Esc(); },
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
                  WhenAsked(pc, 1).Type("C");
                  pc.When("Choose the Notes to Practice").Esc();
                },
                false},
        EndCase{"NoMidiInterface", false,
                [](ScriptedPc& pc) {
                  PassStartMenus(pc);
                  pc.When("press <return> to continue").Enter();
                },
                false}),
    tonaril::test::CaseName());

TEST_F(PracticeRun, StartsFromTheDefaultsWhateverTheStateBefore) {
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

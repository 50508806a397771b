// Whole runs of the program, start-up to "Bye", with a user who answers on the MIDI keyboard when
// the question screen asks for it: the question, right and wrong answers with the comparison, and
// which MIDI IN counts as an answer.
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

TEST_F(PracticeRun, FirstQuestionScreen) {
  ScriptedPc pc;
  PassStartMenus(pc);
  // The screen, the cursor and the message count are taken at the moment of asking, because the
  // program changes all of them before it ends.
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
  // Esc at the question leaves the program, so Run can return and the farewell screen can be
  // checked.
  pc.Esc();
  EXPECT_EQ(pc.Run(RunTonaril), 0);

  // The text is compared as a whole screen, so anything left over from the start menus would also
  // fail the test.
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
  // This service counts from 0, so row 10 is the eleventh line, just below the ten lines of text.
  EXPECT_EQ(cursor.Row, 10);
  // Bit 5 of the start line is what switches the text cursor off.
  EXPECT_NE(cursor.StartLine & 0x20, 0) << "hidden";

  // The note sounded on channel 2 at velocity 80 for 2000 ms, and ended before the prompt.
  const uint8_t note = Practice.CurrentNote;
  // The two index expressions below would wrap around with fewer messages.
  ASSERT_GE(messagesWhenAsked, 2u);
  // The note is ended by a note-on with velocity 0 and not by a note-off, so both messages have
  // the status 0x91.
  EXPECT_EQ(pc.MidiOutMessages[messagesWhenAsked - 2], (pc::MidiMessage{0x91, note, 80}));
  EXPECT_EQ(pc.MidiOutMessages[messagesWhenAsked - 1], (pc::MidiMessage{0x91, note, 0}));
  std::vector<uint64_t> times;
  // Looks for status and note only, so the start and the end of the note both match. These two
  // times give its length.
  for (size_t i = 0; i + 2 < pc.MidiOutBytes.size(); ++i) {
    if (pc.MidiOutBytes[i] == 0x91 && pc.MidiOutBytes[i + 1] == note)
      times.push_back(pc.MidiOutTimes[i]);
  }
  ASSERT_EQ(times.size(), 2u);
  // The machine's clock is simulated, so the duration can be required exactly.
  EXPECT_EQ(times[1] - times[0], 2000 * Ms);
  ExpectBye(pc);
}

// Only the pitch class decides whether an answer is right: the same note in another octave must
// raise the score and the streak.
TEST_F(PracticeRun, CorrectAnswerInAnotherOctave) {
  ScriptedPc pc;
  PassStartMenus(pc);
  WhenAsked(pc, 1).Do(
      [](ScriptedPc& p) {
        // Worked out when the step runs, since the note is not drawn until the question is put.
        const uint8_t bytes[] = {0x90, static_cast<uint8_t>(Practice.CurrentNote + OtherOctave()),
                                 64};
        p.Machine().FeedMidiIn(bytes, 3);
      },
      "answer in another octave");
  std::string correctRow;
  // "Correct!" is soon replaced by the next question, so the row has to be caught while it is
  // there.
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
  auto tone = std::find_if(pc.SpeakerLog.begin(), pc.SpeakerLog.end(),
                           [](auto& e) { return e.first == 150; });
  // The checks below read the entry after the tone too, so both must exist.
  ASSERT_NE(tone, pc.SpeakerLog.end());
  ASSERT_NE(tone + 1, pc.SpeakerLog.end());
  // Frequency 0 is the speaker being switched off, and its time marks the end of the beep.
  EXPECT_EQ((tone + 1)->first, 0u);
  EXPECT_EQ((tone + 1)->second - tone->second, 10 * Ms);
  uint64_t nextNoteAt = 0;
  for (size_t i = 0; i + 2 < pc.MidiOutBytes.size(); ++i) {
    // Velocity 80 picks out the start of a note; the message that ends one has velocity 0.
    if (pc.MidiOutBytes[i] == 0x91 && pc.MidiOutBytes[i + 2] == 80 &&
        pc.MidiOutTimes[i] > tone->second) {
      nextNoteAt = pc.MidiOutTimes[i];
      break;
    }
  }
  // 10 ms of tone and 70 ms of silence. If no note was found, nextNoteAt is still 0, the unsigned
  // subtraction wraps and the check fails.
  EXPECT_EQ(nextNoteAt - tone->second, 80 * Ms);
}

// Both are counted from the question's note, so the cases hold whatever note is drawn. An answer
// 11 above is compared 1 below, the same pitch class in its nearest place.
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
  // Captures the screen and the number of notes when the prompt appears, then lets the program go
  // on with a space.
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
  // The question itself and the seven plays of the comparison. This must hold before the ranges
  // below are read.
  ASSERT_EQ(playsWhenShown, 8u);
  const int question = played[0];
  const int placed = question + GetParam().Placed;
  // The comparison begins and ends with the correct note, which gives it four plays and the answer
  // three.
  EXPECT_EQ(std::vector<int>(played.begin() + 1, played.begin() + 8),
            (std::vector<int>{question, placed, question, placed, question, placed, question}));
  // Indexed by pitch class: note 61 gives 61 % 12 = 1, which is C#.
  static const char* const names[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                      "F#", "G",  "G#", "A",  "A#", "B"};
  // The label on row 9 names the correct note, because the seventh and last play is that note.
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
  // Row returns all 80 columns, so the expected text is padded before the two rows are joined.
  rows.resize(80, ' ');
  std::string row5 = "0 correct answers out of 1 (0 percent)";
  row5.resize(80, ' ');
  EXPECT_EQ(second, rows + row5);
  EXPECT_EQ(Practice.Score.AnswerCount, 1);
  EXPECT_EQ(Practice.Score.CorrectCount, 0);
  ExpectBye(pc);
}

// The shifts cover both directions and more than one octave: -19 plus two octaves is 5, which
// stays above; 7 less an octave is -5; 6 and -6 both end up 6 below.
INSTANTIATE_TEST_SUITE_P(Placements, WrongAnswer,
                         ::testing::Values(WrongCase{-1, -1}, WrongCase{11, -1}, WrongCase{1, 1},
                                           WrongCase{-11, 1}, WrongCase{6, -6}, WrongCase{-6, -6},
                                           WrongCase{7, -5}, WrongCase{-19, 5},
                                           WrongCase{-13, -1}));

TEST_F(PracticeRun, EscDuringTheComparisonEndsOnlyTheComparison) {
  ScriptedPc pc;
  PassStartMenus(pc);
  Answer(pc, 1, 1);
  // This label first appears with the second play, so Esc arrives during it and is seen by the
  // check that follows.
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
  // The label of the interrupted play stays on the screen beside the prompt.
  EXPECT_NE(row9.find(" (your incorrect answer)"), std::string::npos) << row9;
  // The program went on to question 2, so Esc was used up by the comparison and did not end the
  // run.
  EXPECT_EQ(Practice.Score.QuestionNumber, 2);
  ExpectBye(pc);
}

TEST_F(PracticeRun, KeysTypedDuringTheLastPlaysDoNotPassTheContinuePrompt) {
  ScriptedPc pc;
  PassStartMenus(pc);
  Answer(pc, 1, 2);
  // Seven notes are the question and six plays. The comparison does not check the keyboard after
  // that, so this Esc is still waiting when the prompt comes up.
  pc.WhenScreen([](const ScriptedPc& p) { return NotesPlayed(p).size() == 7; }, "the sixth play")
      .Esc();
  size_t plays = 0;
  int question = 0;
  // The long pause gives a leftover key time to pass the prompt. If it did, question would already
  // hold 2 when it is read.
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

TEST_F(PracticeRun, OnlyANoteOnOnChannelOneAnswers) {
  ScriptedPc pc;
  PassStartMenus(pc);
  WhenAsked(pc, 1).Do(
      [](ScriptedPc& p) {
        // One semitone off, so if channel 2 were listened to, the score would show a wrong answer.
        const uint8_t wrongOnTwo[] = {0x91, static_cast<uint8_t>(Practice.CurrentNote + 1), 64};
        p.Machine().FeedMidiIn(wrongOnTwo, 3);
      },
      "a wrong note on channel 2");
  // The pause gives the program time to react to the first message before the right one arrives.
  pc.After(500).Do(
      [](ScriptedPc& p) {
        // a clock byte inside the message
        const uint8_t right[] = {0x90, 0xF8, Practice.CurrentNote, 64};
        p.Machine().FeedMidiIn(right, 4);
      },
      "the right note on channel 1");
  WhenAsked(pc, 2).Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  // One answer, and a correct one: the channel 2 note was neither scored nor kept for later.
  EXPECT_EQ(Practice.Score.AnswerCount, 1);
  EXPECT_EQ(Practice.Score.CorrectCount, 1);
  ExpectBye(pc);
}

TEST_F(PracticeRun, NotesPlayedWhileTheQuestionSoundsAreDropped) {
  ScriptedPc pc;
  PassStartMenus(pc);
  // A shift of 0 is the right note, so this answer leads straight to question 2.
  Answer(pc, 1, 0);
  // The second question comes after an answer wait, which must leave the input dropped again.
  pc.When("Note Number 2").After(500).Do(
      [](ScriptedPc& p) {
        // The heading is on the screen while the note still sounds for its 2000 ms, so 500 ms
        // later the program is not yet waiting. If this note were kept, it would answer question 2
        // wrongly as soon as the wait began.
        const uint8_t early[] = {0x90, static_cast<uint8_t>(Practice.CurrentNote + 1), 64};
        p.Machine().FeedMidiIn(early, 3);
      },
      "a wrong note while the question sounds");
  Answer(pc, 2, 0);
  WhenAsked(pc, 3).Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  EXPECT_EQ(Practice.Score.AnswerCount, 2);
  // Both answers count as correct, so the early note did not get in ahead of the second one.
  EXPECT_EQ(Practice.Score.CorrectCount, 2);
  ExpectBye(pc);
}

}  // namespace

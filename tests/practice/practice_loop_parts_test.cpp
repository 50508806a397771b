// The practice loop's pieces: placing a wrong answer, drawing notes, waiting for an answer and the
// comparison replay.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "midi/midi_messages.h"
#include "midi/mpu401_driver.h"
#include "pc/services/dos_time.h"
#include "practice/program_midi.h"
#include "practice/practice_loop.h"
#include "practice/practice_set.h"
#include "practice/settings.h"
#include "toolkit/console.h"
#include "shared/module_state.h"
#include "support/case_name.h"
#include "support/scripted_pc.h"

namespace {

using tonaril::test::ScriptedPc;

// Note numbers of the note-ons (velocity above 0) that left the card, in order.
std::vector<int> NotesPlayed(const ScriptedPc& pc) {
  std::vector<int> notes;
  for (const auto& m : pc.MidiOutMessages) {
    // The mask drops the channel, so a note-on counts on whichever channel it went out. Velocity 0
    // is the MIDI way of ending a note and must not count as a second one.
    if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0) notes.push_back(m[1]);
  }
  return notes;
}

// For a row of spaces find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row is
// erased and the result is empty.
std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// All three are MIDI note numbers. Placed keeps the pitch class of Answer but lies next to
// Correct.
struct PlaceCase {
  int Correct;
  int Answer;
  int Placed;
};

// The placed note lies from 6 semitones below the correct one to 5 above. Answer 71 for 60 is 11
// above; an octave down makes it 1 below, so 59. Answer 0 for 71 is a C, and the nearest C is 72.
TEST(PlaceAnswer, WithinSixBelowToFiveAbove) {
  // The edges matter most: a distance of 5 stays above, 6 always goes below, and 7 becomes 5
  // below. The last cases repeat this near the ends of the ranges and across octave borders.
  const PlaceCase cases[] = {
      {60, 71, 59},  {60, 47, 59},  {60, 119, 59},  // B for a C, from any octave
      {71, 60, 72},  {71, 0, 72},                   // C for a B: up across the octave
      {60, 66, 54},  {60, 54, 54},                  // a tritone: always below
      {66, 60, 60},  {66, 72, 60},                  // C for an F#
      {60, 65, 65},  {60, 67, 55},  {60, 61, 61},   // five above stays; seven above goes below
      {107, 0, 108}, {24, 30, 18},  {24, 35, 23},  {83, 72, 84},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(PlaceAnswer(static_cast<uint8_t>(c.Correct), static_cast<int16_t>(c.Answer)),
              c.Placed)
        << "correct " << c.Correct << ", answer " << c.Answer;
  }
}

class RandomNoteTest : public ::testing::Test {
 protected:
  // The machine is a member and exists by now; the reset puts settings and generator back to their
  // starting state for each test.
  void SetUp() override { ModuleState::ResetAll(); }
  ScriptedPc pc;
};

TEST_F(RandomNoteTest, DrawsEveryNoteOfTheSetAndRangeAndNothingElse) {
  SeedRandom();
  // Choices count from 1, so entry 0 of OctaveRanges is never used here.
  for (int choice = 1; choice <= 8; ++choice) {
    for (int noteCount : {2, 7, 12}) {
      Settings.LowOctave = OctaveRanges[choice].LowOctave;
      Settings.OctaveCount = OctaveRanges[choice].OctaveCount;
      Settings.NoteCount = static_cast<int16_t>(noteCount);
      // A practice set is the first noteCount entries of PracticeOrder, taken as pitch classes
      // from 0 to 11.
      const std::set<int> allowed(PracticeOrder.begin(), PracticeOrder.begin() + noteCount);
      const int low = 12 * Settings.LowOctave;
      // The upper limit is included: low octave 2 with 7 octaves gives 24 to 107.
      const int high = low + 12 * Settings.OctaveCount - 1;
      std::set<int> seen;
      // Enough draws for every note to turn up in practice: with 7 octaves of 12 notes there are
      // 84 possible notes, each expected about 48 times.
      for (int draw = 0; draw < 4000; ++draw) {
        const int note = RandomNote();
        ASSERT_GE(note, low) << "range " << choice;
        ASSERT_LE(note, high) << "range " << choice;
        ASSERT_TRUE(allowed.count(note % 12))
            << "note " << note << " with " << noteCount << " notes";
        seen.insert(note);
      }
      // The asserts above keep stray notes out of seen, so an equal count means that each allowed
      // pitch class came up in each octave.
      EXPECT_EQ(seen.size(), allowed.size() * Settings.OctaveCount)
          << "range " << choice << ", " << noteCount;
    }
  }
}

TEST_F(RandomNoteTest, DrawsTheOctaveFirstThenThePitchClass) {
  SeedRandom();
  Settings.LowOctave = 2;
  Settings.OctaveCount = 7;
  Settings.NoteCount = 12;
  for (int draw = 0; draw < 50; ++draw) {
    // The copy predicts the next draw without advancing the real generator. The two draws must be
    // made in the same order and with the same bounds as RandomNote makes them, or the prediction
    // no longer matches.
    std::mt19937 copy = Practice.Generator;
    const int octave = std::uniform_int_distribution<int>(0, 6)(copy);
    const int index = std::uniform_int_distribution<int>(0, 11)(copy);
    // 24 is 12 times the low octave 2; the octave drawn is counted from there.
    ASSERT_EQ(RandomNote(), 24 + PracticeOrder[index] + 12 * octave);
  }
}

// Builds a separate machine set to the given time and resets all state, so two calls differ in
// nothing but the clock. The time is in hundredths of a second, 360000 to the hour, which makes
// 12u * 360000 noon.
std::vector<int> DrawsAt(uint32_t timeOfDay) {
  ScriptedPc pc({}, timeOfDay);
  ModuleState::ResetAll();
  Settings.LowOctave = 2;
  Settings.OctaveCount = 7;
  Settings.NoteCount = 12;
  SeedRandom();
  std::vector<int> notes;
  for (int i = 0; i < 20; ++i) notes.push_back(RandomNote());
  return notes;
}

TEST(RandomSeed, ComesFromTheTimeOfDay) {
  EXPECT_EQ(DrawsAt(12u * 360000), DrawsAt(12u * 360000));
  // The time of day moves in clock ticks of 5 or 6 hundredths: one tick later, another seed.
  EXPECT_NE(DrawsAt(12u * 360000), DrawsAt(12u * 360000 + 6));
  EXPECT_NE(DrawsAt(12u * 360000), DrawsAt(9u * 360000));
}

// The script feeds MIDI IN only once the wait has put the driver into queue mode.
bool Waiting(const ScriptedPc&) { return Mpu.ReceiveHandler == ReceiveRoutine::Queue; }

// What a wait is fed and what it must leave behind. AnswerKey is 1 after a note, the character
// after an ordinary key and the scan code after an extended one.
struct WaitCase {
  const char* Name;
  std::vector<uint8_t> Midi;
  // A character of 0 marks an extended key, as the keyboard service reports it.
  std::optional<std::pair<uint8_t, uint8_t>> Key;  // character, scan code
  int AnswerKey;
  // Stays at the -1 set before the wait when a key ends it.
  int AnswerNote;
  int AnswerCount;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.Name; }

class WaitForAnswerTable : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitForAnswerTable, TakesOnlyANoteOnOnChannelOneOrAKey) {
  const WaitCase& c = GetParam();
  ModuleState::ResetAll();
  ScriptedPc pc;
  // The MIDI step is queued before the key step, so in the case that has both, the lone status
  // byte arrives first.
  if (!c.Midi.empty()) pc.WhenScreen(Waiting, "the answer wait").Midi(c.Midi);
  if (c.Key) pc.WhenScreen(Waiting, "the answer wait").Key(c.Key->first, c.Key->second);
  EXPECT_EQ(pc.Run([] {
    OpenMidiInterface();
    // A value no note can have, so an untouched AnswerNote can be told from an answer.
    Practice.AnswerNote = -1;
    WaitForAnswer();
  }), 0);
  EXPECT_EQ(Practice.AnswerKey, c.AnswerKey);
  EXPECT_EQ(Practice.AnswerNote, c.AnswerNote);
  EXPECT_EQ(Practice.Score.AnswerCount, c.AnswerCount);
  // The interface is left in UART mode with input dropped and nothing queued.
  EXPECT_EQ(Mpu.ReceiveHandler, ReceiveRoutine::Discard);
  EXPECT_EQ(Mpu.QueueCount, 0);
  EXPECT_TRUE(pc.Machine().Card.UartMode());
  // Protects the end() - 2 below from an output that is too short.
  ASSERT_GE(pc.MidiOutBytes.size(), 2u);
  // Controller 123 with value 0 is All Notes Off, the last message sent when the driver goes back
  // to UART mode.
  EXPECT_EQ(std::vector<uint8_t>(pc.MidiOutBytes.end() - 2, pc.MidiOutBytes.end()),
            (std::vector<uint8_t>{0x7B, 0}));
  EXPECT_FALSE(KeyPressed());  // the key that ended the wait, both bytes of it, is taken
}

// Several inputs hold a decoy before the real answer. Clock and active sensing bytes (F8, FE)
// inside a message are skipped, so 61 is still the note. The pair 62 64 follows a channel 2
// message without a status byte of its own and is passed over, so 65 answers. A note-on with
// velocity 0 does answer, because only the status and the note are looked at.
INSTANTIATE_TEST_SUITE_P(
    Answers, WaitForAnswerTable,
    ::testing::Values(
        WaitCase{"NoteOn", {0x90, 60, 64}, {}, 1, 60, 1},
        WaitCase{"RealTimeBytesBeforeTheNote", {0x90, 0xF8, 0xFE, 61, 64}, {}, 1, 61, 1},
        WaitCase{"OtherChannelIgnored", {0x91, 60, 64, 0x9F, 59, 64, 0x90, 62, 64}, {}, 1, 62, 1},
        WaitCase{"NoteOffIgnored", {0x80, 60, 0, 0x90, 63, 64}, {}, 1, 63, 1},
        WaitCase{"RunningStatusIsNoAnswer", {0x91, 60, 64, 62, 64, 0x90, 65, 64}, {}, 1, 65, 1},
        WaitCase{"VelocityNotExamined", {0x90, 66, 0}, {}, 1, 66, 1},
        WaitCase{"Key", {}, std::pair<uint8_t, uint8_t>{'x', 0x2D}, 'x', -1, 0},
        WaitCase{
            "ExtendedKeyGivesItsScanCode", {}, std::pair<uint8_t, uint8_t>{0, 0x43}, 0x43, -1, 0},
        // A status byte whose note never comes gives way to a key.
        WaitCase{
            "KeyAfterALoneStatusByte", {0x90}, std::pair<uint8_t, uint8_t>{'y', 0x15}, 'y', -1, 0}),
    tonaril::test::CaseName());

// Note 60 ends the first wait, 70 arrives while nobody is waiting, and a key ends the second wait.
// Had 70 been queued, the second wait would have returned it at once.
TEST(WaitForAnswer, NotesBetweenWaitsAreNeverAnswers) {
  ModuleState::ResetAll();
  ScriptedPc pc;
  pc.WhenScreen(Waiting, "the first wait").NoteOn(60);
  pc.After(10).NoteOn(70);  // during the delay between the waits
  pc.WhenScreen(Waiting, "the second wait").Key('z', 0x2C);
  std::vector<int> answers;
  pc.Run([&] {
    OpenMidiInterface();
    WaitForAnswer();
    answers.push_back(Practice.AnswerNote);
    // Long enough for note 70 to arrive before the second wait begins.
    pc::DelayMs(100);
    // Clears the 60 of the first wait, which would otherwise look like a second answer.
    Practice.AnswerNote = -1;
    WaitForAnswer();
    answers.push_back(Practice.AnswerNote);
  });
  EXPECT_EQ(answers, (std::vector<int>{60, -1}));
  EXPECT_EQ(Practice.AnswerKey, 'z');
  // Only the note is counted; the key that ended the second wait adds nothing to the score.
  EXPECT_EQ(Practice.Score.AnswerCount, 1);
}

// KeyAtPlay is the play during which Key arrives, counted from 1. KeyLeft tells whether the key is
// still in the keyboard buffer after the comparison.
struct ComparisonCase {
  int KeyAtPlay;  // 0: no Key
  uint8_t Key;
  int Plays;
  const char* LastLabel;
  bool KeyLeft;
};

// Odd plays sound the correct note and even ones the answer, so the label left on the screen shows
// where it stopped: Esc at play 2 leaves the answer's label, Esc at play 5 the correct note's.
TEST(PlayComparison, SevenPlaysUnlessEscAfterOneOfTheFirstFive) {
  const ComparisonCase cases[] = {
      {0, 0, 7, "C (correct note)", false},
      {1, 27, 1, "C (correct note)", false},
      {2, 27, 2, "B (your incorrect answer)", false},
      {5, 27, 5, "C (correct note)", false},
      {6, 27, 7, "C (correct note)", true},  // the sixth play goes on to the seventh unchecked
      {7, 27, 7, "C (correct note)", true},
      {2, 'a', 7, "C (correct note)", false},  // another key is consumed by the check
  };
  for (const ComparisonCase& c : cases) {
    ModuleState::ResetAll();
    ScriptedPc pc;
    size_t before = 0;
    if (c.KeyAtPlay != 0) {
      // The condition holds before by reference, because its value is set only once the program
      // below is running.
      pc.WhenScreen(
            [&](const ScriptedPc& p) { return NotesPlayed(p).size() == before + c.KeyAtPlay; },
            "play " + std::to_string(c.KeyAtPlay))
          .Key(c.Key, c.Key == 27 ? 0x01 : 0x1E);
    }
    pc.Run([&] {
      OpenMidiInterface();
      // Notes sounded while the interface was opened are counted here and left out of the
      // comparison below.
      before = NotesPlayed(pc).size();
      SetTextMode();
      GotoXY(1, 9);
      PlayComparison(60, 59);
    });
    std::vector<int> expected;
    for (int play = 0; play < c.Plays; ++play) expected.push_back(play % 2 == 0 ? 60 : 59);
    const std::vector<int> played = NotesPlayed(pc);
    EXPECT_EQ(std::vector<int>(played.begin() + before, played.end()), expected)
        << "key at play " << c.KeyAtPlay;
    EXPECT_EQ(Trimmed(pc.Row(9)), c.LastLabel) << "key at play " << c.KeyAtPlay;
    // A key pressed at play 6 or 7 comes after the last check and must stay for whoever reads the
    // keyboard next.
    EXPECT_EQ(pc.Machine().Keys.Waiting(), c.KeyLeft) << "key at play " << c.KeyAtPlay;
  }
}

TEST(PlayComparison, LabelsCoverEachOtherAtTheCursorsPlace) {
  ModuleState::ResetAll();
  ScriptedPc pc;
  std::vector<std::string> labels;
  for (int play = 1; play <= 7; ++play) {
    // play is captured by value, since the condition runs long after the loop has moved on. It
    // counts all notes since the start, so it relies on opening the interface without sounding
    // any.
    pc.WhenScreen(
          [play](const ScriptedPc& p) { return static_cast<int>(NotesPlayed(p).size()) == play; },
          "play " + std::to_string(play))
        .Do([&](ScriptedPc& p) { labels.push_back(p.Row(12).substr(0, 40)); }, "look");
  }
  pc.Run([] {
    OpenMidiInterface();
    SetTextMode();
    GotoXY(6, 12);
    PlayComparison(66, 61);
  });
  // The trailing blanks are the point: this label is shorter than the other and must wipe out the
  // end of it. The five leading blanks come from starting at column 6.
  const std::string correct = "     F# (correct note)                   ";
  const std::string answer = "     C# (your incorrect answer)          ";
  EXPECT_EQ(labels, (std::vector<std::string>{correct.substr(0, 40), answer.substr(0, 40),
                                              correct.substr(0, 40), answer.substr(0, 40),
                                              correct.substr(0, 40), answer.substr(0, 40),
                                              correct.substr(0, 40)}));
}

}  // namespace

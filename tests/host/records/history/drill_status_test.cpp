// The status line's account of the drill: the verdict on each answer for a few seconds, the count
// towards a goal and its comparison with the last session on the same notes, and the line after
// "Bye"; then a whole drill on the scripted PC, its answers fanned out as the program's entry wires
// them, with the status line read on the virtual clock a second after each answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/console/piano/piano.h"
#include "host/records/history/answer_fan_out.h"
#include "host/records/history/drill_status.h"
#include "practice/answer_history.h"
#include "practice/practice_loop.h"
#include "practice/program.h"
#include "shared/module_state.h"
#include "support/scripted_pc.h"

namespace {

using host::DrillStatus;
constexpr uint64_t Second = 1'000'000;

host::SessionTally Past(int64_t session, int noteCount, int answers, int right) {
  host::SessionTally tally;
  tally.Session = session;
  tally.NoteCount = noteCount;
  tally.Answers = answers;
  tally.Right = right;
  return tally;
}

// The verdict, and when it goes: the terminal wakes then to draw the line without it.
TEST(DrillStatus, TheVerdictStaysThreeSecondsOrUntilTheNextAnswer) {
  struct Case {
    bool Unicode;
    uint64_t After;
    std::string Text;
    std::optional<uint64_t> ChangesAt;
  };
  const std::optional<uint64_t> due = 13 * Second;
  for (const Case& c : std::vector<Case>{{false, 0, "right: D", due},
                                         {false, 1 * Second, "right: D", due},
                                         {false, 3 * Second - 1, "right: D", due},
                                         {false, 3 * Second, "", std::nullopt},
                                         {true, 1 * Second, "\u2713 right: D", due}}) {
    DrillStatus drill({0, c.Unicode, {}});
    drill.Answered(62, 50, true, 3, 10 * Second);
    EXPECT_EQ(drill.Text(10 * Second + c.After), c.Text) << c.After;
    EXPECT_EQ(drill.ChangesAt(10 * Second + c.After), c.ChangesAt) << c.After;
  }
  EXPECT_EQ(DrillStatus({}).ChangesAt(0), std::nullopt) << "no answer yet";
  DrillStatus drill({0, false, {}});
  drill.Answered(62, 62, true, 3, 0);
  drill.Answered(64, 76, true, 3, Second);
  EXPECT_EQ(drill.Text(Second), "right: E, 2 in a row");
  drill.Answered(62, 60, false, 3, 2 * Second);
  EXPECT_EQ(drill.Text(3 * Second), "wrong: D, you played C") << "the next answer's verdict";
  EXPECT_EQ(drill.ChangesAt(3 * Second), 5 * Second) << "the next answer's verdict's end";
  DrillStatus unicode({0, true, {}});
  unicode.Answered(62, 60, false, 3, 0);
  EXPECT_EQ(unicode.Text(0), "\u2717 wrong: D, you played C");
  EXPECT_EQ(DrillStatus({}).Text(0), "");
  EXPECT_EQ(DrillStatus({}).SummaryText(), "") << "no goal, nothing to report";
}

TEST(DrillStatus, TheVerdictNamesTheQuestionsInstrumentWhenTheHostGaveItOne) {
  const struct {
    bool Correct;
    int Played;
    const char* Instrument;
    const char* Text;
  } cases[] = {
      {true, 78, "vibraphone", "right: F# (vibraphone)"},
      {false, 67, "nylon guitar", "wrong: F# (nylon guitar), you played G"},
      {true, 66, "", "right: F#"},
      {false, 67, "", "wrong: F#, you played G"},
  };
  for (const auto& c : cases) {
    // Through the answers' fan-out, as the course names its instrument.
    DrillStatus drill({0, false, {}});
    AnswerRecord row;
    row.QuestionNote = 66;
    row.AnswerNote = static_cast<uint8_t>(c.Played);
    row.Correct = c.Correct;
    host::AnswerFanOut answers{
        nullptr, &drill, nullptr, [] { return uint64_t{0}; }, {}, {}, {}, {}, {}};
    answers.Instrument = [&c] { return std::string(c.Instrument); };
    host::AnswerFanOut::Sink(&answers, AnswerEvent::Answered, row);
    EXPECT_EQ(drill.Text(0), c.Text);
  }
  DrillStatus streak({0, true, {}});
  streak.Answered(66, 66, true, 3, 0, std::nullopt, "flute");
  streak.Answered(66, 54, true, 3, 0, std::nullopt, "flute");
  EXPECT_EQ(streak.Text(0), "\u2713 right: F# (flute), 2 in a row");
}

TEST(DrillStatus, AGoalIsCountedThenReachedAndComparedWithTheLastSessionOnTheseNotes) {
  // Sessions on 3 notes (70 and 50 percent, the later one last) and on 2 notes.
  const std::vector<host::SessionTally> past = {Past(1, 3, 10, 7), Past(2, 3, 4, 2),
                                                Past(3, 2, 5, 5)};
  DrillStatus drill({3, false, past});
  EXPECT_EQ(drill.Text(0), "0/3");
  EXPECT_EQ(drill.SummaryText(), "Goal: 3 answers, not reached: 0 given, 3 to go\n");
  drill.Answered(60, 60, true, 3, 0);
  EXPECT_EQ(drill.Text(5 * Second), "1/3");
  drill.Answered(62, 61, false, 3, 6 * Second);
  EXPECT_EQ(drill.Text(7 * Second), "wrong: D, you played C#  2/3");
  drill.Answered(64, 64, true, 3, 8 * Second);
  EXPECT_EQ(drill.Text(20 * Second), "goal 3 reached: 67% right, last time 50% (better)");
  EXPECT_EQ(drill.SummaryText(), "Goal: 3 answers, reached: 67% right, last time 50% (better)\n");
  // Answers past the goal leave its account as it was at the goal.
  drill.Answered(64, 60, false, 3, 9 * Second);
  EXPECT_EQ(drill.GoalText(), "goal 3 reached: 67% right, last time 50% (better)");

  DrillStatus first({2, false, past});
  first.Answered(60, 60, true, 4, 0);
  first.Answered(62, 60, false, 4, 0);
  EXPECT_EQ(first.GoalText(), "goal 2 reached: 50% right, first session on these notes");
  DrillStatus worse({1, false, past});
  worse.Answered(60, 61, false, 2, 0);
  EXPECT_EQ(worse.GoalText(), "goal 1 reached: 0% right, last time 100% (worse)");
}

// The last session on the goal's notes looked up once, at the answer that reaches the goal, on the
// set in force then.
TEST(DrillStatus, TheLastSessionIsAskedForAtTheGoalOnTheSetInForce) {
  std::vector<int> asked;
  DrillStatus::Setup setup{2, false, {}};
  setup.LastSessionOn = [&asked](int noteCount, bool keyed) -> std::optional<host::SessionTally> {
    EXPECT_FALSE(keyed);
    asked.push_back(noteCount);
    if (noteCount != 4) return std::nullopt;
    return Past(9, 4, 10, 8);
  };
  DrillStatus drill(setup);
  drill.Answered(60, 60, true, 3, 0);
  EXPECT_EQ(drill.Text(5 * Second), "1/2");
  EXPECT_TRUE(asked.empty());
  drill.Answered(62, 61, false, 4, Second);
  EXPECT_EQ(asked, std::vector<int>{4});
  EXPECT_EQ(drill.GoalText(), "goal 2 reached: 50% right, last time 80% (worse)");
  drill.Answered(62, 62, true, 5, 2 * Second);
  EXPECT_EQ(drill.SummaryText(), "Goal: 2 answers, reached: 50% right, last time 80% (worse)\n");
  EXPECT_EQ(asked, std::vector<int>{4});

  DrillStatus first(setup);
  first.Answered(60, 60, true, 3, 0);
  first.Answered(60, 60, true, 3, 0);
  EXPECT_EQ(first.GoalText(), "goal 2 reached: 100% right, first session on these notes");
}

// In a key the verdict names the degrees, each with its note spelled for the key; the goal's
// comparison is with the last session in a key, and a plain one is never taken for it.
TEST(DrillStatus, InAKeyTheVerdictNamesDegreesAndTheGoalComparesKeyedSessions) {
  struct Case {
    const char* Tonic;
    host::KeyMode Mode;
    int Question, Answer;
    const char* Verdict;
  };
  for (const Case& c : {
           Case{"D", host::KeyMode::Major, 66, 78, "right: 3 (F#)"},
           Case{"D", host::KeyMode::Major, 66, 67, "wrong: 3 (F#), you played 4 (G)"},
           Case{"F", host::KeyMode::Major, 70, 58, "right: 4 (Bb)"},
           Case{"F", host::KeyMode::Major, 70, 71, "wrong: 4 (Bb), you played #4 (B)"},
           Case{"A", host::KeyMode::Minor, 60, 61, "wrong: b3 (C), you played 3 (C#)"},
           Case{"Eb", host::KeyMode::Major, 63, 62, "wrong: 1 (Eb), you played 7 (D)"},
       }) {
    DrillStatus drill({0, false, {}});
    drill.Answered(c.Question, c.Answer, c.Question % 12 == c.Answer % 12, 7, 0,
                   host::KeyOf(*host::ParseNoteName(c.Tonic), c.Mode));
    EXPECT_EQ(drill.Text(Second), c.Verdict);
  }

  DrillStatus::Setup setup{1, false, {Past(3, 7, 10, 10), Past(4, 7, 10, 5), Past(5, 7, 10, 9)}};
  setup.Past[1].Keyed = true;
  DrillStatus keyed(setup);
  keyed.Answered(62, 62, true, 7, 0, host::KeyOf(2, host::KeyMode::Major));
  EXPECT_EQ(keyed.GoalText(), "goal 1 reached: 100% right, last time 50% (better)");
  DrillStatus plain(setup);
  plain.Answered(62, 62, true, 7, 0);
  EXPECT_EQ(plain.GoalText(), "goal 1 reached: 100% right, last time 90% (better)");
  setup.LastSessionOn = [](int, bool keyed) -> std::optional<host::SessionTally> {
    if (!keyed) return std::nullopt;
    return Past(9, 7, 4, 1);
  };
  DrillStatus asked(setup);
  asked.Answered(62, 61, false, 7, 0, host::KeyOf(2, host::KeyMode::Major));
  EXPECT_EQ(asked.GoalText(), "goal 1 reached: 0% right, last time 25% (worse)");
}

// The drill on the scripted PC: C and D, a right answer, then a wrong one. A second after each the
// status line (the piano's, with the drill's account as its notice) holds the verdict; once the
// verdict's seconds are over it holds only the count towards the goal.
TEST(DrillStatusOnTheDrill, TheVerdictIsInTheStatusLineASecondAfterEachAnswer) {
  ModuleState::ResetAll();
  DrillStatus drill({3, false, {}});
  tonaril::test::ScriptedPc pc;
  host::AnswerFanOut answers{
      nullptr, &drill, nullptr, [&pc] { return pc.NowMicros(); }, {}, {}, {}, {}, {}};
  SetAnswerSink(&host::AnswerFanOut::Sink<AnswerEvent>, &answers);
  host::Piano status(
      nullptr,
      [&] {
        host::PianoStatus line;
        line.Notices = {{drill.Text(pc.NowMicros()), true}};
        return line;
      },
      nullptr);
  std::vector<std::string> seen;
  const auto look = [&](tonaril::test::ScriptedPc&) { seen.push_back(status.StatusLine()); };
  const auto answer = [](int shift) {
    return [shift](tonaril::test::ScriptedPc& p) {
      const uint8_t bytes[] = {0x90, static_cast<uint8_t>(Practice.CurrentNote + shift), 64};
      p.Machine().FeedMidiIn(bytes, 3);
    };
  };
  std::vector<int> asked;
  pc.When("Choose the Notes to Practice").Enter();
  pc.When("Choose the octave the notes will be played in").Enter();
  pc.When("Play the note")
      .After(2500)
      .Do(
          [&](tonaril::test::ScriptedPc& p) {
            asked.push_back(Practice.CurrentNote);
            answer(12)(p);
          },
          "a right answer");
  pc.After(1000).Do(look, "a second later");
  pc.When("Note Number 2")
      .When("Play the note")
      .After(2500)
      .Do(
          [&](tonaril::test::ScriptedPc& p) {
            asked.push_back(Practice.CurrentNote);
            answer(1)(p);
          },
          "a wrong answer");
  pc.After(1000).Do(look, "a second later");
  pc.After(2500).Do(look, "the verdict's time over");
  pc.When("Press <space> to continue").Type(" ");
  pc.When("Note Number 3").When("Play the note").Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);
  SetAnswerSink(nullptr, nullptr);
  ASSERT_EQ(asked.size(), 2u);
  ASSERT_EQ(seen.size(), 3u);
  const std::string names[] = {"C", "C#", "D"};
  const std::string first = names[asked[0] % 12];
  const std::string second = names[asked[1] % 12];
  const std::string played = names[(asked[1] + 1) % 12];
  EXPECT_NE(seen[0].find("  right: " + first + "  1/3  "), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find("  wrong: " + second + ", you played " + played + "  2/3  "),
            std::string::npos)
      << seen[1];
  EXPECT_EQ(seen[2].find("wrong"), std::string::npos) << seen[2];
  EXPECT_NE(seen[2].find("  2/3  "), std::string::npos) << seen[2];
}

}  // namespace

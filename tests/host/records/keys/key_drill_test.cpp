// A drill in D major on the scripted PC, wired as the program's entry wires --key --focus: the set
// C D E asked as D E F#, each answer's record with the key, the verdict in degrees, and focus
// following the degree missed, not the pitch class it sounds as.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/records/history/answer_fan_out.h"
#include "host/records/keys/key_source.h"
#include "practice/answer_history.h"
#include "practice/practice_loop.h"
#include "practice/program.h"
#include "practice/question_source.h"
#include "support/practice_run.h"
#include "support/sample_settings.h"

namespace {

using tonaril::test::PassStartMenus;
using tonaril::test::SampleSettings;
using tonaril::test::ScriptedPc;
using tonaril::test::WhenAsked;

class KeyDrill : public tonaril::test::PracticeRun {
 protected:
  void TearDown() override {
    SetMovedNoteSource(nullptr, nullptr);
    SetQuestionSource(nullptr, nullptr);
    SetAnswerSink(nullptr, nullptr);
  }
};

TEST_F(KeyDrill, TheSetIsAskedInTheKeyAndFocusFollowsTheDegreeMissed) {
  WriteFile(SampleSettings{.OctaveChoice = 4, .NoteCount = 3}.FileText());
  host::KeySource key(host::KeyOf(2, host::KeyMode::Major));
  host::DrillStatus drill({0, false, {}});
  host::FocusSource focus([] { return host::FocusTally(); }, 11);
  focus.NameDegrees(host::KeyMode::Major);
  std::vector<AnswerRecord> rows;
  ScriptedPc pc;
  host::AnswerFanOut answers{nullptr,
                             &drill,
                             &focus,
                             [&pc] { return pc.NowMicros(); },
                             {},
                             [&rows](const AnswerRecord& row) { rows.push_back(row); },
                             [&key] { return key.Current(); },
                             {},
                             {}};
  SetMovedNoteSource(&host::KeySource::Source, &key);
  SetQuestionSource(&host::FocusSource::Source, &focus);
  SetAnswerSink(&host::AnswerFanOut::Sink<AnswerEvent>, &answers);

  PassStartMenus(pc);
  std::vector<std::string> verdicts;
  const int questions = 30;
  for (int n = 1; n <= questions; ++n) {
    // The tonic, D, always answered a semitone high; the others right.
    WhenAsked(pc, n).Do(
        [&](ScriptedPc& p) {
          const int shift = Practice.CurrentNote % 12 == 2 ? 1 : 12;
          const uint8_t bytes[] = {0x90, static_cast<uint8_t>(Practice.CurrentNote + shift), 64};
          p.Machine().FeedMidiIn(bytes, 3);
        },
        "answer " + std::to_string(n));
    // The verdict as the answer shows; after a wrong one the comparison, then Space.
    const auto next = [n](const ScriptedPc& p, const char* wrong) {
      return p.ScreenHas(wrong) || p.ScreenHas("Note Number " + std::to_string(n + 1));
    };
    pc.WhenScreen([next](const ScriptedPc& p) { return next(p, "Wrong answer."); }, "the verdict")
        .Do(
            [&](ScriptedPc& p) {
              // Without the streak: "right: 3 (F#), 4 in a row".
              std::string verdict = drill.VerdictText(p.NowMicros());
              const size_t streak = verdict.find(" in a row");
              if (streak != std::string::npos) verdict.erase(verdict.rfind(", ", streak));
              verdicts.push_back(verdict);
            },
            "the verdict");
    pc.WhenScreen([next](const ScriptedPc& p) { return next(p, "Press <space> to continue"); },
                  "the comparison's end or the next question")
        .Do(
            [](ScriptedPc& p) {
              if (p.ScreenHas("Press <space> to continue")) p.Machine().Keys.Push({' ', 0x39});
            },
            "Space after a wrong answer");
  }
  WhenAsked(pc, questions + 1).Type("q");
  EXPECT_EQ(pc.Run(RunTonaril), 0);

  ASSERT_EQ(rows.size(), static_cast<size_t>(questions));
  std::set<int> asked;
  for (const AnswerRecord& row : rows) {
    asked.insert(row.QuestionNote % 12);
    EXPECT_GE(row.QuestionNote, 48);
    EXPECT_LT(row.QuestionNote, 72);
    EXPECT_EQ(row.KeyFifths, 2);
    EXPECT_FALSE(row.KeyMinor);
    EXPECT_EQ(row.Correct, row.QuestionNote % 12 != 2);
  }
  EXPECT_EQ(asked, (std::set<int>{2, 4, 6}));  // D E F#
  const std::set<std::string> said(verdicts.begin(), verdicts.end());
  EXPECT_EQ(said, (std::set<std::string>{"wrong: 1 (D), you played b2 (Eb)", "right: 2 (E)",
                                         "right: 3 (F#)"}));
  // The set's C stands for the tonic missed: focus favours it, and names it by its degree.
  const std::vector<double> shares = focus.Shares();
  ASSERT_EQ(focus.Set(), (std::vector<int>{0, 2, 4}));
  EXPECT_GT(shares[0], shares[1]);
  EXPECT_GT(shares[0], shares[2]);
  EXPECT_EQ(focus.StatusText().rfind("focus: 1 ", 0), 0u) << focus.StatusText();
}

}  // namespace

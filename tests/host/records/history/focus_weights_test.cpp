// --focus: the shares of the draw as a function of the answers kept, and the seeded draw over many
// questions against those shares.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "host/records/history/focus_source.h"
#include "host/records/history/focus_weights.h"
#include "host/records/history/history_reading.h"

namespace {

using host::FloorShare;
using host::FocusShares;
using host::FocusTally;

// Answers on one pitch class, oldest first: 'r' right, 'w' wrong.
struct NoteHistory {
  int PitchClass;
  std::string Answers;
};

FocusTally TallyOf(const std::vector<NoteHistory>& notes) {
  FocusTally tally;
  for (const NoteHistory& note : notes)
    for (const char answer : note.Answers) tally.Add(note.PitchClass, answer == 'r');
  return tally;
}

struct SharesCase {
  const char* Name;
  std::vector<NoteHistory> History;
  std::vector<int> Set;
  std::vector<double> Low, High;  // bounds on each share, in the set's order
};

TEST(FocusShares, FromATableOfHistories) {
  const std::string twenty(20, 'w'), right(20, 'r');
  const SharesCase cases[] = {
      // D missed every time, C and E right: D gets far more than half.
      {"always missed",
       {{0, right}, {2, twenty}, {4, right}},
       {0, 2, 4},
       {0.08, 0.7, 0.08},
       {0.12, 0.8, 0.12}},
      // Everything right: even, as the plain draw.
      {"always right",
       {{0, right}, {2, right}, {4, right}},
       {0, 2, 4},
       {0.333, 0.333, 0.333},
       {0.334, 0.334, 0.334}},
      // No answers at all: even.
      {"empty", {}, {0, 2, 4}, {0.333, 0.333, 0.333}, {0.334, 0.334, 0.334}},
      // Half missed against always right: more, but not all.
      {"mixed",
       {{0, std::string(10, 'r') + std::string(10, 'w')}, {2, "rwrwrwrwrwrwrwrwrwrw"}, {4, right}},
       {0, 2, 4},
       {0.45, 0.35, 0.08},
       {0.55, 0.45, 0.12}},
      // A new note beside well-known ones counts as half missed: asked more than they are.
      {"one note only", {{0, right}, {2, right}}, {0, 2, 4}, {0.08, 0.08, 0.7}, {0.15, 0.15, 0.85}},
      // One note in the set has all of it, whatever its history.
      {"a set of one", {{7, twenty}}, {7}, {1, 0, 0}, {1, 0, 0}},
  };
  for (const SharesCase& c : cases) {
    const std::vector<double> shares = FocusShares(TallyOf(c.History), c.Set);
    ASSERT_EQ(shares.size(), c.Set.size()) << c.Name;
    EXPECT_NEAR(std::accumulate(shares.begin(), shares.end(), 0.0), 1.0, 1e-9) << c.Name;
    for (size_t i = 0; i < shares.size(); ++i) {
      EXPECT_GE(shares[i], c.Low[i] - 1e-9) << c.Name << ", note " << i;
      EXPECT_LE(shares[i], c.High[i] + 1e-9) << c.Name << ", note " << i;
      EXPECT_GE(shares[i], FloorShare / static_cast<double>(c.Set.size()) - 1e-9)
          << c.Name << ": below the floor";
    }
  }
  EXPECT_TRUE(FocusShares(FocusTally{}, {}).empty());
}

// The floor holds against the worst odds: eleven notes always missed, one always right.
TEST(FocusShares, NoNoteFallsBelowTheFloor) {
  std::vector<NoteHistory> history;
  std::vector<int> set;
  for (int pc = 0; pc < 12; ++pc) {
    history.push_back({pc, std::string(50, pc == 5 ? 'r' : 'w')});
    set.push_back(pc);
  }
  const std::vector<double> shares = FocusShares(TallyOf(history), set);
  EXPECT_GE(shares[5], FloorShare / 12 - 1e-12);
  EXPECT_LT(shares[5], FloorShare / 12 + 0.01);
}

// Recent answers count more, and only the last FocusWindow count at all.
TEST(FocusTally, RecentAnswersCountMore) {
  const FocusTally lately = TallyOf({{0, std::string(20, 'w') + std::string(20, 'r')}});
  const FocusTally once = TallyOf({{0, std::string(20, 'r') + std::string(20, 'w')}});
  EXPECT_LT(lately.MissRate(0), 0.25);
  EXPECT_GT(once.MissRate(0), 0.75);
  const FocusTally old =
      TallyOf({{0, std::string(200, 'w') + std::string(host::FocusWindow, 'r')}});
  EXPECT_EQ(old.Answers(0), host::FocusWindow);
  EXPECT_NEAR(old.MissRate(0), TallyOf({{0, std::string(host::FocusWindow, 'r')}}).MissRate(0),
              1e-12);
  EXPECT_DOUBLE_EQ(FocusTally{}.MissRate(3), 0.5);
  // A note number counts for its pitch class.
  FocusTally byNote;
  byNote.Add(62, false);
  EXPECT_EQ(byNote.Answers(2), 1);
}

std::vector<host::StoredAnswer> Kept(int pitchClass, int count, bool correct) {
  std::vector<host::StoredAnswer> answers;
  for (int i = 0; i < count; ++i) {
    host::StoredAnswer answer;
    answer.QuestionNote = 60 + pitchClass;
    answer.AnswerNote = correct ? 60 + pitchClass : 61 + pitchClass;
    answer.Correct = correct;
    answers.push_back(answer);
  }
  return answers;
}

const uint8_t CDE[] = {0, 2, 4};

// Many seeded draws land on each note as often as its share says, within 4.5 standard deviations
// (a bound a fair draw breaks about once in 150000 runs, where a wrong weighting breaks it at
// once).
void ExpectDrawsFollowShares(host::FocusSource& source, const std::vector<double>& shares,
                             int draws) {
  std::vector<int> counts(shares.size());
  for (int i = 0; i < draws; ++i) ++counts[source.Pick(CDE, 3)];
  for (size_t k = 0; k < shares.size(); ++k) {
    const double expected = draws * shares[k];
    const double sd = std::sqrt(draws * shares[k] * (1 - shares[k]));
    EXPECT_NEAR(counts[k], expected, 4.5 * sd) << "note " << k << " of " << draws;
  }
}

TEST(FocusSource, ASeededDrawFollowsTheShares) {
  std::vector<host::StoredAnswer> history = Kept(0, 20, true);
  for (const auto& answer : Kept(2, 20, false)) history.push_back(answer);
  for (const auto& answer : Kept(4, 20, true)) history.push_back(answer);
  for (const uint32_t seed : {1u, 2u, 3u}) {
    host::FocusSource source(history, seed);
    source.Pick(CDE, 3);
    const std::vector<double> shares = source.Shares();
    EXPECT_GE(shares[1], 0.5) << "D, always missed, at least half the time";
    ExpectDrawsFollowShares(source, shares, 20000);
  }
  host::FocusSource even(std::vector<host::StoredAnswer>(), 7);
  ExpectDrawsFollowShares(even, {1.0 / 3, 1.0 / 3, 1.0 / 3}, 30000);
}

// D missed every time so far: asked at least half the time while the session still misses it, and
// less once it comes right again and again.
TEST(FocusSource, FollowsThisSessionsAnswers) {
  std::vector<host::StoredAnswer> history = Kept(0, 20, true);
  for (const auto& answer : Kept(2, 20, false)) history.push_back(answer);
  for (const auto& answer : Kept(4, 20, true)) history.push_back(answer);
  host::FocusSource source(history, 11);
  int asked = 0, d = 0;
  for (int i = 0; i < 400; ++i) {
    const int index = source.Pick(CDE, 3);
    ++asked;
    if (index == 1) ++d;
    source.Answered(60 + CDE[index], index != 1);  // D still missed, C and E right
  }
  EXPECT_GE(d * 2, asked);
  EXPECT_NE(source.StatusText().find("focus: D "), std::string::npos) << source.StatusText();
  for (int i = 0; i < 40; ++i) source.Answered(62, true);
  const std::vector<double> after = source.Shares();
  EXPECT_LT(after[1], 0.5);
  EXPECT_NEAR(after[0], after[2], 1e-9);
  const std::string summary = source.SummaryText(false);
  EXPECT_EQ(summary.rfind("Focus, share of the questions at the start -> now: C ", 0), 0u)
      << summary;
  EXPECT_NE(summary.find(" D 7"), std::string::npos) << summary;  // D started at about 3 in 4
}

// The history read when the first question or answer comes, once, and counted before this run's
// answers as the answers read at the start are.
TEST(FocusSource, ReadsThePastOnceAtTheFirstQuestionOrAnswer) {
  std::vector<host::StoredAnswer> history = Kept(0, 20, true);
  for (const auto& answer : Kept(2, 20, false)) history.push_back(answer);
  FocusTally tally;
  for (const auto& answer : history) tally.Add(answer.QuestionNote, answer.Correct);
  for (const bool answerFirst : {false, true}) {
    SCOPED_TRACE(answerFirst ? "an answer first" : "a question first");
    int reads = 0;
    host::FocusSource later(
        [&] {
          ++reads;
          return tally;
        },
        5);
    host::FocusSource atStart(history, 5);
    EXPECT_EQ(later.StatusText(), "focus on");
    EXPECT_EQ(reads, 0) << "read before it was needed";
    if (answerFirst) {
      later.Answered(62, true);
      atStart.Answered(62, true);
    }
    EXPECT_EQ(later.Pick(CDE, 3), atStart.Pick(CDE, 3));
    EXPECT_EQ(reads, 1);
    for (int i = 0; i < 30; ++i) {
      later.Answered(64, i % 3 == 0);
      atStart.Answered(64, i % 3 == 0);
      EXPECT_EQ(later.Pick(CDE, 3), atStart.Pick(CDE, 3)) << i;
    }
    EXPECT_EQ(later.Shares(), atStart.Shares());
    EXPECT_EQ(reads, 1);
  }
}

TEST(FocusSource, StatusWithNothingFavoured) {
  host::FocusSource source(std::vector<host::StoredAnswer>(), 1);
  EXPECT_EQ(source.StatusText(), "focus on");
  source.Pick(CDE, 3);
  EXPECT_EQ(source.StatusText(), "focus: even");
  EXPECT_EQ(source.SummaryText(true),
            "Focus, share of the questions at the start \u2192 now: C 33% \u2192 33%, D 33% "
            "\u2192 33%,\n  E 33% \u2192 33%\n");
}

}  // namespace

// A drill on the scripted PC with known right and wrong answers, replays and comparisons: the
// history file then holds exactly those answers, in order, with their notes and their times on the
// virtual clock; and the lines after "Bye" sum them up.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "drill_into.h"
#include "host/records/history/history_schema.h"
#include "sqlite_rows.h"
#include "support/scratch_directory.h"

namespace {

using tonaril::test::DrillAnswer;
using tonaril::test::Query;
using tonaril::test::Rows;

// The local time of an answer: the scripted PC starts at noon on the drill's day.
std::string TimeOf(uint64_t micros) {
  const uint64_t ms = 12ull * 3600 * 1000 + micros / 1000;
  char text[40];
  std::snprintf(text, sizeof text, "2024-03-05 %02u:%02u:%02u.%03u", unsigned(ms / 3'600'000),
                unsigned(ms / 60'000 % 60), unsigned(ms / 1000 % 60), unsigned(ms % 1000));
  return text;
}

const std::vector<DrillAnswer> Answers = {
    {.Shift = 0, .ResponseMs = 640},                 // right
    {.Shift = 1, .Replays = 1, .ResponseMs = 1210},  // wrong after a replay, the whole comparison
    {.Shift = -12, .ResponseMs = 905},               // right, an octave down
    {.Shift = 1,
     .ResponseMs = 3020,
     .EscAfterPlay = 3},                             // wrong, Esc in the comparison's third play
    {.Shift = 12, .Replays = 2, .ResponseMs = 480},  // right after two replays
};
const char* const ComparisonPlays[] = {"0", "7", "0", "3", "0"};

TEST(HistoryDrill, TheFileHoldsExactlyTheAnswersInOrder) {
  tonaril::test::ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  const auto outcome = tonaril::test::DrillInto(file, Answers);
  ASSERT_EQ(outcome.ExitCode, 0);
  ASSERT_EQ(outcome.Played.size(), Answers.size());
  EXPECT_EQ(outcome.Told, "");
  EXPECT_EQ(outcome.Hint, "");
  EXPECT_EQ(outcome.HintChanges, 0);

  Rows expected;
  for (size_t i = 0; i < Answers.size(); ++i) {
    const auto& played = outcome.Played[i];
    expected.push_back({std::to_string(outcome.Session), std::to_string(i + 1),
                        std::to_string(played.QuestionNumber), TimeOf(played.AtMicros),
                        std::to_string(played.QuestionNote), std::to_string(played.AnswerNote),
                        Answers[i].Shift % 12 == 0 ? "1" : "0",
                        std::to_string(Answers[i].ResponseMs), "2", "3", "4", "0",
                        std::to_string(Answers[i].Replays), ComparisonPlays[i]});
  }
  EXPECT_EQ(
      Query(file,
            "SELECT session, answer, question, answered_at, question_note, answer_note, correct, "
            "response_ms, note_count, low_octave, octave_count, patch, replays, comparison_plays "
            "FROM answers ORDER BY id"),
      expected);
  EXPECT_EQ(Query(file, "SELECT count(*), min(id) FROM sessions"),
            (Rows{{"1", std::to_string(outcome.Session)}}));
  EXPECT_EQ(Query(file, "PRAGMA user_version"), (Rows{{std::to_string(host::SchemaVersion)}}));
  EXPECT_EQ(Query(file, "PRAGMA journal_mode"), (Rows{{"wal"}}));
  EXPECT_EQ(Query(file, "PRAGMA integrity_check"), (Rows{{"ok"}}));
}

// With its wakes held (as the real host holds them until the screen shows the answer), the writer
// writes what it is woken for, and at the end what it never was.
TEST(HistoryDrill, HeldWakesLoseNoAnswer) {
  tonaril::test::ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  host::HistorySession session({true, file, {}}, tonaril::test::DrillDay);
  session.HoldWakes();
  AnswerRecord row;
  row.Answer = 1;
  session.Answered(row);
  session.WakeWriter();
  ASSERT_TRUE(session.Writer()->WaitHandled(1, std::chrono::seconds(10)));
  EXPECT_EQ(Query(file, "SELECT answer FROM answers"), (Rows{{"1"}}));
  row.Answer = 2;
  session.Answered(row);  // never woken for
  EXPECT_EQ(session.Finish(), "");
  EXPECT_EQ(Query(file, "SELECT answer FROM answers ORDER BY id"), (Rows{{"1"}, {"2"}}));
}

// Opened once the host's first screen is up (the first wake), as the real host asks: nothing of the
// file before, and no answer lost either way, a run that ends before any screen among them.
TEST(HistoryDrill, AnOpeningHeldForTheFirstScreenLosesNoAnswer) {
  for (const bool woken : {true, false}) {
    SCOPED_TRACE(woken ? "woken" : "ended before any screen");
    tonaril::test::ScratchDirectory dir;
    const std::string file = (dir.Path() / "history.db").string();
    host::HistorySession session({true, file, {}, true}, tonaril::test::DrillDay);
    session.HoldWakes();
    AnswerRecord row;
    row.Answer = 1;
    session.Answered(row);
    // The writer waits up to a second for the first wake: the file is not there yet.
    EXPECT_FALSE(std::filesystem::exists(file));
    if (woken) {
      session.WakeWriter();
      ASSERT_TRUE(session.Writer()->WaitHandled(1, std::chrono::seconds(10)));
      EXPECT_EQ(Query(file, "SELECT answer FROM answers"), (Rows{{"1"}}));
    }
    EXPECT_EQ(session.Finish(), "");
    EXPECT_EQ(Query(file, "SELECT answer FROM answers"), (Rows{{"1"}}));
  }
}

TEST(HistoryDrill, ASecondRunAddsASessionOfItsOwn) {
  tonaril::test::ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  const auto first = tonaril::test::DrillInto(file, {Answers[0], Answers[1]});
  const auto second = tonaril::test::DrillInto(file, {Answers[2]});
  EXPECT_EQ(first.Told + second.Told, "");
  EXPECT_NE(first.Session, second.Session);
  EXPECT_EQ(Query(file, "SELECT session, answer FROM answers ORDER BY id"),
            (Rows{{std::to_string(first.Session), "1"},
                  {std::to_string(first.Session), "2"},
                  {std::to_string(second.Session), "1"}}));
}

TEST(HistoryDrill, TheSummaryAfterByeCountsThisRun) {
  tonaril::test::ScratchDirectory dir;
  const auto outcome = tonaril::test::DrillInto((dir.Path() / "history.db").string(), Answers);
  // The notes are C or D; a wrong answer is a semitone up.
  std::string missed;
  int cMissed = 0, dMissed = 0;
  for (size_t i = 0; i < Answers.size(); ++i) {
    if (Answers[i].Shift % 12 == 0) continue;
    ++(outcome.Played[i].QuestionNote % 12 == 0 ? cMissed : dMissed);
  }
  auto line = [](const char* note, const char* takenFor, int times) {
    return std::string(note) + " " + std::to_string(times) + (times == 1 ? " time" : " times") +
           " (taken for " + takenFor + " " + std::to_string(times) + ")\n";
  };
  if (cMissed >= dMissed) {
    missed = "Missed most: " + line("C", "C#", cMissed);
    if (dMissed) missed += "             " + line("D", "D#", dMissed);
  } else {
    missed = "Missed most: " + line("D", "D#", dMissed);
    if (cMissed) missed += "             " + line("C", "C#", cMissed);
  }
  // Times 480, 640, 905, 1210, 3020: the median is 905 ms.
  EXPECT_EQ(outcome.Summary,
            "\nThis session: 5 answers, 3 right (60 percent), longest streak 1\n"
            "Median response time: 0.91 s\n" +
                missed);
}

}  // namespace

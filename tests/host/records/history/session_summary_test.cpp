// The lines after "Bye": counts, percent, longest streak, median time, and the notes missed most.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/records/history/session_summary.h"

namespace {

AnswerRecord Row(int asked, int answered, uint32_t ms) {
  AnswerRecord row;
  row.QuestionNote = asked;
  row.AnswerNote = answered;
  row.Correct = asked % 12 == answered % 12;
  row.ResponseMs = ms;
  return row;
}

TEST(SessionSummary, NothingWithoutAnswers) { EXPECT_EQ(host::SessionSummary().Text(), ""); }

TEST(SessionSummary, CountsStreakMedianAndTheNotesMissedMost) {
  host::SessionSummary summary;
  // Right, right, wrong, right x3, then misses: F# for G twice and for F once, C# for D twice,
  // A for B once, and E for F once (the fourth note missed: not shown).
  const AnswerRecord rows[] = {
      Row(60, 72, 900),  Row(62, 50, 1100), Row(66, 67, 2000), Row(64, 64, 700),
      Row(64, 52, 650),  Row(60, 60, 800),  Row(66, 67, 1900), Row(61, 62, 1300),
      Row(66, 65, 2500), Row(61, 62, 1200), Row(69, 71, 3000), Row(64, 65, 1000),
  };
  for (const auto& row : rows) summary.Add(row);
  // Times sorted: 650 700 800 900 1000 1100 | 1200 1300 1900 2000 2500 3000: median (1100 + 1200)
  // / 2.
  EXPECT_EQ(summary.Text(),
            "\n"
            "This session: 12 answers, 5 right (41 percent), longest streak 3\n"
            "Median response time: 1.15 s\n"
            "Missed most: F# 3 times (taken for G 2, F 1)\n"
            "             C# 2 times (taken for D 2)\n"
            "             E 1 time (taken for F 1)\n");
}

// In a key the notes missed are degrees, whatever the key each was asked in.
TEST(SessionSummary, InAKeyTheDegreesMissedMost) {
  host::SessionSummary summary;
  const auto inKey = [](AnswerRecord row, int fifths, bool minor) {
    row.KeyFifths = static_cast<int8_t>(fifths);
    row.KeyMinor = minor;
    return row;
  };
  // In D the 3 (F#) taken for the 4 (G) twice; in F the 3 (A) for the b3 (Ab); in A minor the b3
  // (C) for the 2 (B).
  for (const AnswerRecord& row :
       {inKey(Row(66, 67, 900), 2, false), inKey(Row(78, 67, 900), 2, false),
        inKey(Row(69, 68, 900), -1, false), inKey(Row(60, 59, 900), 3, true),
        inKey(Row(62, 62, 900), 2, false)})
    summary.Add(row);
  const std::string text = summary.Text();
  EXPECT_NE(text.find("Missed most: 3 3 times (taken for 4 2, b3 1)\n"
                      "             b3 1 time (taken for 2 1)\n"),
            std::string::npos)
      << text;
}

TEST(SessionSummary, ANoteTakenForManyWrapsAt80Columns) {
  host::SessionSummary summary;
  for (int answered = 61; answered <= 71; ++answered) summary.Add(Row(60, answered, 1000));
  const std::string text = summary.Text();
  EXPECT_EQ(text.substr(text.find("Missed")),
            "Missed most: C 11 times (taken for C# 1, D 1, D# 1, E 1, F 1, F# 1, G 1, G# 1,\n"
            "               A 1, A# 1, B 1)\n");
  EXPECT_NE(text.find("0 right (0 percent), longest streak 0"), std::string::npos);
}

// The median of the times, from a count of each time, as MedianOf gives it from all of them: odd
// and even counts, times given again and again, one answer, one time for all.
TEST(SessionSummary, TheMedianOfTheTimesWhateverTheirCountAndRepeats) {
  std::vector<std::vector<uint32_t>> cases = {
      {700},
      {900, 300},
      {500, 500, 500, 500},
      {1200, 300, 1200, 4000, 300, 300, 1201},
      {1, 4'000'000'000u, 2, 4'000'000'000u},
  };
  std::vector<uint32_t> many;  // a long run, each time many times over, given out of order
  for (uint32_t i = 0; i < 20001; ++i) many.push_back(300 + (i * 7919) % 1701);
  cases.push_back(many);
  for (const auto& times : cases) {
    host::SessionSummary summary;
    for (const uint32_t ms : times) summary.Add(Row(60, 60, ms));
    char expected[64];
    std::snprintf(expected, sizeof expected, "Median response time: %.2f s\n",
                  host::MedianOf(times) / 1000.0);
    EXPECT_NE(summary.Text().find(expected), std::string::npos)
        << times.size() << " times: " << summary.Text();
  }
}

}  // namespace

// The course's answers in the history: each with the level it was asked at, through the file and
// through the journal, and read back as the course's last level and its answers there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/records/history/history_database.h"
#include "host/records/history/history_journal.h"
#include "host/records/history/history_recent.h"
#include "answer_row.h"
#include "journal_runs.h"
#include "support/scratch_directory.h"

namespace {

AnswerRecord Row(uint32_t answer, int note, bool correct, int level) {
  AnswerRecord row = tonaril::test::AnswerRow(answer, note, correct);
  row.NoteCount = 2;
  row.LowOctave = 3;
  row.OctaveCount = 4;
  row.Replays = answer % 5 == 0 ? 1 : 0;
  row.CourseLevel = static_cast<int16_t>(level);
  return row;
}

TEST(CourseRows, TheLastLevelAndItsLastAnswersComeBackOldestFirst) {
  tonaril::test::ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  {
    host::HistoryDatabase db;
    ASSERT_TRUE(db.Open(file, "2024-03-01 10:00:00", "1.0", [] { return false; }));
    uint32_t n = 0;
    for (int i = 0; i < 30; ++i) {
      ASSERT_EQ(db.Insert(Row(++n, 60, true, 1), "2024-03-01 10:00:01.000"),
                host::WriteResult::Written);
    }
    for (int i = 0; i < 25; ++i) {
      ASSERT_EQ(db.Insert(Row(++n, 62, i % 4 != 0, 2), "2024-03-01 10:01:00.000"),
                host::WriteResult::Written);
    }
    ASSERT_EQ(db.Insert(Row(++n, 64, true, 0), "2024-03-01 10:02:00.000"),  // outside the course
              host::WriteResult::Written);
  }
  const host::RecentHistory history(file, [] { return int64_t{0}; });
  const host::KeptCourse kept = history.LastCourse(20);
  EXPECT_EQ(kept.Level, 2);
  ASSERT_EQ(kept.Answers.size(), 20u);
  EXPECT_EQ(kept.Answers.front().ResponseMs, 500u + 36) << "the 36th answer, the 20th from the end";
  EXPECT_EQ(kept.Answers.back().ResponseMs, 500u + 55);
  EXPECT_EQ(kept.Answers.back().Replays, 1);
  for (const host::CourseRow& row : kept.Answers) EXPECT_EQ(row.QuestionNote, 62);
  EXPECT_EQ(host::RecentHistory((dir.Path() / "none.db").string(), {}).LastCourse(20).Level, 0);
}

// Only the last stretch at the last level counts: a level gone back to starts afresh, as it does
// in the run that went back, and the next run goes on there with that run's answers alone.
TEST(CourseRows, OnlyTheLastStretchAtTheLastLevelCounts) {
  struct Stretch {
    int Level;  // 0: outside the course
    int Answers;
  };
  const struct {
    const char* What;
    std::vector<Stretch> Stretches;
    int Level;
    size_t Answers;
    uint32_t First;  // the first answer that counts, 1-based
  } cases[] = {
      {"one stretch", {{1, 8}}, 1, 8, 1},
      {"gone back to level 1", {{1, 25}, {2, 3}, {1, 2}}, 1, 2, 29},
      {"answers outside the course in it", {{1, 20}, {2, 2}, {0, 4}, {2, 3}}, 2, 5, 21},
      {"back up to level 2, afresh", {{1, 20}, {2, 6}, {1, 3}, {2, 1}}, 2, 1, 30},
      {"a long stretch: its last twenty", {{2, 5}, {3, 30}, {0, 2}}, 3, 20, 16},
  };
  for (const auto& c : cases) {
    tonaril::test::ScratchDirectory dir;
    const std::string file = (dir.Path() / "history.db").string();
    {
      host::HistoryDatabase db;
      ASSERT_TRUE(db.Open(file, "2024-03-01 10:00:00", "1.0", [] { return false; })) << c.What;
      uint32_t n = 0;
      for (const Stretch& stretch : c.Stretches) {
        for (int i = 0; i < stretch.Answers; ++i) {
          ASSERT_EQ(db.Insert(Row(++n, 60, true, stretch.Level), "2024-03-01 10:00:01.000"),
                    host::WriteResult::Written)
              << c.What;
        }
      }
    }
    const host::KeptCourse kept =
        host::RecentHistory(file, [] { return int64_t{0}; }).LastCourse(20);
    EXPECT_EQ(kept.Level, c.Level) << c.What;
    EXPECT_EQ(kept.Answers.size(), c.Answers) << c.What;
    if (!kept.Answers.empty()) {
      EXPECT_EQ(kept.Answers.front().ResponseMs, 500u + c.First) << c.What;
    }
  }
}

// A course answer's line carries its level; a plain drill's line is as it always was.
TEST(CourseRows, TheJournalKeepsTheLevelOfACourseAnswerOnly) {
  tonaril::test::ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  const host::PendingRun run{1,
                             "2024-03-05 12:00:00",
                             "1.0",
                             {{false, Row(1, 60, true, 3), "2024-03-05 12:00:01.250"},
                              {false, Row(2, 62, true, 0), "2024-03-05 12:00:02.250"}}};
  std::string why;
  ASSERT_TRUE(host::AppendPending(journal, run, why)) << why;
  const std::string text = dir.Read("history.db.pending");
  EXPECT_NE(text.find("\t0\t0\t-1\t3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t0\t0\t-1\n"), std::string::npos) << text;
  std::vector<host::PendingRun> runs;
  tonaril::test::TakeRuns(journal, runs);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].Changes.size(), 2u);
  EXPECT_EQ(runs[0].Changes[0].Row.CourseLevel, 3);
  EXPECT_EQ(runs[0].Changes[1].Row.CourseLevel, 0);
}

}  // namespace

// Answers asked in a key in the history: each with its key and mode through the file and through
// the journal, a plain drill's rows and lines as they always were; and the drill's readings, which
// keep keyed answers and plain ones apart (--focus on degrees or on pitch classes, --goal's last
// session in a key or outside one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/records/history/history_database.h"
#include "host/records/history/history_journal.h"
#include "host/records/history/history_reading.h"
#include "host/records/history/history_recent.h"
#include "answer_row.h"
#include "journal_runs.h"
#include "support/scratch_directory.h"

namespace {

using host::KeyMode;
using host::MusicalKey;

const MusicalKey DMajor{2, KeyMode::Major};
const MusicalKey BbMinor{-2, KeyMode::Minor};

AnswerRecord Row(uint32_t answer, int note, bool correct, std::optional<MusicalKey> key,
                 int noteCount = 3) {
  AnswerRecord row = tonaril::test::AnswerRow(answer, note, correct);
  row.NoteCount = static_cast<int16_t>(noteCount);
  row.LowOctave = 4;
  row.OctaveCount = 2;
  if (key) {
    row.KeyFifths = static_cast<int8_t>(key->Fifths);
    row.KeyMinor = key->Mode == KeyMode::Minor;
  }
  return row;
}

class KeyedRows : public ::testing::Test {
 protected:
  // One session (one open of the file) of these rows.
  void Session(const std::vector<AnswerRecord>& rows) {
    host::HistoryDatabase db;
    ASSERT_TRUE(db.Open(File, "2024-03-01 10:00:00", "1.0", [] { return false; }));
    for (const AnswerRecord& row : rows)
      ASSERT_EQ(db.Insert(row, "2024-03-01 10:00:01.000"), host::WriteResult::Written);
  }

  tonaril::test::ScratchDirectory Dir;
  const std::string File = (Dir.Path() / "history.db").string();
};

TEST_F(KeyedRows, TheFileKeepsEachAnswersKeyAndAPlainOneHasNone) {
  Session({Row(1, 66, true, DMajor), Row(2, 60, false, std::nullopt), Row(3, 61, true, BbMinor)});
  const host::HistoryReading reading = host::ReadHistory(File, "", 0);
  ASSERT_EQ(reading.Answers.size(), 3u);
  EXPECT_EQ(reading.Answers[0].Key, DMajor);
  EXPECT_EQ(reading.Answers[1].Key, std::nullopt);
  EXPECT_EQ(reading.Answers[2].Key, BbMinor);
  EXPECT_EQ(reading.DamagedRows, 0);
}

TEST(KeyedJournal, ALineInAKeyCarriesTheKeyModeAndReferenceAndAPlainLineIsAsItWas) {
  tonaril::test::ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  AnswerRecord keyed = Row(1, 66, true, BbMinor);
  keyed.ReferenceNote = 58;
  AnswerRecord keyedInCourse = Row(2, 64, true, DMajor);
  keyedInCourse.CourseLevel = 4;
  const host::PendingRun run{1,
                             "2024-03-05 12:00:00",
                             "1.0",
                             {{false, keyed, "2024-03-05 12:00:01.250"},
                              {false, Row(2, 62, true, std::nullopt), "2024-03-05 12:00:02.250"},
                              {false, keyedInCourse, "2024-03-05 12:00:03.250"}}};
  std::string why;
  ASSERT_TRUE(host::AppendPending(journal, run, why)) << why;
  const std::string text = dir.Read("history.db.pending");
  EXPECT_NE(text.find("\t0\t0\t-1\t0\t-2\t1\t58\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t0\t0\t-1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t0\t0\t-1\t4\t2\t0\t-1\n"), std::string::npos) << text;
  std::vector<host::PendingRun> runs;
  tonaril::test::TakeRuns(journal, runs);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].Changes.size(), 3u);
  const AnswerRecord& first = runs[0].Changes[0].Row;
  EXPECT_EQ(first.KeyFifths, -2);
  EXPECT_TRUE(first.KeyMinor);
  EXPECT_EQ(first.ReferenceNote, 58);
  EXPECT_EQ(first.CourseLevel, 0);
  EXPECT_EQ(runs[0].Changes[1].Row.KeyFifths, AnswerRecord::NoKey);
  EXPECT_EQ(runs[0].Changes[1].Row.ReferenceNote, -1);
  EXPECT_EQ(runs[0].Changes[2].Row.KeyFifths, 2);
  EXPECT_FALSE(runs[0].Changes[2].Row.KeyMinor);
  EXPECT_EQ(runs[0].Changes[2].Row.CourseLevel, 4);
}

// An answer after a reference note outside a key: its note kept through the journal ("-" for the
// key) and through the file.
TEST(KeyedJournal, APlainAnswerAfterAReferenceNoteKeepsItThroughTheJournalAndTheFile) {
  tonaril::test::ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  AnswerRecord plain = Row(1, 67, true, std::nullopt);
  plain.ReferenceNote = 60;
  const host::PendingRun run{1, "2024-03-05 12:00:00", "1.0",
                             {{false, plain, "2024-03-05 12:00:01.250"}}};
  std::string why;
  ASSERT_TRUE(host::AppendPending(journal, run, why)) << why;
  const std::string text = dir.Read("history.db.pending");
  EXPECT_NE(text.find("\t0\t0\t-1\t0\t-\t0\t60\n"), std::string::npos) << text;
  std::vector<host::PendingRun> runs;
  tonaril::test::TakeRuns(journal, runs);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].Changes.size(), 1u);
  const AnswerRecord& back = runs[0].Changes[0].Row;
  EXPECT_EQ(back.KeyFifths, AnswerRecord::NoKey);
  EXPECT_EQ(back.ReferenceNote, 60);

  const std::string file = (dir.Path() / "history.db").string();
  host::HistoryDatabase db;
  ASSERT_TRUE(db.Open(file, "2024-03-01 10:00:00", "1.0", [] { return false; }));
  ASSERT_EQ(db.Insert(back, "2024-03-01 10:00:01.000"), host::WriteResult::Written);
  ASSERT_EQ(db.Insert(Row(2, 62, true, std::nullopt), "2024-03-01 10:00:02.000"),
            host::WriteResult::Written);
  const host::HistoryReading reading = host::ReadHistory(file, "", 0);
  ASSERT_EQ(reading.Answers.size(), 2u);
  EXPECT_EQ(reading.Answers[0].ReferenceNote, 60);
  EXPECT_EQ(reading.Answers[0].Key, std::nullopt);
  EXPECT_EQ(reading.Answers[1].ReferenceNote, -1);
}

TEST(KeyedJournal, ALineWithAKeyOutOfRangeIsNoneOfTheFormats) {
  for (const char* fields : {"\t0\t11\t0\t-1", "\t0\t-8\t0\t-1", "\t0\t2\t2\t-1", "\t0\t2\t0\t128",
                             "\t0\t2\t0", "\t11\t2\t0\t-1", "\t0\t-\t1\t60", "\t0\tx\t0\t60"}) {
    tonaril::test::ScratchDirectory dir;
    const std::string journal = (dir.Path() / "history.db.pending").string();
    const host::PendingRun run{
        1,
        "2024-03-05 12:00:00",
        "1.0",
        {{false, Row(1, 62, true, std::nullopt), "2024-03-05 12:00:02.250"},
         {false, Row(2, 62, true, std::nullopt), "2024-03-05 12:00:03.250"}}};
    std::string why;
    ASSERT_TRUE(host::AppendPending(journal, run, why)) << why;
    // The first answer's line, its key's fields put on by hand.
    std::string text = dir.Read("history.db.pending");
    const size_t end = text.find("\t-1\n") + 3;
    text.insert(end, fields);
    dir.Write("history.db.pending", text);
    std::vector<host::PendingRun> runs;
    const host::JournalTaking taken = tonaril::test::TakeRuns(journal, runs);
    EXPECT_EQ(taken.DamagedLines, 1) << fields;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Changes.size(), 1u) << fields;
  }
}

TEST_F(KeyedRows, FocusReadsTheDegreesInAKeyAndThePitchClassesOutsideOne) {
  // Plain: C missed. In D major: F#, the 3, missed; in Bb minor the 3 is D, right.
  Session({Row(1, 60, false, std::nullopt), Row(2, 60, false, std::nullopt),
           Row(3, 66, false, DMajor), Row(4, 62, true, BbMinor), Row(5, 78, false, DMajor)});
  const host::RecentHistory history(File, [] { return int64_t{0}; });
  const host::FocusTally plain = history.LastAnswers();
  EXPECT_EQ(plain.Answers(0), 2);
  EXPECT_EQ(plain.Answers(6), 0);
  EXPECT_EQ(plain.Answers(2), 0);
  EXPECT_GT(plain.MissRate(0), 0.5);
  // In major the 3 is the set's E; in minor the set's A#.
  const host::FocusTally major = history.LastAnswers(KeyMode::Major);
  EXPECT_EQ(major.Answers(4), 3);
  EXPECT_EQ(major.Answers(0), 0);
  EXPECT_EQ(major.Answers(6), 0);
  const host::FocusTally minor = history.LastAnswers(KeyMode::Minor);
  EXPECT_EQ(minor.Answers(10), 3);
  EXPECT_EQ(minor.Answers(4), 0);
  EXPECT_GT(major.MissRate(4), plain.MissRate(4));  // two of three missed, against no answers
}

TEST_F(KeyedRows, TheGoalsLastSessionIsTheLastInAKeyOrOutsideOneAsAsked) {
  Session({Row(1, 60, true, std::nullopt), Row(2, 62, false, std::nullopt)});  // 1: plain
  Session({Row(1, 66, true, DMajor), Row(2, 64, true, DMajor)});               // 2: in a key
  Session({Row(1, 60, false, std::nullopt)});                                  // 3: plain
  Session({Row(1, 60, true, std::nullopt), Row(2, 66, true, DMajor)});         // 4: ends in a key
  const host::RecentHistory history(File, [] { return int64_t{4}; });
  const auto plain = history.LastSessionOn(3, false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Session, 3);
  EXPECT_EQ(plain->Answers, 1);
  EXPECT_FALSE(plain->Keyed);
  const auto keyed = history.LastSessionOn(3, true);
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->Session, 2);
  EXPECT_EQ(keyed->Right, 2);
  EXPECT_TRUE(keyed->Keyed);
  // Above, the run's own session, 4, was left out; read by another run, it is the last in a key.
  EXPECT_EQ(host::RecentHistory(File, [] { return int64_t{0}; }).LastSessionOn(3, true)->Session,
            4);
}

// The course in a key keeps its level apart from the plain one: each reads its own last level and
// answers, the keyed ones as the set's pitch classes of their degrees in the mode asked for.
TEST_F(KeyedRows, TheCourseInAKeyKeepsItsLevelApart) {
  std::vector<AnswerRecord> rows;
  uint32_t n = 0;
  for (int i = 0; i < 6; ++i) {
    rows.push_back(Row(++n, 60, true, std::nullopt));  // the plain course at level 2
    rows.back().CourseLevel = 2;
  }
  for (int i = 0; i < 4; ++i) {
    rows.push_back(Row(++n, 66, i != 0, DMajor));  // the 3 in D, at level 4 in a key
    rows.back().CourseLevel = 4;
  }
  rows.push_back(Row(++n, 61, true, BbMinor));  // the b3 in Bb minor, at level 4 in a key
  rows.back().CourseLevel = 4;
  rows.push_back(Row(++n, 64, true, std::nullopt));  // outside the course
  Session(rows);
  const host::RecentHistory history(File, [] { return int64_t{0}; });
  const host::KeptCourse plain = history.LastCourse(20);
  EXPECT_EQ(plain.Level, 2);
  EXPECT_EQ(plain.Answers.size(), 6u);
  const host::KeptCourse major = history.LastCourse(20, KeyMode::Major);
  EXPECT_EQ(major.Level, 4);
  ASSERT_EQ(major.Answers.size(), 5u);
  // In major the 3 is the set's E and the b3 its D#.
  EXPECT_EQ(major.Answers[0].QuestionNote, 4);
  EXPECT_FALSE(major.Answers[0].Correct);
  EXPECT_EQ(major.Answers[4].QuestionNote, 3);
  const host::KeptCourse minor = history.LastCourse(3, KeyMode::Minor);
  ASSERT_EQ(minor.Answers.size(), 3u);
  EXPECT_EQ(minor.Answers[0].QuestionNote, 10);  // the 3 in minor: the set's A#
  EXPECT_EQ(minor.Answers[2].QuestionNote, 4);   // the b3: the set's E
}

}  // namespace

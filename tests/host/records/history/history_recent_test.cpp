// The drill's bounded readings of the history against the whole history read as --stats reads it
// (what --focus and --goal read before the title box before): on seeded histories, the focus's
// tally of each pitch class's last answers and, for every practice set, the goal's last session
// on it are the same, damaged rows passed over alike, on a file of this version and on one of the
// first version (without the indexes), and the run's own session is left out.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/records/history/focus_source.h"
#include "host/records/history/history_database.h"
#include "host/records/history/history_reading.h"
#include "host/records/history/history_recent.h"
#include "host/records/history/stats_tables.h"
#include "sqlite_rows.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::Query;
using tonaril::test::Rows;
using tonaril::test::ScratchDirectory;

// A history of sessions on one day after another (a few past midnight): each on a practice set,
// some moving to another set part way, a few with no answers; pitch classes asked far more often
// than others and one never (C#); right more often on some. Then damaged rows among them: out of
// range, of the wrong type, with no date, and a session whose last row is damaged (its last answer
// is the one before).
void WriteSeededHistory(const std::string& file, uint32_t seed) {
  std::mt19937 random(seed);
  const auto below = [&random](int n) { return static_cast<int>(random() % n); };
  const int pitchClasses[] = {0, 0, 0, 2, 2, 4, 5, 7, 7, 7, 7, 9, 11, 3, 6, 8, 10};
  for (int s = 0; s < 70; ++s) {
    host::HistoryDatabase db;
    char started[32];
    std::snprintf(started, sizeof started, "2024-%02d-%02d 10:00:00", 1 + s / 28, 1 + s % 28);
    ASSERT_TRUE(db.Open(file, started, "1.0", [] { return false; })) << db.Fault().Detail;
    int set = 2 + below(11);
    const int answers = below(8) == 0 ? 0 : 1 + below(90);
    for (int a = 1; a <= answers; ++a) {
      if (below(40) == 0) set = 2 + below(11);
      AnswerRecord row;
      row.Answer = static_cast<uint32_t>(a);
      row.QuestionNumber = a;
      row.QuestionNote = 36 + 12 * below(4) + pitchClasses[below(17)];
      row.Correct = below(10) < 3 + row.QuestionNote % 12 / 2;
      row.AnswerNote = row.Correct ? row.QuestionNote + 12 : row.QuestionNote + 1 + below(10);
      row.ResponseMs = static_cast<uint32_t>(300 + below(4000));
      row.NoteCount = set;
      row.LowOctave = 3;
      row.OctaveCount = 4;
      // Every tenth session starts a minute before midnight and goes on into the next day.
      const int second = (s % 10 == 9 ? 86340 : 36000) + a;
      char at[40];
      std::snprintf(at, sizeof at, "2024-%02d-%02d %02d:%02d:%02d.%03d", 1 + s / 28,
                    1 + s % 28 + second / 86400, second / 3600 % 24, second / 60 % 60, second % 60,
                    below(1000));
      ASSERT_EQ(db.Insert(row, at), host::WriteResult::Written);
    }
  }
  ASSERT_TRUE(tonaril::test::Execute(
      file,
      "INSERT INTO answers (session, answer, question, answered_at, question_note, answer_note, "
      "correct, response_ms, note_count, low_octave, octave_count, patch, replays) VALUES "
      "(3, 1001, 1, '2024-01-03 11:00:00.000', 200, 60, 1, 500, 3, 3, 4, 0, 0),"
      "(5, 1001, 1, '2024-01-05 11:00:00.000', 'D', 62, 1, 500, 3, 3, 4, 0, 0),"
      "(8, 1001, 1, 'yesterday', 62, 62, 1, 500, 3, 3, 4, 0, 0),"
      "(12, 1001, 1, '2024-01-12 11:00:00.000', 62.5, 62, 1, 500, 7, 3, 4, 0, 0),"
      "(20, 1001, 1, '2024-01-20 11:00:00.000', 64, 64, 1, 500, 40, 3, 4, 0, 0),"
      "(30, 1001, 1, '2024-02-02 11:00:00.000', 64, 64, 1, -5, 9, 3, 4, 0, 0),"
      "(69, 1001, 1, '2024-03-13 11:00:00.000', 300, 64, 1, 500, 11, 3, 4, 0, 0);"));
}

// The same file as a Tonaril of the first version left it: no indexes of the steps.
void ToFirstVersion(const std::string& from, const std::string& to) {
  fs::copy_file(from, to);
  ASSERT_TRUE(
      tonaril::test::Execute(to,
                             "DROP INDEX answers_by_pitch_class; DROP INDEX answers_by_set; "
                             "PRAGMA user_version = 1;"));
}

// What --focus and --goal had before: every answer read, then the session tallies of --stats.
struct WholeReading {
  std::vector<host::StoredAnswer> Answers;
  std::vector<host::SessionTally> Sessions;
};

WholeReading ReadWhole(const std::string& file, int64_t leftOut) {
  WholeReading whole;
  for (const host::StoredAnswer& answer : host::ReadHistory(file, "", 0).Answers)
    if (answer.Session != leftOut) whole.Answers.push_back(answer);
  whole.Sessions = host::Tabulate(whole.Answers).PerSession;
  return whole;
}

// DrillStatus's choice among the sessions: the last on a set of this size.
std::optional<host::SessionTally> LastOn(const WholeReading& whole, int noteCount) {
  for (auto session = whole.Sessions.rbegin(); session != whole.Sessions.rend(); ++session)
    if (session->NoteCount == noteCount) return *session;
  return std::nullopt;
}

void ExpectSameAsTheWholeReading(const std::string& file, int64_t own) {
  const WholeReading whole = ReadWhole(file, own);
  ASSERT_GT(whole.Answers.size(), 1000u);
  const host::RecentHistory recent(file, [own] { return own; });

  host::FocusTally expected;
  for (const host::StoredAnswer& answer : whole.Answers)
    expected.Add(answer.QuestionNote, answer.Correct);
  const host::FocusTally tally = recent.LastAnswers();
  for (int pitchClass = 0; pitchClass < 12; ++pitchClass) {
    EXPECT_EQ(tally.Answers(pitchClass), expected.Answers(pitchClass)) << pitchClass;
    EXPECT_EQ(tally.MissRate(pitchClass), expected.MissRate(pitchClass)) << pitchClass;
  }
  EXPECT_EQ(tally.Answers(1), 0) << "C# was never asked";
  EXPECT_EQ(tally.Answers(7), host::FocusWindow);
  // The source built on either draws the same questions.
  host::FocusSource fromWhole(whole.Answers, 99);
  host::FocusSource fromRecent([&recent] { return recent.LastAnswers(); }, 99);
  const uint8_t set[] = {0, 2, 4, 5, 7, 9, 11, 1};
  for (int question = 0; question < 200; ++question) {
    const int asked = fromWhole.Pick(set, 8);
    ASSERT_EQ(fromRecent.Pick(set, 8), asked) << question;
    fromWhole.Answered(60 + set[asked], question % 3 != 0);
    fromRecent.Answered(60 + set[asked], question % 3 != 0);
  }

  int found = 0;
  for (int noteCount = 2; noteCount <= 13; ++noteCount) {
    SCOPED_TRACE("a set of " + std::to_string(noteCount));
    const std::optional<host::SessionTally> want = LastOn(whole, noteCount);
    const std::optional<host::SessionTally> got = recent.LastSessionOn(noteCount);
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) continue;
    ++found;
    EXPECT_EQ(got->Session, want->Session);
    EXPECT_EQ(got->NoteCount, want->NoteCount);
    EXPECT_EQ(got->Answers, want->Answers);
    EXPECT_EQ(got->Right, want->Right);
    EXPECT_EQ(got->MedianMs, want->MedianMs);
    EXPECT_EQ(DateText(got->Date), DateText(want->Date));
  }
  EXPECT_GE(found, 5) << "too few sets to compare";
}

class RecentHistory : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RecentHistory, ReadsWhatTheWholeHistoryGives) {
  ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  WriteSeededHistory(file, GetParam());
  const std::string first = (dir.Path() / "first.db").string();
  ToFirstVersion(file, first);
  for (const std::string& each : {file, first}) {
    SCOPED_TRACE(each == file ? "this version" : "the first version");
    ExpectSameAsTheWholeReading(each, 0);
    // The run's own session (the last one, with its answers) is not the past.
    const int64_t last = std::stoll(Query(each, "SELECT max(session) FROM answers")[0][0]);
    ExpectSameAsTheWholeReading(each, last);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RecentHistory, ::testing::Values(1u, 2u, 3u, 4u));

// A file that is not there, empty, newer or not a history gives what no history gives.
TEST(RecentHistoryFiles, ThatCannotBeReadGiveNothing) {
  ScratchDirectory dir;
  const auto none = [](const std::string& file) {
    const host::RecentHistory recent(file, [] { return int64_t{0}; });
    const host::FocusTally tally = recent.LastAnswers();
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
      if (tally.Answers(pitchClass) != 0) return false;
    for (int noteCount = 2; noteCount <= 12; ++noteCount)
      if (recent.LastSessionOn(noteCount)) return false;
    return true;
  };
  EXPECT_TRUE(none((dir.Path() / "missing.db").string()));
  dir.Write("empty.db", "");
  EXPECT_TRUE(none((dir.Path() / "empty.db").string()));
  dir.Write("bytes.db", std::string(4096, 'x'));
  EXPECT_TRUE(none((dir.Path() / "bytes.db").string()));
  const std::string newer = (dir.Path() / "newer.db").string();
  WriteSeededHistory(newer, 5);
  ASSERT_FALSE(none(newer));
  ASSERT_TRUE(tonaril::test::Execute(
      newer, "PRAGMA user_version = " + std::to_string(host::SchemaVersion + 1)));
  EXPECT_TRUE(none(newer));
  EXPECT_EQ(dir.Read("bytes.db"), std::string(4096, 'x'));
}

}  // namespace

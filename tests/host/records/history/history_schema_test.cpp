// The history's schema moving on: a history of the first version, as a Tonaril before the steps
// wrote it, takes each step at its next open with every row kept and the steps' indexes there; a
// step that fails part way or is killed half way leaves the file at its version with all its rows,
// to be taken again; two runs meeting the same old file take the step once; and a file of a later
// version is refused and left exactly as it is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/records/history/history_database.h"
#include "host/records/history/history_reading.h"
#include "host/records/history/history_schema.h"
#include "host/records/history/sqlite_library.h"
#include "sqlite_rows.h"
#include "support/case_name.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::Query;
using tonaril::test::Rows;
using tonaril::test::ScratchDirectory;

constexpr int FixtureAnswers = 3000;

sqlite3* OpenFile(const std::string& file) {
  std::string why;
  EXPECT_TRUE(host::LoadSqlite(why)) << why;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  return db;
}

// A history of the first version with its answers in sessions of a hundred, comparisons left open
// in some, as a Tonaril before any step wrote it (in WAL mode, as every run leaves it).
void WriteFirstVersion(const std::string& file) {
  sqlite3* db = OpenFile(file);
  int failure = SQLITE_OK;
  int64_t version = -1;
  ASSERT_TRUE(host::PrepareSchema(db, std::span<const host::SchemaStep>(), failure, version))
      << failure;
  ASSERT_EQ(version, host::BaseSchemaVersion);
  const std::string rows =
      "PRAGMA journal_mode = WAL;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(FixtureAnswers / 100 - 1) +
      ") INSERT INTO sessions (id, started, version) "
      "SELECT i + 1, printf('2024-03-%02d 10:00:00', i % 28 + 1), '1.0' FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(FixtureAnswers - 1) +
      ") INSERT INTO answers (session, answer, question, answered_at, question_note, answer_note, "
      "correct, response_ms, note_count, low_octave, octave_count, patch, replays, "
      "comparison_plays) SELECT i / 100 + 1, i % 100 + 1, i % 100 + 1, "
      "printf('2024-03-%02d 10:%02d:%02d.000', i / 100 % 28 + 1, i % 100 / 60, i % 60), "
      "36 + i * 7 % 48, 36 + i * 7 % 48 + (i % 5 = 0), i % 5 <> 0, 400 + i * 37 % 2000, "
      "2 + i / 100 % 11, 3, 3, 0, i % 3, CASE WHEN i % 5 <> 0 THEN 0 WHEN i % 10 = 0 THEN NULL "
      "ELSE 7 END FROM n;";
  ASSERT_EQ(sqlite3_exec(db, rows.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

Rows AllRows(const std::string& file) {
  Rows rows = Query(file, "SELECT * FROM sessions ORDER BY id");
  const Rows answers = Query(file, "SELECT * FROM answers ORDER BY id");
  rows.insert(rows.end(), answers.begin(), answers.end());
  return rows;
}

std::string Version(const std::string& file) { return Query(file, "PRAGMA user_version")[0][0]; }

// The tables' columns and the indexes, as the file's schema has them.
Rows Shape(const std::string& file) {
  Rows shape = Query(file, "SELECT name FROM pragma_table_info('answers') ORDER BY cid");
  const Rows indexes =
      Query(file, "SELECT name, tbl_name FROM sqlite_schema WHERE type = 'index' ORDER BY name");
  shape.insert(shape.end(), indexes.begin(), indexes.end());
  return shape;
}

bool Opens(const std::string& file, host::HistoryFault* fault = nullptr) {
  host::HistoryDatabase db;
  const bool opened = db.Open(file, "2024-04-01 09:00:00", "test", [] { return false; });
  if (fault) *fault = db.Fault();
  return opened;
}

TEST(HistorySchema, AHistoryOfTheFirstVersionTakesTheStepsWithEveryRowKept) {
  ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  WriteFirstVersion(file);
  ASSERT_EQ(Version(file), "1");
  const Rows before = AllRows(file);
  ASSERT_EQ(before.size(), FixtureAnswers + FixtureAnswers / 100u);

  host::HistoryFault fault;
  ASSERT_TRUE(Opens(file, &fault)) << fault.Detail;
  EXPECT_EQ(Version(file), std::to_string(host::SchemaVersion));
  EXPECT_EQ(Query(file,
                  "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name IN "
                  "('answers_by_pitch_class', 'answers_by_set')"),
            (Rows{{"2"}}));
  Rows after = AllRows(file);
  // The open's own session is the one row more.
  ASSERT_EQ(after.size(), before.size() + 1);
  after.erase(after.begin() + FixtureAnswers / 100);
  // Every answer as it was, with the columns the steps added empty (the course's level, the key,
  // its mode and the reference note).
  ASSERT_EQ(after.size(), before.size());
  constexpr size_t Added = 4;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i].size() != before[i].size() + Added) continue;
    for (size_t column = 0; column < Added; ++column) {
      EXPECT_EQ(after[i].back(), "NULL") << i;
      after[i].pop_back();
    }
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(Query(file, "PRAGMA integrity_check"), (Rows{{"ok"}}));
  // The readings the indexes are for use them.
  const Rows plan = Query(file,
                          "EXPLAIN QUERY PLAN SELECT * FROM answers WHERE question_note % 12 = 2 "
                          "ORDER BY id DESC LIMIT 50");
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].back(), "SEARCH answers USING INDEX answers_by_pitch_class (<expr>=?)");

  // Opened again, there is nothing left to take.
  const Rows shape = Shape(file);
  ASSERT_TRUE(Opens(file, &fault)) << fault.Detail;
  EXPECT_EQ(Shape(file), shape);
  EXPECT_EQ(Version(file), std::to_string(host::SchemaVersion));
}

// A history of version 3, with answers of the course, takes the key's step: every row as it was,
// the key's columns empty, and the readings of --focus in a key and outside one on their indexes.
TEST(HistorySchema, AHistoryOfTheCoursesVersionTakesTheKeysStepWithEveryRowKept) {
  ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  WriteFirstVersion(file);
  {
    sqlite3* db = OpenFile(file);
    int failure = SQLITE_OK;
    int64_t version = -1;
    ASSERT_TRUE(host::PrepareSchema(db, std::span(host::SchemaSteps).first(2), failure, version));
    ASSERT_EQ(version, 3);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE answers SET course_level = 1 + id % 10 WHERE id % 3 = 0",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const Rows before = Query(file, "SELECT * FROM answers ORDER BY id");
  ASSERT_EQ(before.size(), static_cast<size_t>(FixtureAnswers));
  ASSERT_EQ(before[2].back(), "4");  // the course's level of the third answer

  host::HistoryFault fault;
  ASSERT_TRUE(Opens(file, &fault)) << fault.Detail;
  EXPECT_EQ(Version(file), "4");
  Rows after = Query(file, "SELECT * FROM answers ORDER BY id");
  ASSERT_EQ(after.size(), before.size());
  for (Rows::value_type& row : after) {
    ASSERT_EQ(row.size(), before[0].size() + 3);
    EXPECT_EQ((Rows::value_type(row.end() - 3, row.end())),
              (Rows::value_type{"NULL", "NULL", "NULL"}));
    row.resize(row.size() - 3);
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(Query(file, "PRAGMA integrity_check"), (Rows{{"ok"}}));
  const auto planOf = [&file](const std::string& where) {
    const Rows plan = Query(file, "EXPLAIN QUERY PLAN SELECT * FROM answers WHERE " + where +
                                      " AND session <> 3 ORDER BY id DESC LIMIT 50");
    return plan.size() == 1 ? plan[0].back() : "more than one step";
  };
  EXPECT_EQ(planOf("(question_note - 7 * key_fifths + 120) % 12 = 4 AND key_fifths IS NOT NULL"),
            "SEARCH answers USING INDEX answers_by_degree (<expr>=?)");
  EXPECT_EQ(planOf("question_note % 12 = 4 AND key_fifths IS NULL"),
            "SEARCH answers USING INDEX answers_plain_by_pitch_class (<expr>=?)");
  EXPECT_EQ(planOf("course_level = 3 AND (key_fifths IS NULL) = 0"),
            "SEARCH answers USING INDEX answers_in_course_by_kind (course_level=? AND <expr>=?)");
  EXPECT_EQ(Query(file, "EXPLAIN QUERY PLAN SELECT max(id) FROM answers WHERE course_level = 3 "
                        "AND (key_fifths IS NULL) = 1")[0].back(),
            "SEARCH answers USING INDEX answers_in_course_by_kind (course_level=? AND <expr>=?)");
}

TEST(HistorySchema, ANewFileIsMadeByTheSameStepsAsAnOldOneIsBroughtOn) {
  ScratchDirectory dir;
  const std::string made = (dir.Path() / "new.db").string();
  const std::string old = (dir.Path() / "old.db").string();
  ASSERT_TRUE(Opens(made));
  WriteFirstVersion(old);
  ASSERT_TRUE(Opens(old));
  EXPECT_EQ(Query(made, "SELECT type, name, sql FROM sqlite_schema ORDER BY name"),
            Query(old, "SELECT type, name, sql FROM sqlite_schema ORDER BY name"));
  EXPECT_EQ(Version(made), Version(old));
}

// Steps that stop part way: whatever the failed step did before its failure is undone, the steps
// before it stay taken.
struct Stop {
  const char* Name;
  std::vector<host::SchemaStep> Steps;
  int Version;  // the file's after the failure
  int Failure;  // the primary result code
};

void PrintTo(const Stop& s, std::ostream* out) { *out << s.Name; }

const host::SchemaStep AddsAColumn{
    "ALTER TABLE answers ADD COLUMN hand INTEGER NOT NULL DEFAULT 1;"
    "CREATE INDEX answers_by_hand ON answers (hand);"};

const Stop Stops[] = {
    {"FailsAtItsLastStatement",
     {{"CREATE INDEX answers_by_patch ON answers (patch);"
       "ALTER TABLE answers ADD COLUMN tempo INTEGER NOT NULL DEFAULT 0;"
       "UPDATE answers SET tempo = 120;"
       "INSERT INTO no_such_table VALUES (1);"}},
     1,
     SQLITE_ERROR},
    {"AnIndexTheRowsBreak",
     {{"ALTER TABLE answers ADD COLUMN tempo INTEGER;"
       "CREATE UNIQUE INDEX answers_by_note ON answers (question_note);"}},
     1,
     SQLITE_CONSTRAINT},
    {"TheSecondOfTwoFails",
     {AddsAColumn,
      {"CREATE INDEX answers_by_replays ON answers (replays);"
       "ALTER TABLE answers ADD COLUMN hand INTEGER;"}},
     2,
     SQLITE_ERROR},
};

class HistorySchemaStop : public ::testing::TestWithParam<Stop> {};

TEST_P(HistorySchemaStop, LeavesTheFileAtTheVersionOfTheLastStepTakenWithEveryRow) {
  ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  WriteFirstVersion(file);
  const Rows rows = AllRows(file);
  const Stop& stop = GetParam();
  // What the file looks like at the version it should be left at: the steps that end, taken on a
  // copy.
  const std::string expected = (dir.Path() / "expected.db").string();
  fs::copy_file(file, expected);
  {
    sqlite3* db = OpenFile(expected);
    int failure = SQLITE_OK;
    int64_t version = 0;
    const std::span<const host::SchemaStep> taken(stop.Steps.data(),
                                                  static_cast<size_t>(stop.Version - 1));
    ASSERT_TRUE(host::PrepareSchema(db, taken, failure, version));
    sqlite3_close(db);
  }

  sqlite3* db = OpenFile(file);
  int failure = SQLITE_OK;
  int64_t version = 0;
  EXPECT_FALSE(host::PrepareSchema(db, stop.Steps, failure, version));
  EXPECT_EQ(failure & 0xFF, stop.Failure) << sqlite3_errmsg(db);
  EXPECT_EQ(sqlite3_get_autocommit(db), 1) << "a transaction left open";
  sqlite3_close(db);

  EXPECT_EQ(Version(file), std::to_string(stop.Version));
  EXPECT_EQ(Shape(file), Shape(expected));
  Rows kept = Query(file, "SELECT * FROM sessions ORDER BY id");
  const Rows answers = Query(file,
                             "SELECT id, session, answer, question, answered_at, question_note, "
                             "answer_note, correct, response_ms, note_count, low_octave, "
                             "octave_count, patch, replays, comparison_plays FROM answers ORDER "
                             "BY id");
  kept.insert(kept.end(), answers.begin(), answers.end());
  EXPECT_EQ(kept, rows);
  EXPECT_EQ(Query(file, "PRAGMA integrity_check"), (Rows{{"ok"}}));
}

INSTANTIATE_TEST_SUITE_P(Steps, HistorySchemaStop, ::testing::ValuesIn(Stops),
                         tonaril::test::CaseName());

// A run killed inside a step: in its statements, with what they wrote spilled into the WAL, or at
// each of its commits in turn. The file is always at a version with that version's shape and
// every row; the next open takes what is left.
constexpr const char* TempoStep =
    "ALTER TABLE answers ADD COLUMN tempo INTEGER NOT NULL DEFAULT 0;"
    "UPDATE answers SET tempo = 120 + id;"
    "CREATE INDEX answers_by_tempo ON answers (tempo, answered_at);";

// Takes the step in a child process killed at its die() or at its commit number killAtCommit (from
// 1; 0 for none). True when it was killed, false when it ended.
bool KilledTakingStep(const std::string& file, const std::string& step, int killAtCommit) {
  const pid_t child = ::fork();
  if (child == 0) {
    sqlite3* db = nullptr;
    std::string why;
    if (!host::LoadSqlite(why) || sqlite3_open(file.c_str(), &db) != SQLITE_OK) ::_exit(2);
    // A small page cache, so that the step's pages go to the WAL before it ends.
    sqlite3_exec(db, "PRAGMA cache_size = 10", nullptr, nullptr, nullptr);
    sqlite3_create_function(
        db, "die", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context*, int, sqlite3_value**) { ::raise(SIGKILL); }, nullptr, nullptr);
    static int commitsLeft;
    commitsLeft = killAtCommit;
    sqlite3_commit_hook(
        db,
        [](void*) {
          if (--commitsLeft == 0) ::raise(SIGKILL);
          return 0;
        },
        nullptr);
    const host::SchemaStep steps[] = {{step.c_str()}};
    int failure = SQLITE_OK;
    int64_t version = 0;
    ::_exit(host::PrepareSchema(db, steps, failure, version) ? 0 : 3);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step failed";
    return false;
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  return true;
}

TEST(HistorySchema, AStepKilledHalfWayLeavesTheVersionBeforeItAndEveryRow) {
  struct Case {
    const char* What;
    std::string Step;
    int KillAtCommit;
  };
  std::vector<Case> cases = {{"in its statements", std::string(TempoStep) + "SELECT die();", 0}};
  for (int commit = 1; commit <= 3; ++commit) cases.push_back({"at a commit", TempoStep, commit});
  // The shape of the file before the step and after it, taken on a copy to the end.
  ScratchDirectory dir;
  const std::string original = (dir.Path() / "original.db").string();
  WriteFirstVersion(original);
  const Rows rows = AllRows(original);
  const std::string taken = (dir.Path() / "taken.db").string();
  fs::copy_file(original, taken);
  ASSERT_FALSE(KilledTakingStep(taken, TempoStep, 0));
  const Rows shapes[] = {Shape(original), Shape(taken)};
  ASSERT_NE(shapes[0], shapes[1]);

  bool endedOnce = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.What) + " " + std::to_string(c.KillAtCommit));
    const std::string file = (dir.Path() / "history.db").string();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file + suffix);
    fs::copy_file(original, file);
    const bool killed = KilledTakingStep(file, c.Step, c.KillAtCommit);
    if (killed) {
      EXPECT_GT(fs::file_size(file + "-wal"), 0u) << "the step wrote nothing before it was killed";
    } else {
      endedOnce = true;  // a commit past the step's own
    }
    const std::string version = Version(file);
    ASSERT_TRUE(version == "1" || version == "2") << version;
    EXPECT_EQ(Shape(file), shapes[version == "2"]) << "version " << version;
    EXPECT_EQ(version, killed ? "1" : "2");
    Rows kept = Query(file, "SELECT * FROM sessions ORDER BY id");
    const Rows answers = Query(file,
                               "SELECT id, session, answer, question, answered_at, question_note, "
                               "answer_note, correct, response_ms, note_count, low_octave, "
                               "octave_count, patch, replays, comparison_plays FROM answers "
                               "ORDER BY id");
    kept.insert(kept.end(), answers.begin(), answers.end());
    EXPECT_EQ(kept, rows);
    EXPECT_EQ(Query(file, "PRAGMA integrity_check"), (Rows{{"ok"}}));
  }
  EXPECT_TRUE(endedOnce) << "every commit was killed: more commits than the cases look at";

  // A file whose step was killed is brought on by the next open.
  const std::string file = (dir.Path() / "history.db").string();
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file + suffix);
  fs::copy_file(original, file);
  ASSERT_TRUE(KilledTakingStep(file, std::string(TempoStep) + "SELECT die();", 0));
  host::HistoryFault fault;
  ASSERT_TRUE(Opens(file, &fault)) << fault.Detail;
  EXPECT_EQ(Version(file), std::to_string(host::SchemaVersion));
  EXPECT_EQ(Query(file, "SELECT count(*) FROM answers"), (Rows{{std::to_string(FixtureAnswers)}}));
}

// Runs that start at once on an old file: one takes each step, the others find it taken.
TEST(HistorySchema, RunsOpeningAnOldFileAtOnceTakeTheStepOnce) {
  constexpr int Runs = 4;
  for (int round = 0; round < 5; ++round) {
    ScratchDirectory dir;
    const std::string file = (dir.Path() / "history.db").string();
    WriteFirstVersion(file);
    std::vector<std::thread> runs;
    bool opened[Runs] = {};
    std::string detail[Runs];
    for (int run = 0; run < Runs; ++run) {
      runs.emplace_back([&, run] {
        host::HistoryDatabase db;
        opened[run] = db.Open(file, "2024-04-01 09:00:00", "test", [] { return true; });
        detail[run] = db.Fault().Detail;
      });
    }
    for (std::thread& run : runs) run.join();
    for (int run = 0; run < Runs; ++run) EXPECT_TRUE(opened[run]) << detail[run];
    EXPECT_EQ(Version(file), std::to_string(host::SchemaVersion));
    EXPECT_EQ(Query(file, "SELECT count(*) FROM sessions WHERE version = 'test'"),
              (Rows{{std::to_string(Runs)}}));
    EXPECT_EQ(Query(file, "PRAGMA integrity_check"), (Rows{{"ok"}}));
  }
}

// A history a later Tonaril took a step further: this one neither writes it nor reads it for
// --stats, and leaves every byte of it.
TEST(HistorySchema, ALaterVersionIsRefusedAndLeftAsItIs) {
  ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  ASSERT_TRUE(Opens(file));
  const int later = host::SchemaVersion + 1;
  ASSERT_TRUE(tonaril::test::Execute(
      file, "ALTER TABLE answers ADD COLUMN hand INTEGER; PRAGMA user_version = " +
                std::to_string(later) + "; PRAGMA wal_checkpoint(TRUNCATE);"));
  const std::string bytes = dir.Read("history.db");

  host::HistoryFault fault;
  EXPECT_FALSE(Opens(file, &fault));
  EXPECT_EQ(fault.Problem, host::HistoryProblem::Newer);
  EXPECT_EQ(fault.Detail, "schema version " + std::to_string(later));
  const host::HistoryReading reading = host::ReadHistory(file, "", 0);
  EXPECT_EQ(reading.Fault.Problem, host::HistoryProblem::Newer);
  EXPECT_EQ(dir.Read("history.db"), bytes);
  EXPECT_EQ(Version(file), std::to_string(later));
}

}  // namespace

// The history beside other programs: a lock held through the end of a run loses no answer (they
// wait, the status line says so, and what is still waiting at the end goes to the journal that the
// next run adds first); the files are the user's alone whatever the umask; and a history that
// cannot be written is told by its cause.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "drill_into.h"
#include "journal_runs.h"
#include "host/records/history/history_database.h"
#include "host/records/history/history_journal.h"
#include "host/records/history/history_session.h"
#include "shared/answer_record.h"
#include "sqlite_rows.h"
#include "support/file_faults.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::Query;
using tonaril::test::Rows;
using tonaril::test::ScratchDirectory;

// Another program's hold on the history: an exclusive lock on the whole file (readers shut out too
// where no one else has it open) and a write transaction left open.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(const std::string& file) {
    sqlite3_open(file.c_str(), &Db);
    // Where another run has the file open, its shared lock leaves the write lock alone to take.
    const auto take = [this](const char* mode) {
      return sqlite3_exec(Db,
                          (std::string("PRAGMA locking_mode = ") + mode +
                           "; BEGIN EXCLUSIVE; "
                           "INSERT INTO sessions (started, version) VALUES ('', 'lock');")
                              .c_str(),
                          nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    Held = take("EXCLUSIVE") || take("NORMAL");
  }
  ~ExclusiveLock() { Release(); }
  void Release() {
    if (Db) sqlite3_close_v2(Db);
    Db = nullptr;
  }
  bool Held = false;

 private:
  sqlite3* Db = nullptr;
};

// A session whose hint changes are counted, to wait for them (bounded) rather than for time.
struct WatchedSession {
  WatchedSession(const std::string& file)
      : Session({true, file, [this] { Changed(); }}, tonaril::test::DrillDay) {}
  void Changed() {
    std::lock_guard hold(Lock);
    ++Changes;
    Moved.notify_all();
  }
  bool HintBecomes(const std::string& hint) {
    std::unique_lock hold(Lock);
    return Moved.wait_for(hold, std::chrono::seconds(10), [&] {
      hold.unlock();
      const bool there = Session.Hint() == hint;
      hold.lock();
      return there;
    });
  }
  std::mutex Lock;
  std::condition_variable Moved;
  int Changes = 0;
  host::HistorySession Session;  // last: its writer calls Changed until it is finished
};

AnswerRecord Row(uint32_t answer, int asked, int played) {
  AnswerRecord row;
  row.Answer = answer;
  row.QuestionNumber = static_cast<int16_t>(answer);
  row.AnsweredAtMs = 1000 * answer;
  row.QuestionNote = asked;
  row.AnswerNote = played;
  row.Correct = asked % 12 == played % 12;
  row.ResponseMs = 500 + answer;
  row.NoteCount = 2;
  row.LowOctave = 3;
  row.OctaveCount = 4;
  row.ComparisonPlays = row.Correct ? 0 : -1;
  return row;
}

std::string CreatedHistory(const ScratchDirectory& dir) {
  const std::string file = (dir.Path() / "history.db").string();
  EXPECT_EQ(tonaril::test::DrillInto(file, {{.Shift = 0, .ResponseMs = 400}}).Told, "");
  return file;
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A lock held from before the start: each answer goes to the journal as soon as the writer has it
// (a kill loses no more than the one being written), under one run line.
TEST(LockedHistory, ALockHeldFromTheStartSendsEachAnswerToTheJournalAtOnceTheNextRunAddsIt) {
  ScratchDirectory dir;
  const std::string file = CreatedHistory(dir);
  const std::string journal = host::JournalOf(file);
  ExclusiveLock lock(file);
  ASSERT_TRUE(lock.Held);
  {
    WatchedSession run(file);
    run.Session.Answered(Row(1, 60, 60));
    run.Session.Answered(Row(2, 62, 63));
    AnswerRecord compared = Row(2, 62, 63);
    compared.ComparisonPlays = 7;
    run.Session.ComparisonDone(compared);
    run.Session.Answered(Row(3, 74, 61));
    ASSERT_TRUE(run.Session.Writer()->WaitHandled(4, std::chrono::seconds(10)));
    const std::string already = dir.Read("history.db.pending");
    EXPECT_EQ(Count(already, "\nanswer\t"), 3u) << already;
    EXPECT_EQ(Count(already, "\ncomparison\t2\t7\n"), 1u) << already;
    EXPECT_EQ(Count(already, "\nrun\t0\t"), 1u) << already;
    EXPECT_TRUE(run.HintBecomes("history waiting: file locked")) << run.Session.Hint();
    const std::string told = run.Session.Writer()->Finish(std::chrono::milliseconds(300));
    EXPECT_EQ(told, "history: 3 answers waited for " + file +
                        ", locked by another program, until the end; they are kept in " + journal +
                        " and go into the history at the next start\n");
  }
  ASSERT_TRUE(fs::exists(journal));
  EXPECT_EQ(ModeOf(journal), 0600u);
  const std::string kept = dir.Read("history.db.pending");
  EXPECT_EQ(kept.substr(0, kept.find('\n')), "tonaril pending answers 1");
  EXPECT_NE(kept.find("\ncomparison\t2\t7\n"), std::string::npos) << kept;
  lock.Release();

  const auto next = tonaril::test::DrillInto(file, {{.Shift = 1, .ResponseMs = 700}});
  EXPECT_EQ(next.Told, "history: 3 answers an earlier run kept in " + journal + " are now in " +
                           file + "\n");
  EXPECT_FALSE(fs::exists(journal));
  // The earlier run's session comes before the next run's, its answers with their values.
  EXPECT_EQ(Query(file,
                  "SELECT a.session < " + std::to_string(next.Session) +
                      ", answer, question_note, answer_note, correct, response_ms, "
                      "comparison_plays FROM answers a WHERE session != 1 ORDER BY a.id"),
            (Rows{{"1", "1", "60", "60", "1", "501", "0"},
                  {"1", "2", "62", "63", "0", "502", "7"},
                  {"1", "3", "74", "61", "0", "503", "NULL"},
                  {"0", "1", std::to_string(next.Played[0].QuestionNote),
                   std::to_string(next.Played[0].AnswerNote), "0", "700", "7"}}));
  EXPECT_EQ(Query(file, "SELECT count(*) FROM sessions"), (Rows{{"3"}}));
}

// A lock taken during the run: what was written stays, what waited goes to the journal under the
// run's own session, and adding the journal twice (a crash before it was removed) adds nothing.
TEST(LockedHistory, ALockTakenDuringTheRunKeepsTheRunsSessionAndIsAddedOnce) {
  ScratchDirectory dir;
  const std::string file = CreatedHistory(dir);
  const std::string journal = host::JournalOf(file);
  int64_t session = 0;
  {
    WatchedSession run(file);
    run.Session.Answered(Row(1, 60, 60));
    ASSERT_TRUE(run.Session.Writer()->WaitHandled(1, std::chrono::seconds(10)));
    session = run.Session.Writer()->Session();
    ExclusiveLock lock(file);
    ASSERT_TRUE(lock.Held);
    run.Session.Answered(Row(2, 62, 62));
    EXPECT_TRUE(run.HintBecomes("history waiting: file locked")) << run.Session.Hint();
    EXPECT_NE(run.Session.Writer()->Finish(std::chrono::milliseconds(300)).find(journal),
              std::string::npos);
  }
  const std::string kept = dir.Read("history.db.pending");
  ASSERT_FALSE(kept.empty());

  std::vector<host::PendingRun> runs;
  const host::JournalTaking taken = tonaril::test::TakeRuns(journal, runs);
  EXPECT_EQ(taken.Answers, 1);
  EXPECT_EQ(taken.Problem, "");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Session, session);
  host::HistoryDatabase db;
  ASSERT_TRUE(db.Open(file, "2024-03-05 13:00:00", "test", [] { return false; }));
  EXPECT_EQ(db.AddRuns(runs), host::WriteResult::Written);
  EXPECT_EQ(db.AddRuns(runs), host::WriteResult::Written);
  db.Close();
  EXPECT_EQ(Query(file, "SELECT answer FROM answers WHERE session = " + std::to_string(session) +
                            " ORDER BY id"),
            (Rows{{"1"}, {"2"}}));
}

// A lock that goes during the run: what the journal took while it was held goes into the history
// before the next answer, each answer once, all of them in the run's one session, and the journal
// is gone; there is nothing to tell at the end.
class LockGoes : public ::testing::TestWithParam<bool> {};

TEST_P(LockGoes, WhatTheJournalTookGoesInOnceIntoTheRunsSession) {
  const bool fromTheStart = GetParam();
  ScratchDirectory dir;
  const std::string file = CreatedHistory(dir);
  std::optional<ExclusiveLock> lock;
  if (fromTheStart) lock.emplace(file);
  WatchedSession run(file);
  run.Session.Answered(Row(1, 60, 60));
  ASSERT_TRUE(run.Session.Writer()->WaitHandled(1, std::chrono::seconds(10)));
  if (!fromTheStart) lock.emplace(file);
  ASSERT_TRUE(lock->Held);
  run.Session.Answered(Row(2, 62, 63));
  run.Session.Answered(Row(3, 64, 64));
  ASSERT_TRUE(run.Session.Writer()->WaitHandled(3, std::chrono::seconds(10)));
  EXPECT_EQ(Count(dir.Read("history.db.pending"), "\nanswer\t"), fromTheStart ? 3u : 2u);
  lock.reset();
  run.Session.Answered(Row(4, 65, 65));
  ASSERT_TRUE(run.Session.Writer()->WaitHandled(4, std::chrono::seconds(10)));
  EXPECT_FALSE(fs::exists(host::JournalOf(file)));
  const int64_t session = run.Session.Writer()->Session();
  EXPECT_EQ(run.Session.Writer()->Finish(std::chrono::milliseconds(300)), "");
  EXPECT_EQ(Query(file, "SELECT session, answer, question_note FROM answers WHERE session != 1 "
                        "ORDER BY answer"),
            (Rows{{std::to_string(session), "1", "60"},
                  {std::to_string(session), "2", "62"},
                  {std::to_string(session), "3", "64"},
                  {std::to_string(session), "4", "65"}}));
  EXPECT_EQ(Query(file, "SELECT count(*) FROM sessions"), (Rows{{"2"}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, LockGoes, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "HeldFromTheStart" : "TakenAfterTheFirstAnswer");
});

// What is put in the journal's place while a lock holds the history until the end: a FIFO is not
// waited on, a link is not followed (its file stays as it was); the answers that could go nowhere
// are counted as lost, not as none.
TEST(LockedHistory, AFifoOrALinkInTheJournalsPlaceIsToldWithTheAnswersLost) {
  struct Case {
    const char* Name;
    void (*Plant)(const std::string& journal, const std::string& theirs);
    const char* Why;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& j, const std::string&) { ::mkfifo(j.c_str(), 0600); },
       "not a regular file"},
      {"a link", [](const std::string& j, const std::string& t) { fs::create_symlink(t, j); },
       "a symbolic link, not followed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScratchDirectory dir;
    const std::string file = CreatedHistory(dir);
    const std::string journal = host::JournalOf(file);
    dir.Write("theirs", "someone else's\n");
    c.Plant(journal, (dir.Path() / "theirs").string());
    ExclusiveLock lock(file);
    ASSERT_TRUE(lock.Held);
    WatchedSession run(file);
    run.Session.Answered(Row(1, 60, 60));
    run.Session.Answered(Row(2, 62, 62));
    EXPECT_TRUE(run.HintBecomes("history waiting: file locked")) << run.Session.Hint();
    EXPECT_EQ(run.Session.Writer()->Finish(std::chrono::milliseconds(300)),
              "history: 2 answers could not be written to " + file +
                  " (locked by another program) nor kept in " + journal + " (" + c.Why + ")\n");
    EXPECT_EQ(dir.Read("theirs"), "someone else's\n");
  }
}

// An earlier run's journal whose last line a full disk cut short, then a run locked out: its
// answers go under its own run line, and the next run files each run's answers in its own session
// and tells as many as it added.
TEST(LockedHistory, AJournalCutShortIsGoneOnFromOnALineOfItsOwn) {
  ScratchDirectory dir;
  const std::string file = CreatedHistory(dir);
  const std::string journal = host::JournalOf(file);
  dir.Write("history.db.pending",
            "tonaril pending answers 1\nrun\t0\t2024-03-05 12:00:00\t1.0\n"
            "answer\t1\t1\t2024-03-05 12:00:01.000\t61\t61\t1\t500\t2\t3\t4\t0\t0\t0\n"
            "answer\t2\t2\t2024-03-05 12:00:0");
  {
    ExclusiveLock lock(file);
    ASSERT_TRUE(lock.Held);
    WatchedSession run(file);
    run.Session.Answered(Row(1, 60, 60));
    run.Session.Answered(Row(2, 62, 63));
    EXPECT_NE(run.Session.Writer()->Finish(std::chrono::milliseconds(300)).find(journal),
              std::string::npos);
  }
  const auto next = tonaril::test::DrillInto(file, {{.Shift = 0, .ResponseMs = 400}});
  EXPECT_EQ(next.Told, "history: 3 answers an earlier run kept in " + journal + " are now in " +
                           file + "\n");
  EXPECT_EQ(Query(file,
                  "SELECT s.started = '2024-03-05 12:00:00', answer, question_note FROM answers a "
                  "JOIN sessions s ON s.id = a.session WHERE session NOT IN (1, " +
                      std::to_string(next.Session) + ") ORDER BY a.id"),
            (Rows{{"1", "1", "61"}, {"0", "1", "60"}, {"0", "2", "62"}}));
}

// A journal the history already holds (a run ended between adding it and removing it) adds
// nothing, and no count says otherwise.
TEST(LockedHistory, AJournalAddedBeforeIsToldAsNothingNew) {
  ScratchDirectory dir;
  const std::string file = CreatedHistory(dir);
  const std::string journal = host::JournalOf(file);
  const std::string kept =
      "tonaril pending answers 1\nrun\t0\t2024-03-05 12:00:00\t1.0\n"
      "answer\t1\t1\t2024-03-05 12:00:01.000\t61\t61\t1\t500\t2\t3\t4\t0\t0\t0\n"
      "answer\t2\t2\t2024-03-05 12:00:02.000\t62\t62\t1\t500\t2\t3\t4\t0\t0\t0\n";
  dir.Write("history.db.pending", kept);
  EXPECT_EQ(tonaril::test::DrillInto(file, {{.Shift = 0, .ResponseMs = 400}}).Told,
            "history: 2 answers an earlier run kept in " + journal + " are now in " + file + "\n");
  dir.Write("history.db.pending", kept);
  EXPECT_EQ(tonaril::test::DrillInto(file, {{.Shift = 0, .ResponseMs = 400}}).Told, "");
  EXPECT_FALSE(fs::exists(journal));
  // The first run's answer, the journal's two and one of each drill's.
  EXPECT_EQ(Query(file, "SELECT count(*) FROM answers"), (Rows{{"5"}}));
}

// A journal over the limit (a sparse file) is left as it is, and said so; the run's answers go
// into the history, and with the history locked are told as kept nowhere.
TEST(LockedHistory, AJournalOverTheLimitIsLeftAsItIsAndTheRunsAnswersAreKept) {
  ScratchDirectory dir;
  const std::string file = CreatedHistory(dir);
  const std::string journal = host::JournalOf(file);
  dir.Write("history.db.pending", "tonaril pending answers 1\nrun\t0\t2024-03-05 12:00:00\t1.0\n");
  fs::resize_file(journal, host::JournalLimitBytes + 1);
  const std::string left = "history: " + journal + " was left as it is (" +
                           host::JournalLimitText + ")\n";
  const auto next = tonaril::test::DrillInto(
      file, {{.Shift = 0, .ResponseMs = 400}, {.Shift = 0, .ResponseMs = 500}});
  EXPECT_EQ(next.Told, left);
  EXPECT_EQ(Query(file, "SELECT count(*) FROM answers WHERE session = " +
                            std::to_string(next.Session)),
            (Rows{{"2"}}));
  ExclusiveLock lock(file);
  ASSERT_TRUE(lock.Held);
  WatchedSession run(file);
  run.Session.Answered(Row(1, 60, 60));
  EXPECT_EQ(run.Session.Writer()->Finish(std::chrono::milliseconds(300)),
            "history: 1 answer could not be written to " + file +
                " (locked by another program) nor kept in " + journal + " (" +
                host::JournalLimitText + ")\n");
  EXPECT_EQ(fs::file_size(journal), static_cast<uintmax_t>(host::JournalLimitBytes + 1));
}

// The history and SQLite's files beside it are created for the user alone, whatever the umask.
TEST(HistoryFiles, AreCreated0600WhateverTheUmask) {
  ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  const mode_t saved = ::umask(0);
  {
    host::HistorySession session({true, file, {}}, tonaril::test::DrillDay);
    session.Answered(Row(1, 60, 60));
    ASSERT_TRUE(session.Writer()->WaitHandled(1, std::chrono::seconds(10)));
    for (const char* name : {"history.db", "history.db-wal", "history.db-shm"})
      EXPECT_EQ(ModeOf(dir.Path() / name), 0600u) << name;
    EXPECT_EQ(session.Finish(), "");
  }
  ::umask(saved);
  EXPECT_EQ(ModeOf(file), 0600u);
}

// A full disk is told as one.
TEST(HistoryFiles, AFullDiskIsToldAsOne) {
  ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  const tonaril::test::ChildResult child = tonaril::test::InChild([&](std::string& out) {
    tonaril::test::WritesFail full;
    const auto outcome = tonaril::test::DrillInto(file, {{.Shift = 0, .ResponseMs = 400}});
    out = outcome.Hint + "|" + outcome.Told;
    return 0;
  }, std::chrono::seconds(20));
  ASSERT_TRUE(child.Ended);
  EXPECT_EQ(child.Text, "history off: disk full|history not kept: " + file +
                            " could not be written: the disk is full\n");
}

}  // namespace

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
#include <string>
#include <tuple>
#include <vector>

#include "drill_into.h"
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

TEST(LockedHistory, AnswersWaitThenGoToTheJournalWhichTheNextRunAddsFirst) {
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
  const host::JournalTaking taken = host::TakePending(journal, [&](const auto& read) {
    runs = read;
    return true;
  });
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

// The journal's text: the run's line, then each answer's fields as numbers (the answer's time as
// text) and each comparison's plays, read back into the same records.
TEST(HistoryJournal, KeepsEveryFieldOfAnAnswerAsItsNumberAndReadsItBack) {
  ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  AnswerRecord answer;  // each field a value of its own, the largest its range allows where it can
  answer.Answer = 4'000'000'000u;
  answer.QuestionNumber = 32767;
  answer.QuestionNote = 127;
  answer.AnswerNote = 61;
  answer.ResponseMs = 1234;
  answer.NoteCount = 12;
  answer.LowOctave = 2;
  answer.OctaveCount = 8;
  answer.Patch = 126;
  answer.Replays = 65535;
  answer.ComparisonPlays = -1;
  AnswerRecord compared = answer;
  compared.ComparisonPlays = 7;
  const host::PendingRun run{
      5, "2024-03-05 12:00:00", "1.0",
      {{false, answer, "2024-03-05 12:00:01.250"}, {true, compared, ""}}};
  std::string why;
  ASSERT_TRUE(host::AppendPending(journal, run, why)) << why;
  EXPECT_EQ(dir.Read("history.db.pending"),
            "tonaril pending answers 1\n"
            "run\t5\t2024-03-05 12:00:00\t1.0\n"
            "answer\t4000000000\t32767\t2024-03-05 12:00:01.250\t127\t61\t0\t1234\t12\t2\t8"
            "\t126\t65535\t-1\n"
            "comparison\t4000000000\t7\n");

  std::vector<host::PendingRun> runs;
  const host::JournalTaking taken = host::TakePending(journal, [&](const auto& read) {
    runs = read;
    return true;
  });
  EXPECT_EQ(taken.DamagedLines, 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Session, 5);
  ASSERT_EQ(runs[0].Changes.size(), 2u);
  // What the journal keeps of a record: all but the PC clock's time, which goes as text.
  const auto kept = [](const AnswerRecord& r) {
    return std::tuple(r.Answer, r.QuestionNumber, r.QuestionNote, r.AnswerNote, r.Correct,
                      r.ResponseMs, r.NoteCount, r.LowOctave, r.OctaveCount, r.Patch, r.Replays,
                      r.ComparisonPlays);
  };
  EXPECT_FALSE(runs[0].Changes[0].Comparison);
  EXPECT_EQ(kept(runs[0].Changes[0].Row), kept(answer));
  EXPECT_EQ(runs[0].Changes[0].AnsweredAt, "2024-03-05 12:00:01.250");
  EXPECT_TRUE(runs[0].Changes[1].Comparison);
  EXPECT_EQ(runs[0].Changes[1].Row.Answer, answer.Answer);
  EXPECT_EQ(runs[0].Changes[1].Row.ComparisonPlays, 7);
}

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

// What is not one of the journal's lines is counted and left out; a journal of a later version is
// left alone.
TEST(HistoryJournal, DamagedLinesAreSkippedALaterVersionIsLeftAlone) {
  ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  const std::string good =
      "answer\t1\t1\t2024-03-05 12:00:01.000\t60\t60\t1\t500\t2\t3\t4\t0\t0\t0\n";
  dir.Write("history.db.pending",
            "tonaril pending answers 1\nrun\t0\t2024-03-05 12:00:00\t1.0\n" + good +
                "answer\t2\t2\t2024-03-05 12:00:02.000\t-1\t60\t1\t500\t2\t3\t4\t0\t0\t0\n"
                "answer\t3\t3\t2024-03-05 12:00:03.000\t60\t60\t1\t-5\t2\t3\t4\t0\t0\t0\n"
                "answer\t4\t4\tnot a date\t60\t60\t1\t500\t2\t3\t4\t0\t0\t0\n"
                "comparison\t1\t99\n"
                // a question number and replays past what the record's fields hold
                "answer\t6\t32768\t2024-03-05 12:00:06.000\t60\t60\t1\t500\t2\t3\t4\t0\t0\t0\n"
                "answer\t7\t7\t2024-03-05 12:00:07.000\t60\t60\t1\t500\t2\t3\t4\t0\t65536\t0\n"
                "something else\n"
                "answer\t5\t5\t2024-03-05 12:00:05.000\t60\t60\t1\t500");  // cut short
  std::vector<host::PendingRun> runs;
  const host::JournalTaking taken = host::TakePending(journal, [&](const auto& read) {
    runs = read;
    return true;
  });
  EXPECT_EQ(taken.Answers, 1);
  EXPECT_EQ(taken.DamagedLines, 8);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].Changes.size(), 1u);
  EXPECT_EQ(runs[0].Changes[0].Row.QuestionNote, 60);
  EXPECT_FALSE(fs::exists(journal));

  const std::string later = "tonaril pending answers 2\nwhatever comes later\n";
  dir.Write("history.db.pending", later);
  bool called = false;
  const host::JournalTaking left = host::TakePending(journal, [&](const auto&) {
    called = true;
    return true;
  });
  EXPECT_FALSE(called);
  EXPECT_EQ(left.Problem, "from a later Tonaril");
  EXPECT_EQ(dir.Read("history.db.pending"), later);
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

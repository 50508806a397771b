#include "host/records/history/history_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdint>
#include <thread>

#include "host/records/places/civil_date.h"
#include "host/records/places/own_file.h"
#include "host/records/history/history_checks.h"
#include "host/records/history/history_schema.h"
#include "host/records/places/user_folders.h"
#include "host/records/history/sqlite_library.h"

namespace host {
namespace {

bool Execute(sqlite3* db, const char* sql, int* code = nullptr) {
  const int result = Sqlite().Exec(db, sql, nullptr, nullptr, nullptr);
  if (code && result != SQLITE_OK) *code = Sqlite().ExtendedErrcode(db);
  return result == SQLITE_OK;
}

// An answer's insert after "INSERT ... INTO answers ", and its row bound to it.
constexpr const char* AnswerColumns =
    "(session, answer, question, answered_at, question_note, answer_note, correct, response_ms, "
    "note_count, low_octave, octave_count, patch, replays, comparison_plays, course_level, "
    "key_fifths, key_minor, reference_note) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

void BindAnswer(sqlite3_stmt* insert, int64_t session, const AnswerRecord& row,
                const std::string& answeredAt) {
  Sqlite().BindInt64(insert, 1, session);
  Sqlite().BindInt64(insert, 2, row.Answer);
  Sqlite().BindInt(insert, 3, row.QuestionNumber);
  Sqlite().BindText(insert, 4, answeredAt.c_str(), -1, SQLITE_TRANSIENT);
  Sqlite().BindInt(insert, 5, row.QuestionNote);
  Sqlite().BindInt(insert, 6, row.AnswerNote);
  Sqlite().BindInt(insert, 7, row.Correct ? 1 : 0);
  Sqlite().BindInt64(insert, 8, row.ResponseMs);
  Sqlite().BindInt(insert, 9, row.NoteCount);
  Sqlite().BindInt(insert, 10, row.LowOctave);
  Sqlite().BindInt(insert, 11, row.OctaveCount);
  Sqlite().BindInt(insert, 12, row.Patch);
  Sqlite().BindInt(insert, 13, row.Replays);
  if (row.ComparisonPlays < 0) {
    Sqlite().BindNull(insert, 14);
  } else {
    Sqlite().BindInt(insert, 14, row.ComparisonPlays);
  }
  if (row.CourseLevel > 0) {
    Sqlite().BindInt(insert, 15, row.CourseLevel);
  } else {
    Sqlite().BindNull(insert, 15);
  }
  if (row.KeyFifths != AnswerRecord::NoKey) {
    Sqlite().BindInt(insert, 16, row.KeyFifths);
    Sqlite().BindInt(insert, 17, row.KeyMinor ? 1 : 0);
  } else {
    Sqlite().BindNull(insert, 16);
    Sqlite().BindNull(insert, 17);
  }
  if (row.ReferenceNote >= 0) {
    Sqlite().BindInt(insert, 18, row.ReferenceNote);
  } else {
    Sqlite().BindNull(insert, 18);
  }
}

}  // namespace

HistoryDatabase::~HistoryDatabase() { Close(); }

void HistoryDatabase::Close() {
  // Statements and the connection exist only once SQLite is loaded.
  if (InsertAnswer) Sqlite().Finalize(InsertAnswer);
  if (UpdateComparison) Sqlite().Finalize(UpdateComparison);
  if (AddAnswer) Sqlite().Finalize(AddAnswer);
  if (AddComparison) Sqlite().Finalize(AddComparison);
  InsertAnswer = UpdateComparison = AddAnswer = AddComparison = nullptr;
  if (Db) Sqlite().CloseV2(Db);
  Db = nullptr;
}

bool HistoryDatabase::Fail(HistoryProblem problem, const std::string& detail, bool busy) {
  LastFault = {problem, detail, busy};
  Close();
  return false;
}

// A file the user may read but not write, or one in a directory where its journal cannot go, is
// read-only; anything else keeps SQLite's word for it.
bool HistoryDatabase::FailWriting(int code) {
  if ((code & 0xFF) == SQLITE_READONLY) return Fail(HistoryProblem::ReadOnly, "");
  if (NoRoom(code, Db ? Sqlite().SystemErrno(Db) : 0)) return Fail(HistoryProblem::DiskFull, "");
  return Fail(HistoryProblem::CannotOpen, Sqlite().Errstr(code), Busy(code));
}

// Runs that open the same new file at once may find it locked where SQLite does not wait for the
// busy timeout (while the other one turns it to WAL, say), and a program may hold it for longer.
bool HistoryDatabase::Open(const std::string& path, const std::string& startedAt,
                           const std::string& version, const std::function<bool()>& keepTrying) {
  for (;;) {
    if (OpenOnce(path, startedAt, version)) return true;
    if (LastFault.Problem == HistoryProblem::ReadOnly) {
      LastFault.Problem = ReadOnlyCause(path);
    } else if (LastFault.Problem == HistoryProblem::CannotOpen && !LastFault.Busy &&
               PlantedAt(path).empty() &&
               ReadOnlyCause(path) == HistoryProblem::FolderNotWritable) {
      LastFault = {HistoryProblem::FolderNotWritable, ""};
    }
    if (!LastFault.Busy) return false;
    LastFault.Problem = HistoryProblem::Locked;
    LastFault.Detail.clear();
    if (!keepTrying()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(OpenRetryMs));
  }
}

bool HistoryDatabase::OpenOnce(const std::string& path, const std::string& startedAt,
                               const std::string& version) {
  if (std::string why; !LoadSqlite(why)) return Fail(HistoryProblem::NoSqlite, why);
  // Only a regular file at the file's own name: a link or a FIFO put there is not opened.
  if (const std::string planted = PlantedAt(path); !planted.empty())
    return Fail(HistoryProblem::CannotOpen, planted);
  if (const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              0600);
      made >= 0) {
    ::fchmod(made, 0600);
    ::close(made);
  }
  // SQLite refuses a link anywhere on the way: the folders' links are resolved for it.
  const int code =
      Sqlite().OpenV2(InResolvedFolder(path).c_str(), &Db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                          SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW,
                      nullptr);
  if (code != SQLITE_OK) {
    return Fail(HistoryProblem::CannotOpen, Db ? Sqlite().Errmsg(Db) : Sqlite().Errstr(code));
  }
  Sqlite().BusyTimeout(Db, WriterBusyMs);
  int64_t fileVersion = 0;
  if (!CheckHistory(Db, LastFault, fileVersion)) {
    if (LastFault.Problem == HistoryProblem::ReadOnly) LastFault.Detail.clear();
    Close();
    return false;
  }
  // Only now, with the file known to be a history or new, may anything be written to it.
  if (Sqlite().DbReadonly(Db, "main") == 1) return Fail(HistoryProblem::ReadOnly, "");
  int failure = SQLITE_OK;
  if (!Execute(Db, "PRAGMA journal_mode = WAL", &failure) ||
      !Execute(Db, "PRAGMA synchronous = NORMAL", &failure)) {
    return FailWriting(failure);
  }
  if (!PrepareSchema(failure)) return false;
  if (Before) Before(*this);
  if (Resumed > 0) {
    SessionId = Resumed;
  } else {
    sqlite3_stmt* session = nullptr;
    Sqlite().PrepareV2(Db, "INSERT INTO sessions (started, version) VALUES (?, ?)", -1, &session,
                       nullptr);
    Sqlite().BindText(session, 1, startedAt.c_str(), -1, SQLITE_TRANSIENT);
    Sqlite().BindText(session, 2, version.c_str(), -1, SQLITE_TRANSIENT);
    const int stepped = Sqlite().Step(session);
    Sqlite().Finalize(session);
    if (stepped != SQLITE_DONE) return FailWriting(stepped);
    SessionId = Sqlite().LastInsertRowid(Db);
  }
  if (Sqlite().PrepareV2(Db, (std::string("INSERT INTO answers ") + AnswerColumns).c_str(), -1,
                         &InsertAnswer, nullptr) != SQLITE_OK ||
      Sqlite().PrepareV2(Db,
                         "UPDATE answers SET comparison_plays = ? WHERE session = ? AND answer = ?",
                         -1, &UpdateComparison, nullptr) != SQLITE_OK) {
    return Fail(HistoryProblem::CannotOpen, Sqlite().Errmsg(Db));
  }
  LastFault = {};
  return true;
}

// Two runs may meet a new file at once, or take a step at once: each step goes in under the write
// lock, after a second look at the version. A newer version found then (another Tonaril took its
// steps since the check) leaves the file as it is.
bool HistoryDatabase::PrepareSchema(int& failure) {
  int64_t version = 0;
  if (host::PrepareSchema(Db, SchemaSteps, failure, version)) return true;
  if (failure == SQLITE_OK) {
    return Fail(HistoryProblem::Newer, "schema version " + std::to_string(version));
  }
  return FailWriting(failure);
}

WriteResult HistoryDatabase::Step(sqlite3_stmt* statement) {
  const int code = Sqlite().Step(statement);
  Sqlite().Reset(statement);
  if (code == SQLITE_DONE) return WriteResult::Written;
  return Failed(code);
}

WriteResult HistoryDatabase::Failed(int code) {
  if (Busy(code)) return WriteResult::Busy;
  if (NoRoom(code, Sqlite().SystemErrno(Db))) {
    LastFault = {HistoryProblem::DiskFull, ""};
  } else {
    LastFault = {Damage(code) ? HistoryProblem::Damaged : HistoryProblem::WriteFailed,
                 Sqlite().Errmsg(Db)};
  }
  return WriteResult::Failed;
}

// The session a journal's run goes into: its own when the history has it (by its id, or by its
// start and its first answer, for a run that had none and was added before), else a new one.
int64_t HistoryDatabase::SessionOf(const PendingRun& run, int& code) {
  sqlite3_stmt* s = nullptr;
  int64_t found = 0;
  const PendingChange* first = nullptr;
  for (const PendingChange& change : run.Changes)
    if (!change.Comparison && !first) first = &change;
  if (run.Session > 0) {
    Sqlite().PrepareV2(Db, "SELECT id FROM sessions WHERE id = ? AND started = ? AND version = ?",
                       -1, &s, nullptr);
    Sqlite().BindInt64(s, 1, run.Session);
  } else if (first) {
    Sqlite().PrepareV2(Db,
                       "SELECT s.id FROM sessions s JOIN answers a ON a.session = s.id WHERE "
                       "s.started = ?2 AND s.version = ?3 AND a.answer = ?4 AND a.answered_at = ?5",
                       -1, &s, nullptr);
    Sqlite().BindInt64(s, 4, first->Row.Answer);
    Sqlite().BindText(s, 5, first->AnsweredAt.c_str(), -1, SQLITE_TRANSIENT);
  }
  if (s) {
    Sqlite().BindText(s, 2, run.StartedAt.c_str(), -1, SQLITE_TRANSIENT);
    Sqlite().BindText(s, 3, run.Version.c_str(), -1, SQLITE_TRANSIENT);
    code = Sqlite().Step(s);
    if (code == SQLITE_ROW) found = Sqlite().ColumnInt64(s, 0);
    Sqlite().Finalize(s);
    if (code != SQLITE_ROW && code != SQLITE_DONE) return 0;
    if (found > 0) return found;
  }
  Sqlite().PrepareV2(Db, "INSERT INTO sessions (started, version) VALUES (?, ?)", -1, &s, nullptr);
  Sqlite().BindText(s, 1, run.StartedAt.c_str(), -1, SQLITE_TRANSIENT);
  Sqlite().BindText(s, 2, run.Version.c_str(), -1, SQLITE_TRANSIENT);
  code = Sqlite().Step(s);
  Sqlite().Finalize(s);
  return code == SQLITE_DONE ? Sqlite().LastInsertRowid(Db) : 0;
}

WriteResult HistoryDatabase::BeginRuns() {
  if (!Db) return WriteResult::Failed;
  if (Sqlite().Exec(Db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return Failed(Sqlite().ExtendedErrcode(Db));
  // An answer's id comes back only when it was not there yet.
  const std::string insert =
      std::string("INSERT OR IGNORE INTO answers ") + AnswerColumns + " RETURNING id";
  if (Sqlite().PrepareV2(Db, insert.c_str(), -1, &AddAnswer, nullptr) != SQLITE_OK ||
      Sqlite().PrepareV2(Db,
                         "UPDATE answers SET comparison_plays = ? WHERE session = ? AND answer = ?",
                         -1, &AddComparison, nullptr) != SQLITE_OK) {
    const int failure = Sqlite().ExtendedErrcode(Db);
    EndRuns(false);
    return Failed(failure);
  }
  return WriteResult::Written;
}

WriteResult HistoryDatabase::AddRun(const PendingRun& run, int64_t into, int64_t& session,
                                    int& added) {
  added = 0;
  if (!AddAnswer) return WriteResult::Failed;
  int code = SQLITE_DONE;
  session = into > 0 ? into : SessionOf(run, code);
  if (session == 0) return Failed(Sqlite().ExtendedErrcode(Db));
  for (const PendingChange& change : run.Changes) {
    const AnswerRecord& row = change.Row;
    if (change.Comparison) {
      Sqlite().BindInt(AddComparison, 1, row.ComparisonPlays);
      Sqlite().BindInt64(AddComparison, 2, session);
      Sqlite().BindInt64(AddComparison, 3, row.Answer);
      code = Sqlite().Step(AddComparison);
      Sqlite().Reset(AddComparison);
    } else {
      BindAnswer(AddAnswer, session, row, change.AnsweredAt);
      code = Sqlite().Step(AddAnswer);
      if (code == SQLITE_ROW) {
        ++added;
        code = Sqlite().Step(AddAnswer);
      }
      Sqlite().Reset(AddAnswer);
    }
    if (code != SQLITE_DONE) return Failed(Sqlite().ExtendedErrcode(Db));
  }
  return WriteResult::Written;
}

WriteResult HistoryDatabase::EndRuns(bool commit) {
  if (AddAnswer) Sqlite().Finalize(AddAnswer);
  if (AddComparison) Sqlite().Finalize(AddComparison);
  AddAnswer = AddComparison = nullptr;
  if (!Db) return WriteResult::Failed;
  if (commit && Sqlite().Exec(Db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
    return WriteResult::Written;
  const int failure = Sqlite().ExtendedErrcode(Db);
  Sqlite().Exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
  return commit ? Failed(failure) : WriteResult::Written;
}

WriteResult HistoryDatabase::AddRuns(const std::vector<PendingRun>& runs) {
  WriteResult result = BeginRuns();
  for (const PendingRun& run : runs) {
    if (result != WriteResult::Written) break;
    int64_t session = 0;
    int added = 0;
    result = AddRun(run, 0, session, added);
  }
  if (result != WriteResult::Written) {
    if (AddAnswer) EndRuns(false);
    return result;
  }
  return EndRuns(true);
}

WriteResult HistoryDatabase::Insert(const AnswerRecord& row, const std::string& answeredAt) {
  if (!InsertAnswer) return WriteResult::Failed;
  BindAnswer(InsertAnswer, SessionId, row, answeredAt);
  return Step(InsertAnswer);
}

WriteResult HistoryDatabase::SetComparison(uint32_t answer, int plays) {
  if (!UpdateComparison) return WriteResult::Failed;
  Sqlite().BindInt(UpdateComparison, 1, plays);
  Sqlite().BindInt64(UpdateComparison, 2, SessionId);
  Sqlite().BindInt64(UpdateComparison, 3, answer);
  return Step(UpdateComparison);
}

}  // namespace host

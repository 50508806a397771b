#pragma once
// The history file: an SQLite database the user may query with sqlite3. Its schema (the version in
// the file's user_version, brought up to date at open by history_schema's steps):
//
//   sessions(id, started, version)            one row per run of Tonaril
//   answers(id, session, answer, question, answered_at, question_note, answer_note, correct,
//           response_ms, note_count, low_octave, octave_count, patch, replays, comparison_plays)
//
// A new file is created 0600 whatever the umask (SQLite gives its journal files the same mode).
// Opening for writing checks the file before anything is written to it: a file that is not an
// SQLite database, fails its quick check, belongs to something else or has a later schema is left
// exactly as it is. WAL mode and a busy timeout let two runs write at once; every answer is a
// transaction of its own, so a killed run loses nothing it has written.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/records/history/history_journal.h"
#include "host/records/history/history_schema.h"
#include "shared/answer_record.h"

struct sqlite3;
struct sqlite3_stmt;

namespace host {

enum class HistoryProblem : uint8_t {
  None,
  CannotOpen,  // no such directory, no permission, ...
  ReadOnly,
  Damaged,            // not an SQLite database, or it fails its check
  NotHistory,         // an SQLite database of something else
  Newer,              // a schema version this Tonaril does not know
  WriteFailed,        // a write failed after the file was opened
  DiskFull,           // no room left for it (or for its journal)
  FolderNotWritable,  // the file's folder, where its journal files go, may not be written
  Locked,             // another program held it locked until Tonaril gave up waiting
  NoSqlite,           // SQLite itself is missing, too old or lacks a function (Detail says which)
};

// What a failed open or write found; Detail is for the user (SQLite's message).
struct HistoryFault {
  HistoryProblem Problem = HistoryProblem::None;
  std::string Detail;
  bool Busy = false;  // another run held the file where SQLite does not wait: worth another try
};

// How a write ended: written, worth trying again (another run holds the file), or failed.
enum class WriteResult : uint8_t { Written, Busy, Failed };

class HistoryDatabase {
 public:
  static constexpr int SchemaVersion = host::SchemaVersion;
  static constexpr int BusyTimeoutMs = 2000;
  static constexpr int OpenRetryMs = 25;
  // The writer's own wait for a lock, short so that it sees the end of the run soon; it tries again
  // for as long as it may.
  static constexpr int WriterBusyMs = 250;

  HistoryDatabase() = default;
  ~HistoryDatabase();
  HistoryDatabase(const HistoryDatabase&) = delete;
  HistoryDatabase& operator=(const HistoryDatabase&) = delete;

  // Opens the file (creating it when it does not exist), puts the schema in a new file and starts a
  // session. False, with Fault() set, when the history cannot be kept there. While another run or
  // program holds the file, it tries again every OpenRetryMs as long as keepTrying says so.
  bool Open(const std::string& path, const std::string& startedAt, const std::string& version,
            const std::function<bool()>& keepTrying);
  const HistoryFault& Fault() const { return LastFault; }
  // Called once the file is known to be a history, before the run's session goes in (for what an
  // earlier run left to add first). Set before Open.
  void BeforeSession(std::function<void(HistoryDatabase&)> hook) { Before = std::move(hook); }
  // From the hook: the run's session is this one, already in the file (made for the run's own
  // answers that the journal held), not a new one.
  void ResumeSession(int64_t session) { Resumed = session; }
  int64_t Session() const { return SessionId; }

  WriteResult Insert(const AnswerRecord& row, const std::string& answeredAt);
  WriteResult SetComparison(uint32_t answer, int plays);
  // Runs kept in the journal, in one transaction: BeginRuns, AddRun for each run or piece of one,
  // EndRuns. An answer already there (the same run's, by its session and number) is not added
  // twice, so the same runs may be added again. AddRun adds to session into, or with 0 to the
  // run's own (by its id, or by its start and first answer for a run that had none and was added
  // before), else a new one; it gives the session and how many answers were new.
  WriteResult BeginRuns();
  WriteResult AddRun(const PendingRun& run, int64_t into, int64_t& session, int& added);
  WriteResult EndRuns(bool commit);
  // The three in one.
  WriteResult AddRuns(const std::vector<PendingRun>& runs);
  void Close();

 private:
  bool OpenOnce(const std::string& path, const std::string& startedAt, const std::string& version);
  bool Fail(HistoryProblem problem, const std::string& detail, bool busy = false);
  bool Check();
  // The schema's steps still to take; false, with Fault() set, when they could not be taken.
  bool PrepareSchema(int& failure);
  bool FailWriting(int code);
  WriteResult Step(sqlite3_stmt* statement);
  WriteResult Failed(int code);
  int64_t SessionOf(const PendingRun& run, int& code);

  sqlite3* Db = nullptr;
  sqlite3_stmt* InsertAnswer = nullptr;
  sqlite3_stmt* UpdateComparison = nullptr;
  sqlite3_stmt* AddAnswer = nullptr;  // while runs are added
  sqlite3_stmt* AddComparison = nullptr;
  int64_t SessionId = 0;
  int64_t Resumed = 0;
  HistoryFault LastFault;
  std::function<void(HistoryDatabase&)> Before;
};

}  // namespace host

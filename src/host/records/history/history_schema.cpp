/*
 * Moves an open database up to the last schema version, one committed transaction at a time.
 * PrepareSchema loops over TakeOneStep, which reads the version afresh on each pass, applies what
 * follows it and reports through Move whether to go on. The file's own user_version is the only
 * record of progress between passes, so a run that is cut short resumes from the last commit.
 */
#include "host/records/history/history_schema.h"

#include <string>

#include "host/records/history/history_checks.h"
#include "host/records/history/sqlite_library.h"

namespace host {
namespace {

// Version 1, as every history begins.
constexpr const char* BaseSchema = R"(
CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,   -- one row per run of Tonaril
  started TEXT NOT NULL,    -- local time, YYYY-MM-DD HH:MM:SS
  version TEXT NOT NULL     -- the Tonaril that ran it
);
CREATE TABLE answers (
  id INTEGER PRIMARY KEY,
  session INTEGER NOT NULL REFERENCES sessions(id),
  answer INTEGER NOT NULL,          -- 1 for the session's first answer
  question INTEGER NOT NULL,        -- the "Note Number" on the screen
  answered_at TEXT NOT NULL,        -- local time, YYYY-MM-DD HH:MM:SS.mmm
  question_note INTEGER NOT NULL,   -- MIDI note numbers, 60 = middle C; pitch class = note % 12
  answer_note INTEGER NOT NULL,
  correct INTEGER NOT NULL,         -- 1 when the pitch classes match
  response_ms INTEGER NOT NULL,     -- from the end of the question note to the answer
  note_count INTEGER NOT NULL,      -- notes in the practice set, 2..12
  low_octave INTEGER NOT NULL,
  octave_count INTEGER NOT NULL,
  patch INTEGER NOT NULL,
  replays INTEGER NOT NULL,         -- plays of the note beyond the first
  comparison_plays INTEGER,         -- after a wrong answer 1..7 (fewer: Esc); 0 when right;
                                    -- NULL when the run ended during the comparison
  UNIQUE (session, answer)
);
CREATE INDEX answers_by_time ON answers (answered_at);
)";

// The extended code is taken at once, since a later call on the connection, such as the ROLLBACK,
// would replace it. On success failure is left untouched.
bool Execute(sqlite3* db, const char* sql, int& failure) {
  if (Sqlite().Exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  failure = Sqlite().ExtendedErrcode(db);
  return false;
}

enum class Move { Taken, AtEnd, Stopped };

// One transaction: the file's version read under the write lock, then the base schema or the one
// step that follows it, and the version after it.
Move TakeOneStep(sqlite3* db, std::span<const SchemaStep> steps, int& failure, int64_t& version) {
  // IMMEDIATE takes the write lock before the version is read, so no other connection can move the
  // file on between that read and the step.
  if (!Execute(db, "BEGIN IMMEDIATE", failure)) return Move::Stopped;
  const int64_t last = BaseSchemaVersion + static_cast<int64_t>(steps.size());
  int64_t objects = 0;
  int code = SQLITE_OK;
  bool ok = QueryInteger(db, "PRAGMA user_version", version, code) &&
            QueryInteger(db, "SELECT count(*) FROM sqlite_schema", objects, code);
  if (!ok) failure = code;
  Move move = Move::Taken;
  if (ok && version >= last) {
    move = Move::AtEnd;
  } else if (ok && version <= 0) {
    // Version 0 is a new file, empty; anything else there is no history of Tonaril's.
    if (objects != 0 || version < 0) failure = SQLITE_CONSTRAINT;
    // Relies on failure being SQLITE_OK on entry, as PrepareSchema sets it: a code set just above
    // keeps the tables from being created.
    ok = failure == SQLITE_OK && Execute(db, BaseSchema, failure);
  } else if (ok) {
    // The index stays in range because version is at least 1 and below last here: version 1 takes
    // steps[0], and with three steps version 3 takes steps[2].
    ok = Execute(db, steps[static_cast<size_t>(version - BaseSchemaVersion)].Sql, failure);
  }
  if (ok && move == Move::Taken) {
    // The version is set inside the same transaction, so it commits or rolls back together with
    // the tables and columns it describes.
    const int64_t next = version == 0 ? BaseSchemaVersion : version + 1;
    ok = Execute(db, ("PRAGMA user_version = " + std::to_string(next)).c_str(), failure);
  }
  // At the end nothing was written, and the rollback only gives up the write lock.
  if (!ok || move == Move::AtEnd) {
    Sqlite().Exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok ? Move::AtEnd : Move::Stopped;
  }
  if (Execute(db, "COMMIT", failure)) return Move::Taken;
  // A COMMIT that failed busy leaves the transaction open; after any other failure there is none.
  Sqlite().Exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return Move::Stopped;
}

}  // namespace

bool PrepareSchema(sqlite3* db, std::span<const SchemaStep> steps, int& failure, int64_t& version) {
  failure = SQLITE_OK;
  const int64_t last = BaseSchemaVersion + static_cast<int64_t>(steps.size());
  for (;;) {
    switch (TakeOneStep(db, steps, failure, version)) {
      case Move::Taken:
        // Goes round the for loop again: with three steps a new file passes 0, 1, 2, 3, 4 in four
        // transactions, and a fifth call finds the end.
        continue;
      case Move::AtEnd:
        return version == last;
      case Move::Stopped:
        return false;
    }
  }
}

}  // namespace host

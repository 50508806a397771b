#pragma once
// The history as --stats reads it: every answer of the file, each value checked; and the opening
// and the check of a row that the drill's bounded readings (history_recent) share.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/records/history/history_database.h"
#include "host/records/history/sqlite_library.h"
#include "host/records/keys/musical_key.h"

namespace host {

// The answers --stats reads.
struct StoredAnswer {
  std::string AnsweredAt;  // "YYYY-MM-DD HH:MM:SS.mmm"
  int QuestionNote = 0;
  int AnswerNote = 0;
  bool Correct = false;
  uint32_t ResponseMs = 0;
  int64_t Session = 0;
  int NoteCount = 0;  // the practice set's size
  int LowOctave = 0;
  int OctaveCount = 0;
  std::optional<MusicalKey> Key = std::nullopt;  // the key it was asked in; none outside one
};

struct HistoryReading {
  bool Missing = false;               // no file there
  HistoryFault Fault;                 // Problem None when read
  std::vector<StoredAnswer> Answers;  // in the order they were given
  int DamagedRows = 0;                // rows with a value out of its range, left out of Answers
};

// Reads the answers from the file without changing it. since: "YYYY-MM-DD" or "" for all;
// noteCount: 2..12, or 0 for every practice set. Only a regular file is opened (a FIFO would hold
// the reading up for ever). A row is taken only when every value is of its type and in its range
// (notes 0..127, times from 0, a practice set of 2..12 notes, octaves that fit the keyboard, a
// date, a key of a tonic Tonaril spells in either mode or none); the others are counted, never
// used.
HistoryReading ReadHistory(const std::string& path, const std::string& since, int noteCount);
// The same reading, each answer handed to take in order and none kept (Answers stays empty), for
// --stats: what it holds does not grow with the file. After a failure part way, take has had the
// answers before it.
HistoryReading ReadHistory(const std::string& path, const std::string& since, int noteCount,
                           const std::function<void(const StoredAnswer&)>& take);

// The columns TakeAnswer takes, in its order, from a file of this version: "SELECT " +
// ReadColumnsOf(version) + " FROM answers ..." (a file before the key's columns gives NULL there).
std::string ReadColumnsOf(int64_t version);
// The row under the query's cursor into answer, when every value is one a Tonaril could have
// written (as ReadHistory takes them); false, answer left partly written, when not.
bool TakeAnswer(sqlite3_stmt* query, StoredAnswer& answer);

// Opens a regular file read only and checks that it is a history this Tonaril knows: the whole
// file with wholeCheck, else its version and tables (for a reading of a few rows, which checks
// what it reads). Null, with reading.Missing or reading.Fault set, when it cannot be read; a new,
// empty file opens with version 0.
sqlite3* OpenForReading(const std::string& path, bool wholeCheck, int busyMs,
                        HistoryReading& reading, int64_t& version);
// After a history was read whole: the -wal and -shm files beside it taken away, as SQLite's last
// connection to close it does, unless another connection (a drill's) has it open. Writes no row.
void TidyAfterReading(const std::string& path);

}  // namespace host

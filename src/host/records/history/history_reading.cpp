#include "host/records/history/history_reading.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/records/places/civil_date.h"
#include "host/records/history/history_checks.h"
#include "host/records/history/sqlite_library.h"

namespace host {

namespace {

enum ReadColumn { AtColumn, AskedColumn, PlayedColumn, CorrectColumn, MsColumn, SessionColumn,
                  SetColumn, LowOctaveColumn, OctavesColumn, KeyColumn, MinorColumn };

// The version that added the key's columns.
constexpr int64_t KeyVersion = 4;

constexpr int MidiNotes = 128;

}  // namespace

std::string ReadColumnsOf(int64_t version) {
  return std::string(
             "answered_at, question_note, answer_note, correct, response_ms, session, note_count, "
             "low_octave, octave_count, ") +
         (version >= KeyVersion ? "key_fifths, key_minor" : "NULL, NULL");
}

bool TakeAnswer(sqlite3_stmt* query, StoredAnswer& answer) {
  const SqliteLibrary& sqlite = Sqlite();
  int64_t value[OctavesColumn + 1];
  for (int column = AskedColumn; column <= OctavesColumn; ++column) {
    if (sqlite.ColumnType(query, column) != SQLITE_INTEGER) return false;
    value[column] = sqlite.ColumnInt64(query, column);
  }
  const auto within = [](int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; };
  const int64_t lowOctave = value[LowOctaveColumn];
  const int64_t octaves = value[OctavesColumn];
  if (!within(value[AskedColumn], 0, MidiNotes - 1) ||
      !within(value[PlayedColumn], 0, MidiNotes - 1) || !within(value[CorrectColumn], 0, 1) ||
      !within(value[MsColumn], 0, UINT32_MAX) || !within(value[SetColumn], 2, 12) ||
      !within(lowOctave, 0, MidiNotes / 12) || !within(octaves, 1, MidiNotes / 12) ||
      12 * (lowOctave + octaves) > MidiNotes) {
    return false;
  }
  if (sqlite.ColumnType(query, AtColumn) != SQLITE_TEXT) return false;
  const unsigned char* at = sqlite.ColumnText(query, AtColumn);
  if (!at) return false;
  answer.AnsweredAt = reinterpret_cast<const char*>(at);  // into the room it has
  if (CivilDate date; !ParseTimestamp(answer.AnsweredAt, date)) return false;
  answer.QuestionNote = static_cast<int>(value[AskedColumn]);
  answer.AnswerNote = static_cast<int>(value[PlayedColumn]);
  answer.Correct = value[CorrectColumn] != 0;
  answer.ResponseMs = static_cast<uint32_t>(value[MsColumn]);
  answer.Session = value[SessionColumn];
  answer.NoteCount = static_cast<int>(value[SetColumn]);
  answer.LowOctave = static_cast<int>(lowOctave);
  answer.OctaveCount = static_cast<int>(octaves);
  // No key, or a tonic Tonaril spells (Gb to A#) with its mode.
  answer.Key.reset();
  const int keyType = sqlite.ColumnType(query, KeyColumn);
  const int minorType = sqlite.ColumnType(query, MinorColumn);
  if (keyType == SQLITE_NULL && minorType == SQLITE_NULL) return true;
  if (keyType != SQLITE_INTEGER || minorType != SQLITE_INTEGER) return false;
  const int64_t fifths = sqlite.ColumnInt64(query, KeyColumn);
  const int64_t minor = sqlite.ColumnInt64(query, MinorColumn);
  if (!within(fifths, -7, 10) || !within(minor, 0, 1)) return false;
  answer.Key = MusicalKey{static_cast<int>(fifths), minor ? KeyMode::Minor : KeyMode::Major};
  return true;
}

sqlite3* OpenForReading(const std::string& path, bool wholeCheck, int busyMs,
                        HistoryReading& reading, int64_t& version) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Only a name that is not there is a missing history; a folder that may not be searched is not.
    if (errno == ENOENT) {
      reading.Missing = true;
    } else {
      reading.Fault = {HistoryProblem::CannotOpen, std::strerror(errno)};
    }
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    reading.Fault = {HistoryProblem::CannotOpen, "not a regular file"};
    return nullptr;
  }
  if (std::string why; !LoadSqlite(why)) {
    reading.Fault = {HistoryProblem::NoSqlite, why};
    return nullptr;
  }
  sqlite3* db = nullptr;
  // One thread's connection: no mutex around each of SQLite's calls.
  const int code =
      Sqlite().OpenV2(path.c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
  if (code != SQLITE_OK) {
    reading.Fault = {HistoryProblem::CannotOpen, db ? Sqlite().Errmsg(db) : Sqlite().Errstr(code)};
    Sqlite().CloseV2(db);
    return nullptr;
  }
  Sqlite().BusyTimeout(db, busyMs);
  if (!CheckHistory(db, reading.Fault, version, wholeCheck)) {
    if (reading.Fault.Problem == HistoryProblem::Locked) reading.Fault.Detail.clear();
    Sqlite().CloseV2(db);
    return nullptr;
  }
  return db;
}

HistoryReading ReadHistory(const std::string& path, const std::string& since, int noteCount) {
  std::vector<StoredAnswer> answers;
  HistoryReading reading = ReadHistory(path, since, noteCount,
                                       [&answers](const StoredAnswer& a) { answers.push_back(a); });
  if (reading.Fault.Problem == HistoryProblem::None) reading.Answers = std::move(answers);
  return reading;
}

HistoryReading ReadHistory(const std::string& path, const std::string& since, int noteCount,
                           const std::function<void(const StoredAnswer&)>& take) {
  HistoryReading reading;
  int64_t version = 0;
  // Each row is checked as it is read: SQLite's check of the whole file would read it twice.
  sqlite3* db = OpenForReading(path, false, HistoryDatabase::BusyTimeoutMs, reading, version);
  if (!db) return reading;
  auto fail = [&](HistoryProblem problem, std::string detail) {
    reading.Fault = {problem, std::move(detail)};
    Sqlite().CloseV2(db);
    return reading;
  };
  if (version == 0) return fail(HistoryProblem::None, "");  // an empty file: no answers yet
  sqlite3_stmt* query = nullptr;
  int code = Sqlite().PrepareV2(db,
                                ("SELECT " + ReadColumnsOf(version) +
                                 " FROM answers WHERE (?1 = '' OR answered_at >= ?1) "
                                 "AND (?2 = 0 OR note_count = ?2) ORDER BY id")
                                    .c_str(),
                                -1, &query, nullptr);
  if (code != SQLITE_OK) return fail(HistoryProblem::CannotOpen, Sqlite().Errmsg(db));
  Sqlite().BindText(query, 1, since.c_str(), -1, SQLITE_TRANSIENT);
  Sqlite().BindInt(query, 2, noteCount);
  StoredAnswer answer;  // one for every row: its time's text keeps its room
  while ((code = Sqlite().Step(query)) == SQLITE_ROW) {
    if (TakeAnswer(query, answer)) {
      take(answer);
    } else {
      ++reading.DamagedRows;
    }
  }
  Sqlite().Finalize(query);
  if (code != SQLITE_DONE) {
    return fail(Damage(code) ? HistoryProblem::Damaged : HistoryProblem::CannotOpen,
                Sqlite().Errmsg(db));
  }
  Sqlite().CloseV2(db);
  TidyAfterReading(path);
  return reading;
}

// A reading connection cannot take away the -wal and -shm files a WAL history needs while it is
// open, and leaves them beside the file. A connection that may write can: SQLite's last one to
// close a WAL file checkpoints it and removes both, and does nothing of the kind while another (a
// drill's) has it open. So a history read whole, and known for one, is closed once more by such a
// connection, which writes nothing of its own (query_only).
void TidyAfterReading(const std::string& path) {
  struct stat info {};
  if (::stat((path + "-wal").c_str(), &info) != 0) return;
  sqlite3* db = nullptr;
  if (Sqlite().OpenV2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
          SQLITE_OK &&
      !Sqlite().DbReadonly(db, "main")) {
    Sqlite().BusyTimeout(db, 0);
    Sqlite().Exec(db, "PRAGMA query_only = 1; SELECT count(*) FROM sqlite_schema", nullptr, nullptr,
                  nullptr);
  }
  Sqlite().CloseV2(db);
}

}  // namespace host

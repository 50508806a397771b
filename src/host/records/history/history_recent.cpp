#include "host/records/history/history_recent.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "host/records/history/history_checks.h"
#include "host/records/history/history_reading.h"
#include "host/records/history/session_summary.h"
#include "host/records/history/sqlite_library.h"

namespace host {
namespace {

// The versions whose indexes the bounded queries stand on: by pitch class and set; and those
// that keep keyed answers apart.
constexpr int64_t IndexedVersion = 2;
constexpr int64_t KeyedVersion = 4;

// One read transaction on the file, from the first read to the end of the reading: what it reads
// is one moment's file, the run's own session asked after that moment.
class Snapshot {
 public:
  Snapshot(const std::string& path, const std::function<int64_t()>& ownSession) {
    HistoryReading reading;
    int64_t version = 0;
    Db = OpenForReading(path, false, RecentHistory::BusyMs, reading, version);
    int code = SQLITE_OK;
    if (!Db || Sqlite().Exec(Db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
        !QueryInteger(Db, "PRAGMA user_version", Version, code) || Version == 0) {
      Version = 0;
      return;
    }
    Own = ownSession ? ownSession() : 0;
  }
  ~Snapshot() {
    if (!Db) return;
    for (sqlite3_stmt* statement : Statements)
      if (statement) Sqlite().Finalize(statement);
    Sqlite().Exec(Db, "COMMIT", nullptr, nullptr, nullptr);
    Sqlite().CloseV2(Db);
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  bool Readable() const { return Version > 0; }
  // A statement on the snapshot, finalized with it; null when it cannot be prepared.
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    Sqlite().PrepareV2(Db, sql.c_str(), -1, &statement, nullptr);
    Statements.push_back(statement);
    return statement;
  }

  sqlite3* Db = nullptr;
  int64_t Version = 0;
  int64_t Own = 0;

 private:
  std::vector<sqlite3_stmt*> Statements;
};

// Each pitch class's answers, newest first, at most FocusWindow.
using Recent = std::array<std::vector<bool>, 12>;

// Steps query, taking each answer that is not the run's own, and in a key or not as keyed says,
// into its pitch class's newest (its degree's, in a key) while that is wanted and has room, until
// those wanted are full or the rows end. False when the reading failed.
bool TakeNewest(sqlite3_stmt* query, int64_t own, bool keyed, std::array<bool, 12> wanted,
                Recent& recent) {
  int open = 0;
  for (const bool want : wanted) open += want;
  int code = SQLITE_DONE;
  StoredAnswer answer;
  while (open > 0 && (code = Sqlite().Step(query)) == SQLITE_ROW) {
    if (!TakeAnswer(query, answer) || answer.Session == own) continue;
    if (answer.Key.has_value() != keyed) continue;
    const int pitchClass =
        keyed ? DegreeOf(*answer.Key, answer.QuestionNote % 12) : answer.QuestionNote % 12;
    if (!wanted[pitchClass]) continue;
    recent[pitchClass].push_back(answer.Correct);
    if (recent[pitchClass].size() == FocusWindow) {
      wanted[pitchClass] = false;
      --open;
    }
  }
  return open == 0 || code == SQLITE_DONE;
}

}  // namespace

RecentHistory::RecentHistory(std::string path, std::function<int64_t()> ownSession)
    : Path(std::move(path)), OwnSession(std::move(ownSession)) {}

FocusTally RecentHistory::LastAnswers(std::optional<KeyMode> keyed) const {
  FocusTally tally;
  Snapshot file(Path, OwnSession);
  if (!file.Readable()) return tally;
  // A file before the key's columns has no keyed answers.
  if (keyed && file.Version < KeyedVersion) return tally;
  const std::string columns = "SELECT " + ReadColumnsOf(file.Version) + " FROM answers ";
  Recent recent;
  bool read = true;
  if (file.Version >= IndexedVersion) {
    // A pitch class (or a degree) at a time, down its index: in version 4 the plain answers' own,
    // or the keyed answers'.
    std::string where = "WHERE question_note % 12 = ?1 ";
    if (keyed)
      where = "WHERE (question_note - 7 * key_fifths + 120) % 12 = ?1 AND key_fifths IS NOT NULL ";
    else if (file.Version >= KeyedVersion)
      where += "AND key_fifths IS NULL ";
    sqlite3_stmt* query = file.Prepare(columns + where + "AND session <> ?2 ORDER BY id DESC");
    read = query != nullptr;
    for (int pitchClass = 0; read && pitchClass < 12; ++pitchClass) {
      Sqlite().Reset(query);
      Sqlite().BindInt(query, 1, pitchClass);
      Sqlite().BindInt64(query, 2, file.Own);
      std::array<bool, 12> wanted{};
      wanted[pitchClass] = true;
      read = TakeNewest(query, file.Own, keyed.has_value(), wanted, recent);
    }
  } else {
    sqlite3_stmt* query = file.Prepare(columns + "ORDER BY id DESC");
    std::array<bool, 12> every;
    every.fill(true);
    read = query && TakeNewest(query, file.Own, false, every, recent);
  }
  if (!read) return tally;
  for (int pitchClass = 0; pitchClass < 12; ++pitchClass) {
    const std::vector<bool>& answers = recent[pitchClass];
    const int into = keyed ? SetPitchClassFor(pitchClass, *keyed) : pitchClass;
    for (auto correct = answers.rbegin(); correct != answers.rend(); ++correct)
      tally.Add(into, *correct);
  }
  return tally;
}

std::optional<SessionTally> RecentHistory::LastSessionOn(int noteCount, bool keyed) const {
  Snapshot file(Path, OwnSession);
  if (!file.Readable()) return std::nullopt;
  // The sessions with an answer on this set, latest first (down the index by set and session in
  // version 2), each read from its last answer back until it shows it ended on another set.
  sqlite3_stmt* sessions = file.Prepare(
      "SELECT DISTINCT session FROM answers WHERE note_count = ?1 ORDER BY session DESC");
  sqlite3_stmt* rows = file.Prepare("SELECT " + ReadColumnsOf(file.Version) +
                                    " FROM answers WHERE session = ?1 ORDER BY id DESC");
  std::optional<SessionTally> found;
  if (!sessions || !rows) return found;
  Sqlite().BindInt(sessions, 1, noteCount);
  int stepped = SQLITE_DONE;
  while (!found && (stepped = Sqlite().Step(sessions)) == SQLITE_ROW) {
    if (Sqlite().ColumnType(sessions, 0) != SQLITE_INTEGER) continue;  // no row of it is taken
    const int64_t session = Sqlite().ColumnInt64(sessions, 0);
    if (session == file.Own) continue;
    Sqlite().Reset(rows);
    Sqlite().BindInt64(rows, 1, session);
    SessionTally tally;
    std::vector<uint32_t> times;
    StoredAnswer answer;
    bool endedOnIt = true;
    int code;
    while ((code = Sqlite().Step(rows)) == SQLITE_ROW) {
      if (!TakeAnswer(rows, answer)) continue;
      if (tally.Answers == 0 &&
          (answer.NoteCount != noteCount || answer.Key.has_value() != keyed)) {
        endedOnIt = false;  // its last answer was on another set, or in a key or not as asked
        break;
      }
      ++tally.Answers;
      if (answer.Correct) ++tally.Right;
      times.push_back(answer.ResponseMs);
      ParseDate(answer.AnsweredAt, tally.Date);  // the first answer's, at the end
    }
    if (endedOnIt && code != SQLITE_DONE) return std::nullopt;
    if (!endedOnIt || tally.Answers == 0) continue;
    tally.Session = session;
    tally.NoteCount = noteCount;
    tally.Keyed = keyed;
    tally.MedianMs = MedianOf(std::move(times));
    found = tally;
  }
  if (!found && stepped != SQLITE_DONE) return std::nullopt;
  return found;
}

KeptCourse RecentHistory::LastCourse(int count, std::optional<KeyMode> keyed) const {
  constexpr int64_t CourseVersion = 3;  // the course_level column
  KeptCourse kept;
  Snapshot file(Path, OwnSession);
  if (!file.Readable() || file.Version < CourseVersion || count <= 0) return kept;
  if (keyed && file.Version < KeyedVersion) return kept;  // no course in a key yet
  // From version 4 the courses in a key and outside one apart, down the index by level and kind.
  const std::string kind = file.Version < KeyedVersion ? ""
                           : keyed                     ? " AND (key_fifths IS NULL) = 0"
                                                       : " AND (key_fifths IS NULL) = 1";
  // The level of the newest answer of the course: each level's newest, at the end of its stretch
  // of the index, however many answers outside the course came after. (It is read before the run
  // answers anything: the run's own session has no answer at a level yet.)
  sqlite3_stmt* newestAt =
      file.Prepare("SELECT max(id) FROM answers WHERE course_level = ?1" + kind);
  if (!newestAt) return kept;
  int64_t last = 0, newestId = 0;
  for (int level = 1; level <= 10; ++level) {
    Sqlite().Reset(newestAt);
    Sqlite().BindInt(newestAt, 1, level);
    if (Sqlite().Step(newestAt) != SQLITE_ROW ||
        Sqlite().ColumnType(newestAt, 0) == SQLITE_NULL)
      continue;
    if (const int64_t id = Sqlite().ColumnInt64(newestAt, 0); id > newestId)
      newestId = id, last = level;
  }
  if (last == 0) return kept;
  sqlite3_stmt* rows = file.Prepare(
      std::string("SELECT question_note, correct, response_ms, replays, ") +
      (keyed ? "key_fifths, key_minor" : "NULL, NULL") +
      " FROM answers WHERE course_level = ?1" + kind +
      " AND session <> ?3 ORDER BY id DESC LIMIT ?2");
  if (!rows) return kept;
  Sqlite().BindInt64(rows, 1, last);
  Sqlite().BindInt(rows, 2, count);
  Sqlite().BindInt64(rows, 3, file.Own);
  std::vector<CourseRow> newest;
  int code;
  while ((code = Sqlite().Step(rows)) == SQLITE_ROW) {
    const int64_t note = Sqlite().ColumnInt64(rows, 0), correct = Sqlite().ColumnInt64(rows, 1);
    const int64_t ms = Sqlite().ColumnInt64(rows, 2), replays = Sqlite().ColumnInt64(rows, 3);
    // A row out of range is passed over, as every reading does.
    if (note < 0 || note > 127 || correct < 0 || correct > 1 || ms < 0 || ms > UINT32_MAX ||
        replays < 0)
      continue;
    int asked = static_cast<int>(note);
    if (keyed) {
      // In a key, the set's pitch class for the answer's degree.
      const int64_t fifths = Sqlite().ColumnInt64(rows, 4), minor = Sqlite().ColumnInt64(rows, 5);
      if (fifths < -7 || fifths > 10 || minor < 0 || minor > 1) continue;
      const MusicalKey key{static_cast<int>(fifths), minor ? KeyMode::Minor : KeyMode::Major};
      asked = SetPitchClassFor(DegreeOf(key, asked % 12), *keyed);
    }
    newest.push_back({asked, correct == 1, static_cast<uint32_t>(ms),
                      static_cast<int>(std::min<int64_t>(replays, 1 << 16))});
  }
  if (code != SQLITE_DONE) return kept;
  kept.Level = static_cast<int>(last);
  kept.Answers.assign(newest.rbegin(), newest.rend());
  return kept;
}

}  // namespace host

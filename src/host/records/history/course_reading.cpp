#include "host/records/history/course_reading.h"

#include <string>

#include "host/records/history/history_reading.h"

namespace host {
namespace {

// After the columns every answer's reading takes (ReadColumnsOf), the course's own.
enum CourseColumn { IdColumn = ReadColumnCount, ReplaysColumn, PatchColumn, LevelColumn };

// Skipped: a row the answers' reading counts as damaged already (a value every answer has out of
// its range); Damaged: one whose course's own values are.
enum class Taken { Answer, Skipped, Damaged };

Taken TakeCourseAnswer(sqlite3_stmt* query, StoredAnswer& row, StoredCourseAnswer& answer) {
  if (!TakeAnswer(query, row)) return Taken::Skipped;
  const SqliteLibrary& sqlite = Sqlite();
  int64_t value[LevelColumn + 1] = {};
  for (int column = IdColumn; column <= LevelColumn; ++column) {
    if (sqlite.ColumnType(query, column) != SQLITE_INTEGER) return Taken::Damaged;
    value[column] = sqlite.ColumnInt64(query, column);
  }
  const auto within = [](int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; };
  if (!within(value[ReplaysColumn], 0, UINT16_MAX) || !within(value[PatchColumn], 0, 127) ||
      !within(value[LevelColumn], 1, 10)) {
    return Taken::Damaged;
  }
  answer.Id = value[IdColumn];
  answer.AnsweredAt = row.AnsweredAt;  // into the room it has
  answer.QuestionNote = row.QuestionNote;
  answer.Correct = row.Correct;
  answer.ResponseMs = row.ResponseMs;
  answer.Replays = static_cast<int>(value[ReplaysColumn]);
  answer.Patch = static_cast<int>(value[PatchColumn]);
  answer.Level = static_cast<int>(value[LevelColumn]);
  return Taken::Answer;
}

}  // namespace

int ReadCourseAnswers(sqlite3* db, int64_t version, const std::string& since,
                      const std::function<void(const StoredCourseAnswer&)>& take, int& damaged) {
  // Down the index in its own order, (course_level, id), so that nothing is sorted.
  const std::string sql =
      "SELECT " + ReadColumnsOf(version) +
      ", id, replays, patch, course_level FROM answers INDEXED BY answers_in_course "
      "WHERE course_level IS NOT NULL AND (?1 = '' OR answered_at >= ?1) "
      "ORDER BY course_level, id";
  sqlite3_stmt* query = nullptr;
  int code = Sqlite().PrepareV2(db, sql.c_str(), -1, &query, nullptr);
  if (code != SQLITE_OK) return code;
  Sqlite().BindText(query, 1, since.c_str(), -1, SQLITE_TRANSIENT);
  // One of each for every row: their times' texts keep their room.
  StoredAnswer row;
  StoredCourseAnswer answer;
  while ((code = Sqlite().Step(query)) == SQLITE_ROW) {
    switch (TakeCourseAnswer(query, row, answer)) {
      case Taken::Answer:
        take(answer);
        break;
      case Taken::Damaged:
        ++damaged;
        break;
      case Taken::Skipped:
        break;
    }
  }
  Sqlite().Finalize(query);
  return code;
}

}  // namespace host

#pragma once
// The course's answers as --stats reads them: those with a level (schema version 3), down the
// index of the course's answers, so that a history of many answers outside the course costs the
// reading no more than its course's answers do.
#include <cstdint>
#include <functional>
#include <string>

#include "host/records/history/sqlite_library.h"

namespace host {

struct StoredCourseAnswer {
  int64_t Id = 0;          // the answers' order
  std::string AnsweredAt;  // "YYYY-MM-DD HH:MM:SS.mmm"
  int QuestionNote = 0;
  bool Correct = false;
  uint32_t ResponseMs = 0;
  int Replays = 0;  // plays of the note beyond the first
  int Patch = 0;    // the General MIDI program the question sounded on
  int Level = 0;    // 1..10
};

// The schema version that keeps the course's level.
inline constexpr int64_t CourseSchemaVersion = 3;

// Steps through the course's answers of db (a file of version CourseSchemaVersion or later)
// answered on since or later ("" for all), level by level and in order within each, handing each
// to take. A row with a value no course answer could have is never handed on: one of the course's
// own (its level, patch or replays) is counted in damaged, one that every answer has
// (TakeAnswer's) is left to the answers' reading to count. Gives SQLite's code: SQLITE_DONE when
// every row was read.
int ReadCourseAnswers(sqlite3* db, int64_t version, const std::string& since,
                      const std::function<void(const StoredCourseAnswer&)>& take, int& damaged);

}  // namespace host

#pragma once
// What a history file is before anything is read from or written to it: a Tonaril history of a
// version this one knows, undamaged, or why not; and what SQLite's result codes say of the file.
// Shared by the writer's database and the reading for --stats.
#include <cstdint>
#include <string>

#include "host/records/history/history_database.h"
#include "host/records/history/sqlite_library.h"

namespace host {

// The first column of the first row of a query, as an integer or as text; false when it fails.
bool QueryInteger(sqlite3* db, const char* sql, int64_t& value, int& code);
bool QueryText(sqlite3* db, const char* sql, std::string& value, int& code);
// The file is not a database, or a damaged one.
bool Damage(int code);
// Another connection holds the file.
bool Busy(int code);
// What a failed read says of the file.
HistoryProblem ReadProblem(int code);
// The disk or the user's quota is full.
bool NoRoom(int code, int systemError);
// A history that may not be written: the file's own mode, or its folder's.
HistoryProblem ReadOnlyCause(const std::string& path);
// The file's version, checked to be a Tonaril history this one knows, in one read transaction,
// without writing anything; a new, empty file passes with version 0. With wholeCheck, SQLite's
// quick check of every page too (a reading of a few rows leaves it out: it reads the whole file).
bool CheckHistory(sqlite3* db, HistoryFault& fault, int64_t& version, bool wholeCheck = true);

}  // namespace host

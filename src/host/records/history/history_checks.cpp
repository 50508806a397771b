#include "host/records/history/history_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/records/places/user_folders.h"

namespace host {

// The first column of the first row of a query, as an integer; false when it fails.
bool QueryInteger(sqlite3* db, const char* sql, int64_t& value, int& code) {
  sqlite3_stmt* statement = nullptr;
  code = Sqlite().PrepareV2(db, sql, -1, &statement, nullptr);
  if (code == SQLITE_OK) {
    code = Sqlite().Step(statement);
    if (code == SQLITE_ROW) {
      value = Sqlite().ColumnInt64(statement, 0);
      code = SQLITE_OK;
    }
  }
  Sqlite().Finalize(statement);
  return code == SQLITE_OK;
}

bool QueryText(sqlite3* db, const char* sql, std::string& value, int& code) {
  sqlite3_stmt* statement = nullptr;
  code = Sqlite().PrepareV2(db, sql, -1, &statement, nullptr);
  if (code == SQLITE_OK) {
    code = Sqlite().Step(statement);
    if (code == SQLITE_ROW) {
      const unsigned char* text = Sqlite().ColumnText(statement, 0);
      value = text ? reinterpret_cast<const char*>(text) : "";
      code = SQLITE_OK;
    }
  }
  Sqlite().Finalize(statement);
  return code == SQLITE_OK;
}

bool Damage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// What a failed read says of the file. A WAL file in a directory the user may not write cannot even
// be read without the shared-memory file beside it: that is a read-only history too.
bool Busy(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

HistoryProblem ReadProblem(int code) {
  if (Damage(code)) return HistoryProblem::Damaged;
  if ((code & 0xFF) == SQLITE_READONLY) return HistoryProblem::ReadOnly;
  if (Busy(code)) return HistoryProblem::Locked;
  return HistoryProblem::CannotOpen;
}

bool NoRoom(int code, int systemError) {
  return (code & 0xFF) == SQLITE_FULL || systemError == ENOSPC || systemError == EDQUOT ||
         systemError == EFBIG;
}

// A history that may not be written: the file's own mode, or its folder's, where SQLite's files
// beside it must go.
HistoryProblem ReadOnlyCause(const std::string& path) {
  const bool fileWritable = ::access(path.c_str(), W_OK) == 0 || errno == ENOENT;
  const bool folderRefuses =
      ::access(ParentOf(path).c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
  return fileWritable && folderRefuses ? HistoryProblem::FolderNotWritable
                                       : HistoryProblem::ReadOnly;
}

namespace {

// Reads the file's version and checks it is a Tonaril history of a version this one knows, without
// writing anything. A new, empty file passes with version 0. One read transaction, so that a run
// putting the schema into a new file at the same time is seen before or after, never half way.
bool CheckHistoryOnce(sqlite3* db, HistoryFault& fault, int64_t& version, bool wholeCheck) {
  int code = SQLITE_OK;
  auto failed = [&](HistoryProblem problem, std::string detail) {
    if (NoRoom(code, Sqlite().SystemErrno(db))) {
      problem = HistoryProblem::DiskFull;
      detail.clear();
    }
    fault = {problem, std::move(detail), Busy(code)};
    return false;
  };
  if (!QueryInteger(db, "PRAGMA user_version", version, code)) {
    return failed(ReadProblem(code), Sqlite().Errmsg(db));
  }
  int64_t objects = 0;
  if (!QueryInteger(db, "SELECT count(*) FROM sqlite_schema", objects, code)) {
    return failed(ReadProblem(code), Sqlite().Errmsg(db));
  }
  if (version > HistoryDatabase::SchemaVersion) {
    return failed(HistoryProblem::Newer, "schema version " + std::to_string(version));
  }
  if (version < 0 || (version == 0 && objects > 0)) return failed(HistoryProblem::NotHistory, "");
  if (version > 0) {
    int64_t tables = 0;
    if (!QueryInteger(db,
                      "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                      "name IN ('sessions', 'answers')",
                      tables, code) ||
        tables != 2) {
      return failed(HistoryProblem::NotHistory, "");
    }
  }
  std::string check;
  if (!wholeCheck) return true;
  if (!QueryText(db, "PRAGMA quick_check(1)", check, code)) {
    return failed(ReadProblem(code), Sqlite().Errmsg(db));
  }
  if (check != "ok") return failed(HistoryProblem::Damaged, check);
  return true;
}

}  // namespace

bool CheckHistory(sqlite3* db, HistoryFault& fault, int64_t& version, bool wholeCheck) {
  if (Sqlite().Exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    fault = {HistoryProblem::CannotOpen, Sqlite().Errmsg(db)};
    return false;
  }
  const bool ok = CheckHistoryOnce(db, fault, version, wholeCheck);
  Sqlite().Exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return ok;
}

}  // namespace host

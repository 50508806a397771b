#pragma once
// SQLite, opened by its soname (host/base/modules/opener.h) the first time the history or --stats
// needs it, so that a start-up (and --version, --help) never maps it. Opened once per process, from
// any thread, and never closed. Every function the history calls is looked up into the table with
// SQLite's own prototype; the call sites call through Sqlite().
#include <sqlite3.h>

#include <string>

namespace host {

struct SqliteLibrary {
  decltype(&sqlite3_libversion_number) LibversionNumber = nullptr;
  decltype(&sqlite3_open_v2) OpenV2 = nullptr;
  decltype(&sqlite3_close_v2) CloseV2 = nullptr;
  decltype(&sqlite3_busy_timeout) BusyTimeout = nullptr;
  decltype(&sqlite3_db_readonly) DbReadonly = nullptr;
  decltype(&sqlite3_exec) Exec = nullptr;
  decltype(&sqlite3_prepare_v2) PrepareV2 = nullptr;
  decltype(&sqlite3_bind_int) BindInt = nullptr;
  decltype(&sqlite3_bind_int64) BindInt64 = nullptr;
  decltype(&sqlite3_bind_null) BindNull = nullptr;
  decltype(&sqlite3_bind_text) BindText = nullptr;
  decltype(&sqlite3_step) Step = nullptr;
  decltype(&sqlite3_reset) Reset = nullptr;
  decltype(&sqlite3_finalize) Finalize = nullptr;
  decltype(&sqlite3_column_type) ColumnType = nullptr;
  decltype(&sqlite3_column_int64) ColumnInt64 = nullptr;
  decltype(&sqlite3_column_text) ColumnText = nullptr;
  decltype(&sqlite3_last_insert_rowid) LastInsertRowid = nullptr;
  decltype(&sqlite3_errmsg) Errmsg = nullptr;
  decltype(&sqlite3_errstr) Errstr = nullptr;
  decltype(&sqlite3_extended_errcode) ExtendedErrcode = nullptr;
  decltype(&sqlite3_system_errno) SystemErrno = nullptr;
};

// The soname opened: the one the package depends on.
inline constexpr const char* SqliteSoname = "libsqlite3.so.0";

// Opens SQLite the first time (later calls give the first one's outcome). False, with the reason
// in why (one line, for the user), when the library is missing, older than 3.37 (whose features
// the history uses), or lacks one of the functions; the history is then off.
bool LoadSqlite(std::string& why);

// The table, filled once LoadSqlite has returned true (the history's code calls it only with a
// database open).
const SqliteLibrary& Sqlite();

}  // namespace host

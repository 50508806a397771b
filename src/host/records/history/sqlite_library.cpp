#include "host/records/history/sqlite_library.h"

#include "host/base/modules/opened_once.h"
#include "host/base/modules/opener.h"

namespace host {
namespace {

struct Loaded {
  SqliteLibrary Table;
  bool Ready = false;
  std::string Why;
};

OpenedOnce<Loaded>& Opening() {
  static OpenedOnce<Loaded> opening;
  return opening;
}

// One function into its slot, by the name SQLite exports it under; the slot's type is the
// function's own (a mismatch does not compile). The first name missing is kept.
template <typename Function>
void Find(void* library, const char* name, Function& slot, std::string& missing) {
  slot = reinterpret_cast<Function>(FindSymbol(library, name));
  if (!slot && missing.empty()) missing = name;
}

#define TONARIL_SQLITE_FIND(member, function) \
  Find<decltype(&function)>(library, #function, table.member, missing)

Loaded Load() {
  Loaded state;
  const OpenedLibrary opened = OpenLibrary("SQLite", SqliteSoname);
  if (!opened.Handle) {
    state.Why = opened.Why;
    return state;
  }
  void* library = opened.Handle;
  SqliteLibrary table;
  std::string missing;
  TONARIL_SQLITE_FIND(LibversionNumber, sqlite3_libversion_number);
  TONARIL_SQLITE_FIND(OpenV2, sqlite3_open_v2);
  TONARIL_SQLITE_FIND(CloseV2, sqlite3_close_v2);
  TONARIL_SQLITE_FIND(BusyTimeout, sqlite3_busy_timeout);
  TONARIL_SQLITE_FIND(DbReadonly, sqlite3_db_readonly);
  TONARIL_SQLITE_FIND(Exec, sqlite3_exec);
  TONARIL_SQLITE_FIND(PrepareV2, sqlite3_prepare_v2);
  TONARIL_SQLITE_FIND(BindInt, sqlite3_bind_int);
  TONARIL_SQLITE_FIND(BindInt64, sqlite3_bind_int64);
  TONARIL_SQLITE_FIND(BindNull, sqlite3_bind_null);
  TONARIL_SQLITE_FIND(BindText, sqlite3_bind_text);
  TONARIL_SQLITE_FIND(Step, sqlite3_step);
  TONARIL_SQLITE_FIND(Reset, sqlite3_reset);
  TONARIL_SQLITE_FIND(Finalize, sqlite3_finalize);
  TONARIL_SQLITE_FIND(ColumnType, sqlite3_column_type);
  TONARIL_SQLITE_FIND(ColumnInt64, sqlite3_column_int64);
  TONARIL_SQLITE_FIND(ColumnText, sqlite3_column_text);
  TONARIL_SQLITE_FIND(LastInsertRowid, sqlite3_last_insert_rowid);
  TONARIL_SQLITE_FIND(Errmsg, sqlite3_errmsg);
  TONARIL_SQLITE_FIND(Errstr, sqlite3_errstr);
  TONARIL_SQLITE_FIND(ExtendedErrcode, sqlite3_extended_errcode);
  TONARIL_SQLITE_FIND(SystemErrno, sqlite3_system_errno);
  // The library stays mapped for the rest of the process whatever it lacks: a handle to close
  // would be one more thing to get right, for a few hundred kilobytes.
  if (!missing.empty()) {
    state.Why = std::string("SQLite cannot be used: ") + SqliteSoname + " has no " + missing;
    return state;
  }
  // 3.37: the extended result codes asked for at open (SQLITE_OPEN_EXRESCODE); the sqlite_schema
  // name of the schema table came in 3.33. The package depends on at least this version.
  constexpr int Oldest = 3'037'000;
  if (const int version = table.LibversionNumber(); version < Oldest) {
    state.Why = std::string("SQLite cannot be used: ") + SqliteSoname + " is version " +
                std::to_string(version / 1000000) + "." + std::to_string(version / 1000 % 1000) +
                ", older than 3.37";
    return state;
  }
  state.Table = table;
  state.Ready = true;
  return state;
}

#undef TONARIL_SQLITE_FIND

}  // namespace

bool LoadSqlite(std::string& why) {
  const Loaded& state = Opening().Get(&Load);
  if (!state.Ready) why = state.Why;
  return state.Ready;
}

const SqliteLibrary& Sqlite() {
  static const SqliteLibrary none;
  const Loaded* state = Opening().IfDone();
  return state ? state->Table : none;
}

}  // namespace host

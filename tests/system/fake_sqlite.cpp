// A library that stands in for SQLite where the program looks for it (libsqlite3.so.0), to show
// what the history does with one it cannot use: INCOMPLETE has no function but the version's; the
// other has every function the history calls (none of them does anything) and a version older
// than the oldest the history takes.
#ifdef INCOMPLETE
extern "C" int sqlite3_libversion_number() { return 3045001; }
#else
extern "C" int sqlite3_libversion_number() { return 3036002; }
#define TONARIL_STAND_IN(name) \
  extern "C" int name() { return 0; }
TONARIL_STAND_IN(sqlite3_open_v2)
TONARIL_STAND_IN(sqlite3_close_v2)
TONARIL_STAND_IN(sqlite3_busy_timeout)
TONARIL_STAND_IN(sqlite3_db_readonly)
TONARIL_STAND_IN(sqlite3_exec)
TONARIL_STAND_IN(sqlite3_prepare_v2)
TONARIL_STAND_IN(sqlite3_bind_int)
TONARIL_STAND_IN(sqlite3_bind_int64)
TONARIL_STAND_IN(sqlite3_bind_null)
TONARIL_STAND_IN(sqlite3_bind_text)
TONARIL_STAND_IN(sqlite3_step)
TONARIL_STAND_IN(sqlite3_reset)
TONARIL_STAND_IN(sqlite3_finalize)
TONARIL_STAND_IN(sqlite3_column_type)
TONARIL_STAND_IN(sqlite3_column_int64)
TONARIL_STAND_IN(sqlite3_column_text)
TONARIL_STAND_IN(sqlite3_last_insert_rowid)
TONARIL_STAND_IN(sqlite3_errmsg)
TONARIL_STAND_IN(sqlite3_errstr)
TONARIL_STAND_IN(sqlite3_extended_errcode)
TONARIL_STAND_IN(sqlite3_system_errno)
#endif

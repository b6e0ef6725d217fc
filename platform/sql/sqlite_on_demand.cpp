// SQLite is opened with the first database the program opens (the local code lists, a firm's
// files, the server's own database), not by the dynamic loader at every start: the first window
// reads none. These definitions stand for the functions the program calls. When the library cannot
// be opened, no database can be: opening one fails with the library named, and every other
// function answers as SQLite answers for a handle it never gave out.

#include "platform/zuv_on_demand.h"

#include <sqlite3.h>

namespace {

// sqlite3_errmsg hands this out in place of the library's own text. The test expects it word for
// word, followed by the path in brackets, in the message of a refused open.
constexpr const char* kMissing = "biblioteka libsqlite3 nije dostupna";

// A call whose result is a status code: `missing` when the library is not there.
template<auto Own, class... A>
int status(const char* symbol, int missing, A... arguments)
{
    // Looked up at the first call and kept for the life of the process, a null result included.
    // Own is a template argument so that each function has its own static: sqlite3_close and
    // sqlite3_close_v2 share a signature and would otherwise share one pointer. Own gives only the
    // type; calling it would come straight back here. The compiler does not compare `symbol` with
    // Own, so the two must be kept alike by hand.
    static const auto library = zuv::zuvOnDemand<decltype(Own)>(ZUV_SQLITE_SONAME, symbol);
    return library == nullptr ? missing : library(arguments...);
}

// A call whose result is a value (a count, a row's column, nothing): the empty value without it.
template<auto Own, class... A>
auto value(const char* symbol, A... arguments)
{
    // Serves void functions too, since a void expression may be returned.
    return zuv::zuvOnDemandForward<Own>(ZUV_SQLITE_SONAME, symbol, arguments...);
}

} // namespace

extern "C" {

int sqlite3_open(const char* filename, sqlite3** db)
{
    // Cleared first because without the library nothing else writes it. The caller then holds
    // null, which the close and message functions below accept.
    if (db != nullptr)
        *db = nullptr;
    return status<&sqlite3_open>("sqlite3_open", SQLITE_CANTOPEN, filename, db);
}

int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs)
{
    if (db != nullptr)
        *db = nullptr;
    return status<&sqlite3_open_v2>("sqlite3_open_v2", SQLITE_CANTOPEN, filename, db, flags, vfs);
}

int sqlite3_close(sqlite3* db)
{
    // SQLITE_OK, since closing a null handle is no error in SQLite either. Cleanup after a refused
    // open therefore raises no second failure.
    return status<&sqlite3_close>("sqlite3_close", SQLITE_OK, db);
}

int sqlite3_close_v2(sqlite3* db)
{
    return status<&sqlite3_close_v2>("sqlite3_close_v2", SQLITE_OK, db);
}

// Looks the function up itself, because value() would answer null and the reason for a failed open
// would be lost. The handle is not looked at when the library is missing, so null will do.
const char* sqlite3_errmsg(sqlite3* db)
{
    static const auto library = zuv::zuvOnDemand<decltype(&sqlite3_errmsg)>(ZUV_SQLITE_SONAME, "sqlite3_errmsg");
    return library == nullptr ? kMissing : library(db);
}

int sqlite3_errcode(sqlite3* db)
{
    // The same code the open functions return, so that code and message still agree when asked for
    // after a refused open.
    return status<&sqlite3_errcode>("sqlite3_errcode", SQLITE_CANTOPEN, db);
}

int sqlite3_extended_result_codes(sqlite3* db, int on)
{
    return status<&sqlite3_extended_result_codes>("sqlite3_extended_result_codes", SQLITE_MISUSE, db, on);
}

int sqlite3_busy_timeout(sqlite3* db, int milliseconds)
{
    return status<&sqlite3_busy_timeout>("sqlite3_busy_timeout", SQLITE_MISUSE, db, milliseconds);
}

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* context, char** error)
{
    // A caller may read or free this text after any error, so it must not stay uninitialised when
    // the library never runs.
    if (error != nullptr)
        *error = nullptr;
    return status<&sqlite3_exec>("sqlite3_exec", SQLITE_MISUSE, db, sql, callback, context, error);
}

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail)
{
    // A caller that finalizes after a failed prepare then passes null, not a stray pointer. `tail`
    // gets no such default: only the library writes it.
    if (statement != nullptr)
        *statement = nullptr;
    return status<&sqlite3_prepare_v2>("sqlite3_prepare_v2", SQLITE_MISUSE, db, sql, bytes, statement, tail);
}

int sqlite3_prepare_v3(sqlite3* db, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** statement, const char** tail)
{
    if (statement != nullptr)
        *statement = nullptr;
    return status<&sqlite3_prepare_v3>("sqlite3_prepare_v3", SQLITE_MISUSE, db, sql, bytes, flags, statement, tail);
}

int sqlite3_step(sqlite3_stmt* statement)
{
    // SQLITE_MISUSE is neither SQLITE_ROW nor SQLITE_DONE, so a loop over rows stops and the end
    // is not taken for an empty result.
    return status<&sqlite3_step>("sqlite3_step", SQLITE_MISUSE, statement);
}

int sqlite3_reset(sqlite3_stmt* statement)
{
    return status<&sqlite3_reset>("sqlite3_reset", SQLITE_OK, statement);
}

int sqlite3_finalize(sqlite3_stmt* statement)
{
    // SQLITE_OK as for a null statement in SQLite, so destructors and error paths can finalize
    // without asking whether the prepare succeeded.
    return status<&sqlite3_finalize>("sqlite3_finalize", SQLITE_OK, statement);
}

int sqlite3_clear_bindings(sqlite3_stmt* statement)
{
    return status<&sqlite3_clear_bindings>("sqlite3_clear_bindings", SQLITE_OK, statement);
}

int sqlite3_bind_int64(sqlite3_stmt* statement, int index, sqlite3_int64 number)
{
    return status<&sqlite3_bind_int64>("sqlite3_bind_int64", SQLITE_MISUSE, statement, index, number);
}

int sqlite3_bind_null(sqlite3_stmt* statement, int index)
{
    return status<&sqlite3_bind_null>("sqlite3_bind_null", SQLITE_MISUSE, statement, index);
}

int sqlite3_bind_text(sqlite3_stmt* statement, int index, const char* text, int bytes, void (*release)(void*))
{
    return status<&sqlite3_bind_text>("sqlite3_bind_text", SQLITE_MISUSE, statement, index, text, bytes, release);
}

int sqlite3_column_count(sqlite3_stmt* statement)
{
    // Zero columns without the library, so a loop over the columns does not run.
    return value<&sqlite3_column_count>("sqlite3_column_count", statement);
}

const char* sqlite3_column_name(sqlite3_stmt* statement, int column)
{
    return value<&sqlite3_column_name>("sqlite3_column_name", statement, column);
}

int sqlite3_column_type(sqlite3_stmt* statement, int column)
{
    // SQLite's type codes run from 1 to 5, so the 0 that value() gives would match none of them.
    // SQLITE_NULL makes the column read as holding nothing, in line with the null text and zero
    // length below.
    static const auto library = zuv::zuvOnDemand<decltype(&sqlite3_column_type)>(ZUV_SQLITE_SONAME, "sqlite3_column_type");
    return library == nullptr ? SQLITE_NULL : library(statement, column);
}

int sqlite3_column_bytes(sqlite3_stmt* statement, int column)
{
    return value<&sqlite3_column_bytes>("sqlite3_column_bytes", statement, column);
}

const unsigned char* sqlite3_column_text(sqlite3_stmt* statement, int column)
{
    return value<&sqlite3_column_text>("sqlite3_column_text", statement, column);
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* statement, int column)
{
    return value<&sqlite3_column_int64>("sqlite3_column_int64", statement, column);
}

int sqlite3_column_int(sqlite3_stmt* statement, int column)
{
    return value<&sqlite3_column_int>("sqlite3_column_int", statement, column);
}

double sqlite3_column_double(sqlite3_stmt* statement, int column)
{
    return value<&sqlite3_column_double>("sqlite3_column_double", statement, column);
}

int sqlite3_changes(sqlite3* db)
{
    return value<&sqlite3_changes>("sqlite3_changes", db);
}

sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db)
{
    return value<&sqlite3_last_insert_rowid>("sqlite3_last_insert_rowid", db);
}

int sqlite3_get_autocommit(sqlite3* db)
{
    // Zero means "inside a transaction" to SQLite. Without the library that says nothing about a
    // real connection, since no open has succeeded.
    return value<&sqlite3_get_autocommit>("sqlite3_get_autocommit", db);
}

void sqlite3_free(void* memory)
{
    // Memory from SQLite must go back to SQLite's allocator, not to free(). Without the library
    // none was handed out, so doing nothing is enough.
    value<&sqlite3_free>("sqlite3_free", memory);
}

int sqlite3_sleep(int milliseconds)
{
    // Returns 0 at once without the library: no time passes, so a waiting loop must not count on
    // this call for its delay.
    return value<&sqlite3_sleep>("sqlite3_sleep", milliseconds);
}

int sqlite3_wal_autocheckpoint(sqlite3* db, int pages)
{
    return status<&sqlite3_wal_autocheckpoint>("sqlite3_wal_autocheckpoint", SQLITE_MISUSE, db, pages);
}

int sqlite3_wal_checkpoint_v2(sqlite3* db, const char* name, int mode, int* logPages, int* checkpointed)
{
    // The two counts are left as they were when the library is missing; read them only after a
    // successful result.
    return status<&sqlite3_wal_checkpoint_v2>("sqlite3_wal_checkpoint_v2", SQLITE_MISUSE, db, name, mode, logPages, checkpointed);
}

sqlite3_backup* sqlite3_backup_init(sqlite3* target, const char* targetName, sqlite3* source, const char* sourceName)
{
    // Null is also how SQLite reports a backup it cannot start, so one test by the caller covers
    // both cases.
    return value<&sqlite3_backup_init>("sqlite3_backup_init", target, targetName, source, sourceName);
}

int sqlite3_backup_step(sqlite3_backup* backup, int pages)
{
    // Not SQLITE_BUSY or SQLITE_LOCKED, which callers commonly retry: a missing library must end
    // the copy, not keep it waiting.
    return status<&sqlite3_backup_step>("sqlite3_backup_step", SQLITE_MISUSE, backup, pages);
}

int sqlite3_backup_finish(sqlite3_backup* backup)
{
    return status<&sqlite3_backup_finish>("sqlite3_backup_finish", SQLITE_OK, backup);
}

int sqlite3_backup_remaining(sqlite3_backup* backup)
{
    return value<&sqlite3_backup_remaining>("sqlite3_backup_remaining", backup);
}

int sqlite3_backup_pagecount(sqlite3_backup* backup)
{
    // Zero here and zero in sqlite3_backup_remaining give a progress of 0 of 0; a percentage needs
    // its own check before dividing.
    return value<&sqlite3_backup_pagecount>("sqlite3_backup_pagecount", backup);
}

} // extern "C"

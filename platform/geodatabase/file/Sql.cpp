/*
 * Wraps one SQLite connection and its statements in owner types that bind, step and read values.
 * SQLite's error codes become thrown ComFailure objects, while the noexcept functions drop them. A
 * transaction inside another is a savepoint, and depth_ counts the levels, so it has to move in
 * step with what SQLite has really begun. Run keeps its statements prepared by their text, while
 * Query hands out a statement that belongs to the caller and has to be gone before the connection
 * closes.
 */
#include "Sql.h"

#include "platform/Time.h"

#include <sqlite3.h>

namespace
{

constexpr int lockWaitMilliseconds = 3000;

// Reads the connection's last error, so no other call on that connection may come between the
// failure and this one.
ComFailure FailureOf(sqlite3* connection)
{
    if (sqlite3_errcode(connection) == SQLITE_BUSY)
        return ComFailure{Fail(HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION), L"another program is using the geodatabase")};
    return ComFailure{Fail(E_FAIL, Format(L"geodatabase: %s", FromUtf8(sqlite3_errmsg(connection))))};
}

int BindValue(sqlite3_stmt* statement, int position, const VARIANT& value)
{
    switch (value.vt)
    {
    case VT_EMPTY:
    case VT_NULL: return sqlite3_bind_null(statement, position);
    case VT_I2: return sqlite3_bind_int(statement, position, value.iVal);
    case VT_I4: return sqlite3_bind_int(statement, position, value.lVal);
    case VT_R4: return sqlite3_bind_double(statement, position, value.fltVal);
    case VT_R8: return sqlite3_bind_double(statement, position, value.dblVal);
    // Stored as a number of milliseconds, the unit to which the where clause translator brings its
    // date literals.
    case VT_DATE: return sqlite3_bind_double(statement, position, ConvertToJStime(value.date));
    case VT_BSTR:
        // SQLite binds a null pointer as NULL, so a null BSTR goes in as an empty text. The copy
        // lets the caller's value die before the statement runs, as the temporaries in Query do.
        return sqlite3_bind_text16(statement, position, value.bstrVal ? value.bstrVal : L"",
                                   static_cast<int>(SysStringByteLen(value.bstrVal)), SQLITE_TRANSIENT);
    case VT_ARRAY | VT_UI1:
        if (const ByteView bytes = BytesOf(value); !bytes.empty())
            return sqlite3_bind_blob64(statement, position, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        // An empty array has no data pointer and would become NULL; a blob of length zero stays
        // distinct from it.
        return sqlite3_bind_zeroblob(statement, position, 0);
    default: throw ComFailure{Fail(E_INVALIDARG, L"a geodatabase cannot hold a value of this type")};
    }
}

} // namespace

String QuoteName(TextView name)
{
    // SQL is handed to SQLite as a null-terminated text, so such a name would cut the statement
    // short.
    if (name.find(L'\0') != TextView::npos)
        throw ComFailure{Fail(E_INVALIDARG, L"a name holds a null character")};
    // A quote inside the name is doubled: a"b becomes "a""b".
    return Concat(L"\"", ReplaceAll(name, L"\"", L"\"\""), L"\"");
}

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const noexcept
{
    sqlite3_finalize(statement);
}

Statement::Statement(sqlite3* connection, TextView sql)
{
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in the text is prepared; texts with several go through TryRun.
    if (sqlite3_prepare_v2(connection, ToUtf8(sql).c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw FailureOf(connection);
    statement_.reset(statement);
}

void Statement::Bind(int index, const VARIANT& value)
{
    if (BindValue(statement_.get(), index + 1, value) != SQLITE_OK)
        throw FailureOf(sqlite3_db_handle(statement_.get()));
}

bool Statement::Step()
{
    const int result = sqlite3_step(statement_.get());
    if (result == SQLITE_ROW)
        return true;
    // Resetting frees the statement for new values and ends its read. It keeps the error of the
    // failed step on the connection, so FailureOf can still report it.
    Reset();
    if (result != SQLITE_DONE)
        throw FailureOf(sqlite3_db_handle(statement_.get()));
    return false;
}

void Statement::Reset() noexcept
{
    sqlite3_reset(statement_.get());
}

bool Statement::IsNull(int column) const noexcept
{
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

long Statement::Long(int column) const noexcept
{
    return sqlite3_column_int(statement_.get(), column);
}

double Statement::Double(int column) const noexcept
{
    return sqlite3_column_double(statement_.get(), column);
}

TextView Statement::Text(int column) const noexcept
{
    const auto* text = static_cast<const wchar_t*>(sqlite3_column_text16(statement_.get(), column));
    // The byte count is asked after the text, because the first call is what converts the value to
    // UTF-16. NULL and an empty text both come back empty; IsNull tells them apart.
    return text ? TextView(text, sqlite3_column_bytes16(statement_.get(), column) / sizeof(wchar_t)) : TextView();
}

ByteView Statement::Blob(int column) const noexcept
{
    const auto* bytes = static_cast<const BYTE*>(sqlite3_column_blob(statement_.get(), column));
    return bytes ? ByteView(bytes, sqlite3_column_bytes(statement_.get(), column)) : ByteView();
}

void Database::Closer::operator()(sqlite3* connection) const noexcept
{
    sqlite3_close(connection);
}

Database::Database(TextView path, bool create)
{
    sqlite3* connection = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int result = sqlite3_open_v2(ToUtf8(path).c_str(), &connection, flags, nullptr);
    // SQLite usually hands out a connection even when opening fails, and it has to be closed, so
    // it is owned before the result is looked at.
    connection_.reset(connection);
    if (result != SQLITE_OK)
        throw FailureOf(connection);
    sqlite3_busy_timeout(connection, lockWaitMilliseconds);
    // The file may be anybody's.
    sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

long Database::RunWith(const String& sql, std::span<const Variant> values)
{
    // After some failures, such as a full disk, SQLite rolls back by itself. What follows must not be kept either.
    if (InTransaction() && sqlite3_get_autocommit(connection_.get()))
        throw ComFailure{Fail(E_ABORT, L"geodatabase: the transaction was rolled back after a failure")};

    // Keyed by the SQL text: values belong in parameters, or each new value would add another
    // statement to the map.
    Statement& statement = prepared_.try_emplace(sql, connection_.get(), sql).first->second;
    for (size_t index = 0; index < values.size(); ++index)
        statement.Bind(static_cast<int>(index), values[index]);
    while (statement.Step())
    {
    }
    // SQLite leaves this count alone for anything but INSERT, UPDATE and DELETE, so after other
    // statements it is an older number.
    return sqlite3_changes(connection_.get());
}

long long Database::LastInsertedId() const noexcept
{
    return sqlite3_last_insert_rowid(connection_.get());
}

void Database::Begin()
{
    // IMMEDIATE takes the write lock now, so a conflict shows here and not halfway through the
    // work. Savepoints can share a name because SQLite picks the innermost.
    Run(InTransaction() ? L"SAVEPOINT step" : L"BEGIN IMMEDIATE");
    transactions_ += depth_ == 0;
    ++depth_;
}

void Database::Commit()
try
{
    if (depth_ == 1 && openWork_ > 0)
        throw ComFailure{Fail(E_UNEXPECTED, L"geodatabase: the transaction still holds unfinished work")};
    Run(depth_ > 1 ? L"RELEASE step" : L"COMMIT");
    --depth_;
}
catch (...)
{
    // Depth has not been lowered yet when something throws, so RollBack ends exactly this level,
    // also when unfinished work made the commit refuse.
    RollBack();
    throw;
}

void Database::RollBack() noexcept
{
    if (InTransaction())
        TryRun(--depth_ > 0 ? "ROLLBACK TO step; RELEASE step" : "ROLLBACK");
}

void Database::RequireIntact()
{
    Statement check = Query(L"PRAGMA quick_check(1)");
    if (check.Step() && check.Text(0) != L"ok")
        throw ComFailure{Fail(E_FAIL, Format(L"geodatabase: the file is damaged (%s)", check.Text(0)))};
}

void Database::Lock()
{
    if (locks_ == 0 && !InTransaction())
    {
        // The mode makes SQLite keep the lock that it has just taken.
        Run(L"BEGIN EXCLUSIVE");
        TryRun("PRAGMA locking_mode = EXCLUSIVE; COMMIT");
    }
    ++locks_;
}

void Database::Unlock() noexcept
{
    // The lock goes with the next read.
    if (--locks_ == 0)
        TryRun("PRAGMA locking_mode = NORMAL; SELECT count(*) FROM sqlite_schema");
}

void Database::ReleaseCaches() noexcept
{
    prepared_.clear();
    sqlite3_db_release_memory(connection_.get());
}

void Database::TryRun(const char* sql) noexcept
{
    sqlite3_exec(connection_.get(), sql, nullptr, nullptr, nullptr);
}

/*
 * Wraps the sqlite3 C API in two move-only owners: SqliteDb holds the connection and prepares
 * statements, and each SqliteStatement holds one compiled statement plus the connection handle it
 * uses to word its errors. Every failing engine call ends in SQLiteException with the primary
 * result code and the engine's message. TextColumnReader works on a statement's columns to reuse
 * the last converted text.
 */
#include "core/database/SqliteDb.h"

#include "common/KXException.h"

#include <QFile>
#include <QDir>

#include <sqlite3.h>

#include <utility>

namespace {

[[noreturn]] void raiseFrom(sqlite3* db, int code)
{
    // The extended code can be more specific than the primary one; the message names the cause.
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    // Masking keeps the primary code, e.g. SQLITE_IOERR_READ (266) becomes SQLITE_IOERR (10).
    throw SQLiteException(code & 0xff, QString::fromUtf8(text ? text : sqlite3_errstr(code)));
}

} // namespace

// The moved-from statement is left empty, so its destructor finalizes nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : _db(std::exchange(other._db, nullptr))
    , _stmt(std::exchange(other._stmt, nullptr))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    // Without the self check, finalizing first would release the statement that is then taken back
    // as null.
    if (this != &other) {
        finalize();
        _db = std::exchange(other._db, nullptr);
        _stmt = std::exchange(other._stmt, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    finalize();
}

void SqliteStatement::finalize() noexcept
{
    if (_stmt)
        sqlite3_finalize(_stmt);
    // Cleared so an explicit finalize followed by the destructor releases the statement only once.
    _stmt = nullptr;
}

void SqliteStatement::raise(int code) const
{
    raiseFrom(_db, code);
}

SqliteStatement& SqliteStatement::bindInt(int index, int value)
{
    const int rc = sqlite3_bind_int(_stmt, index, value);
    if (rc != SQLITE_OK)
        raise(rc);
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any other code, such as SQLITE_BUSY once the busy timeout runs out, raises.
    raise(rc);
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(_stmt);
}

bool SqliteStatement::columnIsNull(int column) const
{
    return sqlite3_column_type(_stmt, column) == SQLITE_NULL;
}

int SqliteStatement::columnType(int column) const
{
    return sqlite3_column_type(_stmt, column);
}

int SqliteStatement::columnInt(int column) const
{
    return sqlite3_column_int(_stmt, column);
}

long long SqliteStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(_stmt, column);
}

double SqliteStatement::columnDouble(int column) const
{
    return sqlite3_column_double(_stmt, column);
}

QString SqliteStatement::columnText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    if (!text)
        return {};
    // The length comes from sqlite3_column_bytes, called after sqlite3_column_text so that it
    // counts the UTF-8 bytes.
    return QString::fromUtf8(text, sqlite3_column_bytes(_stmt, column));
}

std::string_view SqliteStatement::columnUtf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    if (!text)
        return {};
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(_stmt, column)));
}

QString TextColumnReader::read(const SqliteStatement& stmt, int column)
{
    const std::string_view bytes = stmt.columnUtf8(column);
    // NULL and empty text both give an empty view and share one cached result; _valid stops the
    // first call from matching the empty initial bytes. For rows "A", "A", "B", the second call
    // returns the kept string and only the third converts.
    if (_valid && bytes == std::string_view(_lastBytes))
        return _last;
    _valid = true;
    _lastBytes.assign(bytes.data(), bytes.size());
    _last = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return _last;
}

SqliteDb::SqliteDb(const QString& path)
{
    open(path);
}

SqliteDb::SqliteDb(SqliteDb&& other) noexcept
    : _db(std::exchange(other._db, nullptr))
{
}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept
{
    if (this != &other) {
        close();
        _db = std::exchange(other._db, nullptr);
    }
    return *this;
}

SqliteDb::~SqliteDb()
{
    close();
}

void SqliteDb::open(const QString& path)
{
    // Closing first lets open run again on a live object without leaving the old connection open.
    close();
    sqlite3* db = nullptr;
    // Read-write without create: a missing file is an error, never a new empty database. The path is
    // a plain file name: the engine takes "" and ":memory:" for new private databases and may be built
    // to read a name that starts with "file:" as an address with options (another file,
    // "mode=memory", ...); an absolute path is none of these. (Qt's own path classes would read a
    // leading ':' as a resource, hence the plain text joining.)
    if (path.isEmpty())
        throw SQLiteException(SQLITE_CANTOPEN, QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)));
    // A relative "tasks.db" becomes the current directory plus "/tasks.db".
    const QString fileName = path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // The engine can return a handle even when opening fails, and that handle must be closed.
        sqlite3_close(db);
        throw SQLiteException(rc & 0xff, text);
    }
    // With extended codes off, later calls return primary result codes.
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    _db = db;
}

void SqliteDb::close() noexcept
{
    if (_db)
        sqlite3_close_v2(_db);
    _db = nullptr;
}

SqliteStatement SqliteDb::prepare(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    return prepare(utf8.constData());
}

SqliteStatement SqliteDb::prepare(const char* sql)
{
    if (!_db)
        throw SQLiteException(SQLITE_MISUSE, QStringLiteral("no open database"));
    sqlite3_stmt* stmt = nullptr;
    // With a null tail pointer, only the first statement of the text is compiled and any text
    // after it is ignored.
    const int rc = sqlite3_prepare_v2(_db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        raiseFrom(_db, rc);
    }
    if (!stmt) // empty text or only a comment
        throw SQLiteException(SQLITE_MISUSE, QStringLiteral("empty statement"));
    return SqliteStatement(_db, stmt);
}

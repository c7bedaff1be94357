// A small RAII wrapper of the sqlite3 C API for the project database reader.
#pragma once

#include <QString>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class SqliteDb;

// One prepared statement; finalised when it goes out of scope. Errors raise SQLiteException.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters count from 1.
    SqliteStatement& bindInt(int index, int value);
    // One step: true when a row is ready, false when the statement has run to completion.
    bool step();
    // Steps until the statement completes (for statements without rows).
    void run();

    int columnCount() const;
    bool columnIsNull(int column) const;
    // The storage class of the column's value (SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, ...).
    int columnType(int column) const;
    int columnInt(int column) const;
    long long columnInt64(int column) const;
    double columnDouble(int column) const;
    // The column as UTF-8 text converted to QString; NULL gives "".
    QString columnText(int column) const;
    // The column's UTF-8 bytes, valid until the next step (NULL gives an empty view).
    std::string_view columnUtf8(int column) const;

    // Releases the statement now (the destructor does it otherwise).
    void finalize() noexcept;

private:
    friend class SqliteDb;
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt)
        : _db(db)
        , _stmt(stmt)
    {
    }
    [[noreturn]] void raise(int code) const;

    sqlite3* _db = nullptr;
    sqlite3_stmt* _stmt = nullptr;
};

// Repeated texts of a column (the time of a measurement, keys that repeat over a line) share one
// string instead of one copy per row: the last text read is kept and handed out again while the
// column's bytes stay the same.
class TextColumnReader {
public:
    QString read(const SqliteStatement& stmt, int column);

private:
    bool _valid = false;
    std::string _lastBytes;
    QString _last;
};

// One connection to an existing database file, opened read-write (never created), with a bounded
// busy timeout and the engine's defensive settings (the files come from outside: no schema tricks,
// no functions with side effects from views or triggers). Closed when it goes out of scope.
class SqliteDb {
public:
    // How long a call waits for a lock held by another connection before it fails.
    static constexpr int BusyTimeoutMs = 1000;

    SqliteDb() = default;
    // Opens the file; raises SQLiteException when it cannot be opened.
    explicit SqliteDb(const QString& path);
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    ~SqliteDb();

    void open(const QString& path);
    void close() noexcept;
    bool isOpen() const { return _db != nullptr; }

    // Prepares one statement from UTF-8 text; raises SQLiteException.
    SqliteStatement prepare(const QString& sql);
    SqliteStatement prepare(const char* sql);

    sqlite3* handle() const { return _db; }

private:
    sqlite3* _db = nullptr;
};

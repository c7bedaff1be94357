// The floor of the task data load: every column of every row of the tables it reads, read once.
#pragma once

#include "core/database/SqliteDb.h"

#include <sqlite3.h>

#include <chrono>

namespace bench {

// Reads every column of every row of DPV, DP_ABMN and Measures once through the sqlite3 API (each
// value in its stored type) and returns the seconds it took.
inline double readEveryRowSeconds(const QString& path)
{
    SqliteDb db(path);
    const auto start = std::chrono::steady_clock::now();
    long long sink = 0;
    for (const char* sql : {"SELECT * FROM DPV", "SELECT * FROM DP_ABMN", "SELECT * FROM Measures"}) {
        SqliteStatement stmt = db.prepare(sql);
        const int columns = stmt.columnCount();
        while (stmt.step()) {
            for (int c = 0; c < columns; ++c) {
                switch (stmt.columnType(c)) {
                case SQLITE_INTEGER:
                    sink += stmt.columnInt64(c);
                    break;
                case SQLITE_FLOAT:
                    sink += static_cast<long long>(stmt.columnDouble(c));
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB:
                    sink += static_cast<long long>(stmt.columnUtf8(c).size());
                    break;
                default:
                    break;
                }
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The sum keeps the reads from being optimised away.
    static volatile long long keep = 0;
    keep = keep + sink;
    return seconds;
}

} // namespace bench

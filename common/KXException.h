// The exception type the program raises for expected failures whose text the user sees.
#pragma once

#include <QString>
#include <stdexcept>

class KXException : public std::runtime_error {
public:
    explicit KXException(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const noexcept { return _message; }

private:
    QString _message;
};

// A failure reported by the SQLite engine ("SQLite Error %d - %s").
class SQLiteException : public KXException {
public:
    SQLiteException(int code, const QString& text)
        : KXException(QStringLiteral("SQLite Error %1 - %2").arg(code).arg(text)), _code(code) {}
    int code() const noexcept { return _code; }

private:
    int _code;
};

// A text that does not convert to a number or a date-time ("'x' is not a valid integer value").
class ConvertException : public KXException {
public:
    using KXException::KXException;
};

// A file that cannot be opened, read or written.
class FileIOException : public KXException {
public:
    using KXException::KXException;
};

// A converter's log lines kept as one UTF-8 text, so a log with a line per receiver costs its
// characters rather than a string per line.
#pragma once

#include "protocols/ByteBuffer.h"

#include <QString>
#include <QStringList>

#include <vector>

class LogLines {
public:
    LogLines& operator<<(const QString& line);
    // Room for a line of at most `length` ASCII characters, written in place; hand its end to
    // endAsciiLine(). For lines made by the thousand, such as one per receiver.
    char* asciiLineRoom(qsizetype length) { return _utf8.room(length + 1); }
    void endAsciiLine(const char* end)
    {
        _utf8.advance(end);
        endLine();
    }
    // Every line of `lines`, in order.
    LogLines& operator<<(const QStringList& lines);
    // Room for about `bytes` UTF-8 bytes in `lines` lines, so a long log grows without copies.
    void reserve(qsizetype lines, qsizetype bytes);

    qsizetype size() const { return static_cast<qsizetype>(_ends.size()); }
    bool isEmpty() const { return _ends.empty(); }
    QString at(qsizetype i) const;
    QStringList lines() const;
    // The lines joined by line feeds, as the log memo shows them.
    QString text() const;

private:
    void endLine()
    {
        _ends.push_back(_utf8.size());
        _utf8.append('\n');
    }

    ByteBuffer _utf8;             // every line followed by a line feed
    std::vector<qsizetype> _ends; // where each line's line feed stands in _utf8
};

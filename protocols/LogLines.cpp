/*
 * Appends each line as UTF-8 followed by a line feed and records where each feed stands, so a line
 * is the bytes between two consecutive offsets.
 */
#include "protocols/LogLines.h"

#include <algorithm>

LogLines& LogLines::operator<<(const QString& line)
{
    _utf8.append(line.toUtf8());
    endLine();
    return *this;
}

LogLines& LogLines::operator<<(const QStringList& lines)
{
    for (const QString& line : lines)
        *this << line;
    return *this;
}

void LogLines::reserve(qsizetype lines, qsizetype bytes)
{
    _ends.reserve(static_cast<size_t>(std::max<qsizetype>(lines, 0)));
    _utf8.room(std::max<qsizetype>(bytes, 0));
}

QString LogLines::at(qsizetype i) const
{
    if (i < 0 || i >= size())
        return {};
    const qsizetype start = i == 0 ? 0 : _ends[static_cast<size_t>(i - 1)] + 1;
    return QString::fromUtf8(_utf8.data() + start, _ends[static_cast<size_t>(i)] - start);
}

QStringList LogLines::lines() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out << at(i);
    return out;
}

QString LogLines::text() const
{
    return isEmpty() ? QString() : QString::fromUtf8(_utf8.data(), _utf8.size() - 1);
}

// A converter's log lines kept as one UTF-8 text, so a log with a line per receiver costs its
// characters rather than a string per line.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class LogLines {
public:
    LogLines& operator<<(const QString& line);
    // A line of Latin-1 characters (numbers and the like), added without a string of its own.
    LogLines& appendLatin1(const char* text, qsizetype length);
    // Every line of `lines`, in order.
    LogLines& operator<<(const QStringList& lines);
    // Room for about `bytes` UTF-8 bytes in `lines` lines, so a long log grows without copies.
    void reserve(qsizetype lines, qsizetype bytes);

    qsizetype size() const { return static_cast<qsizetype>(_ends.size()); }
    bool isEmpty() const { return _ends.empty(); }
    QString at(qsizetype i) const;
    QStringList lines() const;
    // The lines joined by line feeds, as the log memo shows them.
    QString text() const { return QString::fromUtf8(_utf8); }

private:
    void startLine();
    void endLine() { _ends.push_back(_utf8.size()); }

    QByteArray _utf8;
    std::vector<qsizetype> _ends; // where each line ends in _utf8
};

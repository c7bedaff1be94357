// Number readers for the older system's ADR and ORG text files, over a Pascal-style text file.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <span>

// An 8-bit (Windows-1252) text file opened for reading, consumed the way the platform's text files
// are: character by character or line by line. A line ends at a carriage return (a line feed right
// after it belongs to the same line end) or at a lone line feed.
class TDTextFile {
public:
    static constexpr char EndOfFileChar = 26;

    explicit TDTextFile(QByteArray content);
    // The whole file; raises FileIOException when it cannot be opened or read.
    static TDTextFile open(const QString& path);

    bool eof() const { return _pos >= _bytes.size(); }
    // True when the next character is a carriage return or the file has ended.
    bool eoln() const;
    // The next character, consumed; EndOfFileChar at the end (nothing is consumed then).
    char readChar();
    char peekChar() const;
    // The rest of the current line without its line end, which is consumed (Readln(f, s)).
    QString readLine();
    // Moves to the start of the next line (Readln(f)).
    void skipLine();
    // Read(f, Integer): skips blanks, tabs and line ends, then takes the text up to the next blank,
    // tab, line end or the end of the file (not consumed). 0 at the end of the file; raises
    // ConvertException "Invalid numeric input" when the text is no 32-bit integer.
    int readInteger();
    qsizetype position() const { return _pos; }

private:
    QByteArray _bytes;
    qsizetype _pos = 0;
};

// The most values one call of the multi-value readers takes.
constexpr int MaxTextValues = 50;
constexpr double MissingRealValue = -1e38;
// values[i] holds value number i + 1.
using TRealValues = std::array<double, MaxTextValues>;

// Reads the next signed integer run of the file; see the notes in the .cpp on what it consumes.
// True when one was read; value is 0 otherwise. atLineEnd tells whether the line has ended.
bool ReadIntegerFromText(TDTextFile& file, int& value, bool& atLineEnd);
// Reads one line and the first `count` reals of it (separated by a blank, a tab or a comma; "*"
// stands for a missing value). Every entry of values starts as MissingRealValue. `line` gets the
// trimmed line. True when all `count` values were read.
bool ReadRealsFromText(TDTextFile& file, int count, TRealValues& values, QString& line);
// Reads one line (up to its line feed) keeping only blanks, tabs, signs and digits, and the first
// `count` integers of it into values[0..count-1]; those read before a failure stay stored.
bool ReadIntegersFromText(TDTextFile& file, int count, std::span<int> values, QString& line);
// The decimal text of value ("-7").
QString IntToText(int value);

// The numbers of an ORG file's data lines read straight from its bytes, with the very results of
// the common Pascal-style readers (ReadIntegerFromText and TDTextFile) on the same text.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class OrgDataLineReader {
public:
    // Reads `bytes` (CR LF line ends) from `position` on, where a TDTextFile over them stands.
    OrgDataLineReader(const QByteArray& bytes, qsizetype position);

    bool eof() const { return _pos >= _end; }
    // True when the next character is a carriage return or the file has ended.
    bool eoln() const { return _pos >= _end || *_pos == '\r'; }
    // As ReadIntegerFromText: the next run of digits and signs, skipping what lies between.
    bool readIntegerRun(int& value, bool& atLineEnd);
    // As TDTextFile::readInteger: the next blank-separated token of the file, 0 at its end; raises
    // ConvertException "Invalid numeric input" when the token is no integer.
    int readInteger();
    // The rest of the line without its line end, which is consumed.
    QString readLine();
    // The same as the file's bytes (valid while the reader lives).
    QByteArrayView readLineBytes();
    void skipLine();
    // Up to and including the next line feed.
    void dropRestOfLine();

private:
    char readChar();

    QByteArray _bytes; // keeps the bytes alive while _pos walks them
    const char* _pos;
    const char* _end;
};

// The whole number the text spells, as tryStrToInt reads it; nullopt otherwise.
std::optional<int> wholeNumberOf(const char* begin, const char* end);

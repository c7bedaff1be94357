// Byte-exact building blocks of the export files: Windows-1252 text, CR LF lines and the number forms.
#pragma once

#include <QDateTime>
#include <QString>
#include <string>
#include <string_view>

namespace ExportText {

// The general float text, byte for byte the same as formatFloat(value, ffGeneral, precision,
// expDigits), but without building a QString: exports write hundreds of thousands of numbers.
void appendGeneral(std::string& out, double value, int precision = 15, int expDigits = 0);
// The same for formatFloat(value, ffFixed, precision, digits).
void appendFixed(std::string& out, double value, int precision, int digits);
// A picture format "0.000…" with `decimals` zeros after the point: at least one integer digit,
// exactly `decimals` decimals, halves rounded away from zero, no "-" on a value that shows as 0.
void appendPattern(std::string& out, double value, int decimals);
void appendInt(std::string& out, long long value);

std::string general(double value, int precision = 15, int expDigits = 0);
std::string fixed(double value, int precision, int digits);
std::string pattern(double value, int decimals);

// "yyyy-mm-dd hh:mm:ss", the time left out when the value is exactly midnight.
QString dateTimeText(const QDateTime& value);

// Text for a field that must stay on one line: CR, LF and TAB become blanks, so a name from a
// database can neither start a new line of the file nor add a column.
QString singleLine(const QString& text);

} // namespace ExportText

// A whole export file built in memory and written in one go, so that a failure never leaves a
// half-written file behind that claims to be an export.
class ExportTextFile {
public:
    ExportTextFile() { _bytes.reserve(1 << 16); }

    // Unicode text, encoded as Windows-1252 ('?' for what it cannot hold).
    ExportTextFile& text(const QString& value);
    // Text that is ASCII already (fixed strings of the formats, numbers).
    ExportTextFile& ascii(std::string_view value)
    {
        _bytes.append(value);
        return *this;
    }
    ExportTextFile& ch(char c)
    {
        _bytes.push_back(c);
        return *this;
    }
    ExportTextFile& tab() { return ch('\t'); }
    ExportTextFile& general(double value, int precision = 15, int expDigits = 0)
    {
        ExportText::appendGeneral(_bytes, value, precision, expDigits);
        return *this;
    }
    ExportTextFile& fixed(double value, int precision, int digits)
    {
        ExportText::appendFixed(_bytes, value, precision, digits);
        return *this;
    }
    ExportTextFile& pattern(double value, int decimals)
    {
        ExportText::appendPattern(_bytes, value, decimals);
        return *this;
    }
    ExportTextFile& integer(long long value)
    {
        ExportText::appendInt(_bytes, value);
        return *this;
    }
    ExportTextFile& endLine()
    {
        _bytes.append("\r\n", 2);
        return *this;
    }
    // A whole line of Unicode text.
    ExportTextFile& line(const QString& value) { return text(value).endLine(); }
    ExportTextFile& asciiLine(std::string_view value) { return ascii(value).endLine(); }

    // Room for the whole file, so that it is not copied while it grows.
    void reserve(size_t bytes) { _bytes.reserve(bytes); }

    std::string& bytes() { return _bytes; }
    const std::string& bytes() const { return _bytes; }

    // Writes the file atomically; raises FileIOException (the old file, if any, is left as it was).
    void saveTo(const QString& path) const;

private:
    std::string _bytes;
};

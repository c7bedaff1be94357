/*
 * Reads integers and lines from an ORG file's bytes in memory by moving one pointer over them.
 * readInteger takes blank-separated tokens and readIntegerRun takes runs of digits and signs; both
 * pass the token's text to wholeNumberOf to decide whether it is a whole number. A CR LF pair
 * counts as one line end.
 */
#include "protocols/OrgDataLineReader.h"

#include "common/Cp1252.h"
#include "common/KXException.h"
#include "common/TD_Utils.h"

#include <array>
#include <charconv>

namespace {

bool isDigitOrSign(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-';
}

// Blanks, tabs and line ends separate the tokens TDTextFile::readInteger reads; a table answers
// for every byte at once.
constexpr std::array<bool, 256> BlankOrLineEnd = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {' ', '\t', '\r', '\n'})
        table[c] = true;
    return table;
}();

bool isBlankOrLineEnd(char c)
{
    return BlankOrLineEnd[static_cast<unsigned char>(c)];
}

} // namespace

std::optional<int> wholeNumberOf(const char* begin, const char* end)
{
    // The usual case, a short run of digits with or without a minus, needs no general parser.
    {
        const char* p = begin;
        const bool negative = p != end && *p == '-';
        if (negative)
            ++p;
        // Nine digits at most keep the value below 10^9, so the sum cannot overflow an int. Other
        // text, such as " 42", "+7" or an empty token, goes to the general rule.
        if (p != end && end - p <= 9) {
            int value = 0;
            while (p != end && *p >= '0' && *p <= '9')
                value = value * 10 + (*p++ - '0');
            if (p == end)
                return negative ? -value : value;
        }
    }
    while (begin != end && *begin == ' ')
        ++begin;
    const char* const first = begin;
    if (begin != end && *begin == '+')
        ++begin;
    // One sign only: "+-3" and "++3" are no numbers.
    if (begin != end && (*begin == '+' || *begin == '-') && begin > first)
        return std::nullopt;
    int value = 0;
    // from_chars takes a minus but no plus, so a single plus is stepped over first. Any trailing
    // character, as in "12a", makes the text no number.
    const auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// A position past the end is clamped, so the reader starts at eof.
OrgDataLineReader::OrgDataLineReader(const QByteArray& bytes, qsizetype position)
    : _bytes(bytes)
    , _pos(_bytes.constData() + std::min(position, _bytes.size()))
    , _end(_bytes.constData() + _bytes.size())
{
}

char OrgDataLineReader::readChar()
{
    // At the end it answers EndOfFileChar without moving.
    return eof() ? TDTextFile::EndOfFileChar : *_pos++;
}

bool OrgDataLineReader::readIntegerRun(int& value, bool& atLineEnd)
{
    value = 0;
    // A call made at a line's end reads from the next line.
    if (eoln())
        skipLine();
    char ch = TDTextFile::EndOfFileChar;
    // Blanks and letters are stepped over. The loop also stops before a carriage return, at a line
    // feed, or at the file's end.
    for (;;) {
        ch = readChar();
        if (isDigitOrSign(ch) || ch == '\n' || eoln())
            break;
    }
    const char* runStart = _pos;
    const char* runEnd = _pos;
    if (isDigitOrSign(ch)) {
        runStart = _pos - 1;
        while (_pos < _end && isDigitOrSign(*_pos))
            ++_pos;
        runEnd = _pos;
        // The character that ends the run is consumed with it.
        ch = readChar();
    }
    atLineEnd = eoln() || ch == '\n';
    // With no run found, the text is empty, so the result is False with value 0.
    if (const auto v = wholeNumberOf(runStart, runEnd)) {
        value = *v;
        return true;
    }
    return false;
}

int OrgDataLineReader::readInteger()
{
    const char* p = _pos;
    while (p < _end && isBlankOrLineEnd(*p))
        ++p;
    // Only blanks are left: 0 is returned and nothing is raised.
    if (p == _end) {
        _pos = p;
        return 0;
    }
    const char* const start = p;
    // A short run of digits, with or without a minus, is read on the way; anything else goes to
    // the general rule.
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    const char* const digits = p;
    int value = 0;
    // The same nine-digit bound as in wholeNumberOf. For example, "-123 " yields -123 here.
    while (p < _end && static_cast<unsigned>(*p - '0') < 10u && p - digits < 9)
        value = value * 10 + (*p++ - '0');
    // "12x", or a tenth digit, goes on to the whole-token rule.
    if (p > digits && (p == _end || isBlankOrLineEnd(*p))) {
        _pos = p;
        return negative ? -value : value;
    }
    while (p < _end && !isBlankOrLineEnd(*p))
        ++p;
    _pos = p;
    if (const auto v = wholeNumberOf(start, p))
        return *v;
    // The reader already stands after the bad token.
    throw ConvertException(QStringLiteral("Invalid numeric input"));
}

QString OrgDataLineReader::readLine()
{
    return Cp1252::decode(readLineBytes().toByteArray());
}

QByteArrayView OrgDataLineReader::readLineBytes()
{
    const char* start = _pos;
    while (_pos < _end && *_pos != '\r' && *_pos != '\n')
        ++_pos;
    const QByteArrayView line(start, _pos - start);
    skipLine();
    return line;
}

void OrgDataLineReader::skipLine()
{
    while (_pos < _end && *_pos != '\r' && *_pos != '\n')
        ++_pos;
    if (_pos < _end) {
        // A lone CR or a lone LF also ends a line.
        if (*_pos == '\r' && _pos + 1 < _end && _pos[1] == '\n')
            ++_pos;
        ++_pos;
    }
}

void OrgDataLineReader::dropRestOfLine()
{
    // Unlike skipLine, only a line feed stops here, so a CR is consumed like any other byte.
    while (!eof() && readChar() != '\n') {
    }
}

#include "common/TD_Utils.h"

#include "common/Cp1252.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"

#include <QFile>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

TDTextFile::TDTextFile(QByteArray content)
    : _bytes(std::move(content))
{
}

TDTextFile TDTextFile::open(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileIOException(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileIOException(QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()));
    return TDTextFile(std::move(bytes));
}

bool TDTextFile::eoln() const
{
    return eof() || _bytes[_pos] == '\r';
}

char TDTextFile::peekChar() const
{
    return eof() ? EndOfFileChar : _bytes[_pos];
}

char TDTextFile::readChar()
{
    return eof() ? EndOfFileChar : _bytes[_pos++];
}

QString TDTextFile::readLine()
{
    const qsizetype start = _pos;
    while (!eof() && _bytes[_pos] != '\r' && _bytes[_pos] != '\n')
        ++_pos;
    const QString line = Cp1252::decode(_bytes.mid(start, _pos - start));
    if (!eof()) {
        if (_bytes[_pos] == '\r' && _pos + 1 < _bytes.size() && _bytes[_pos + 1] == '\n')
            ++_pos;
        ++_pos;
    }
    return line;
}

void TDTextFile::skipLine()
{
    readLine();
}

int TDTextFile::readInteger()
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!eof() && isSpace(_bytes[_pos]))
        ++_pos;
    if (eof())
        return 0;
    const qsizetype start = _pos;
    while (!eof() && !isSpace(_bytes[_pos]))
        ++_pos;
    if (const auto v = tryStrToInt(QString::fromLatin1(_bytes.mid(start, _pos - start))))
        return *v;
    throw ConvertException(QStringLiteral("Invalid numeric input"));
}

namespace {

bool isDigitOrSign(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-';
}

// Blanks and control characters off both ends.
QString trimControls(const QString& text)
{
    return TrimBlanks(text).toString();
}

// The next value's text of `rest`: the part before its first blank, tab or comma (the whole rest
// when it holds none). Unless it is the last value, the rest becomes what follows that one
// separator, trimmed, with one blank appended. nullopt when the rest is empty.
std::optional<QString> nextValueText(QString& rest, bool last)
{
    if (rest.isEmpty())
        return std::nullopt;
    qsizetype sep = -1;
    for (qsizetype i = 0; i < rest.size(); ++i)
        if (rest[i] == QLatin1Char(' ') || rest[i] == QLatin1Char('\t') || rest[i] == QLatin1Char(',')) {
            sep = i;
            break;
        }
    const QString text = sep < 0 ? rest : rest.left(sep);
    if (!last)
        rest = trimControls(sep < 0 ? QString() : rest.mid(sep + 1)) + QLatin1Char(' ');
    return text;
}

// A decimal real in "." syntax, blanks around allowed; no "inf", "nan" or hexadecimal forms.
std::optional<double> toReal(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool digit = false;
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            digit = true;
        else if (u != '+' && u != '-' && u != '.' && u != 'e' && u != 'E')
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    const std::optional<double> v = tryStrToFloat(t);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

void tooManyValues()
{
    prompter().showMessage(QStringLiteral("ERROR (TD_Utils): Attempt to read too many real variables! (max=%1)")
                               .arg(MaxTextValues));
}

} // namespace

// Runs of "+", "-" and digits are read; everything between them is skipped. The character that
// ends a run is consumed, so a number right before a CR LF line end takes the CR with it and the
// next call meets the lone LF: it answers False with atLineEnd True. A call that starts at a line
// end moves on to the next line, so successive calls walk across lines.
bool ReadIntegerFromText(TDTextFile& file, int& value, bool& atLineEnd)
{
    value = 0;
    if (file.eoln())
        file.skipLine();
    char ch = TDTextFile::EndOfFileChar;
    for (;;) {
        ch = file.readChar();
        if (isDigitOrSign(ch) || ch == '\n' || file.eoln())
            break;
    }
    QString text;
    while (isDigitOrSign(ch)) {
        text += QLatin1Char(ch);
        ch = file.readChar();
    }
    atLineEnd = file.eoln() || ch == '\n';
    if (const auto v = tryStrToInt(text)) {
        value = *v;
        return true;
    }
    return false;
}

bool ReadRealsFromText(TDTextFile& file, int count, TRealValues& values, QString& line)
{
    values.fill(MissingRealValue);
    if (count > MaxTextValues) {
        tooManyValues();
        return false;
    }
    if (file.eof())
        return false;
    line = trimControls(file.readLine());
    QString rest = line;
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const auto text = nextValueText(rest, i == count - 1);
        if (!text)
            return false;
        if (const auto v = toReal(*text))
            values[static_cast<size_t>(i)] = *v;
        else if (text->trimmed() != QLatin1String("*"))
            ok = false; // "*" is a missing value that counts as read
    }
    return ok;
}

bool ReadIntegersFromText(TDTextFile& file, int count, std::span<int> values, QString& line)
{
    if (count > MaxTextValues) {
        tooManyValues();
        return false;
    }
    if (count > static_cast<int>(values.size()) || file.eof())
        return false;
    QString kept;
    for (;;) {
        if (file.eof())
            break;
        const char ch = file.readChar();
        if (ch == ' ' || ch == '\t' || isDigitOrSign(ch))
            kept += QLatin1Char(ch);
        if (ch == '\n')
            break;
    }
    line = trimControls(kept);
    QString rest = line;
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const auto text = nextValueText(rest, i == count - 1);
        if (!text)
            return false;
        const auto v = toReal(*text);
        const double rounded = v ? std::nearbyint(*v) : 0.0;
        if (v && rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max())
            values[static_cast<size_t>(i)] = static_cast<int>(rounded);
        else
            ok = false;
    }
    return ok;
}

QString IntToText(int value)
{
    return QString::number(value);
}

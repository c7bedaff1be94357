#include "core/export/ExportText.h"

#include "common/AtomicFile.h"
#include "common/Cp1252.h"

#include <QByteArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A decimal number: significant digits (no trailing zeros, at least one) and the decimal exponent
// of the first digit. 1.5e-7 is digits "15", exponent -7.
struct Decimal {
    bool negative = false;
    char digits[48] = {'0'};
    int count = 1;
    int exponent = 0;
    bool isZero() const { return count == 1 && digits[0] == '0'; }
};

// Reads to_chars' scientific text "d.ddde-xx" into digits and exponent.
void readScientific(const char* begin, const char* end, Decimal& d)
{
    int count = 0; // a local count: stores into d.digits could alias d.count
    const char* p = begin;
    for (; p != end && *p != 'e'; ++p)
        if (*p != '.')
            d.digits[count++] = *p;
    d.count = count;
    int exponent = 0;
    if (p != end) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        for (; p != end; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (negative)
            exponent = -exponent;
    }
    d.exponent = exponent;
}

void trimZeros(Decimal& d)
{
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
}

// Keeps `keep` digits of d, halves rounded away from zero by the digit that follows.
void roundHalfAway(Decimal& d, int keep)
{
    if (d.count <= keep)
        return;
    const bool up = d.digits[keep] >= '5';
    d.count = keep;
    if (!up)
        return;
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9')
        d.digits[i--] = '0';
    if (i < 0) {
        d.digits[0] = '1'; // 999.. became 000..: one digit more in front
        ++d.exponent;
    } else {
        ++d.digits[i];
    }
}

// Where the digits of a shortest round-trip text after the first `keep` lie against half a unit
// of digit `keep`: -1 below, +1 above, 0 too close to tell. The exact binary value lies within half
// an ulp of that text (under 1.2 units of a 16th digit, 12 units of a 17th), so outside that
// margin it rounds to the same side as the text.
int tailSide(const Decimal& shortest, int keep)
{
    const int len = shortest.count - keep;
    if (len < 1 || len > 17)
        return 0;
    long long tail = 0, mid = 5;
    for (int i = keep; i < shortest.count; ++i)
        tail = tail * 10 + (shortest.digits[i] - '0');
    for (int i = 1; i < len; ++i)
        mid *= 10;
    const long long margin = shortest.count >= 17 ? 12 : shortest.count == 16 ? 3 : 1;
    const long long diff = tail - mid;
    return diff >= margin ? 1 : diff <= -margin ? -1 : 0;
}

// The shortest round-trip text of a normal, finite |value| (false for subnormal numbers, whose
// shortest text says too little about their exact value).
bool shortestDigits(double value, Decimal& d)
{
    const double a = std::fabs(value);
    if (!(a >= std::numeric_limits<double>::min()) || !std::isfinite(a))
        return false;
    char buf[80];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    readScientific(buf, r.ptr, d);
    d.negative = value < 0;
    return true;
}

// The value rounded to `precision` significant digits, halves away from zero, exactly as
// formatFloat rounds: by the value's exact binary expansion. The shortest round-trip text gives the
// answer directly when it is short enough; otherwise the correctly rounded text of to_chars does,
// except at a possible exact half-way case, which is decided from 41 digits like formatFloat does.
Decimal toDecimal(double value, int precision)
{
    Decimal d;
    if (value == 0.0)
        return d;
    d.negative = value < 0;
    const double a = std::fabs(value);
    char buf[80];
    // Subnormal numbers carry too few bits for their shortest text to be the rounded value.
    if (precision <= 15 && shortestDigits(value, d)) {
        if (d.count <= precision) {
            trimZeros(d);
            return d;
        }
        if (tailSide(d, precision) != 0) {
            roundHalfAway(d, precision);
            trimZeros(d);
            return d;
        }
        if (!(d.count == precision + 1 && d.digits[precision] == '5')) {
            const auto r2 = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, precision - 1);
            readScientific(buf, r2.ptr, d);
            trimZeros(d);
            return d;
        }
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 40);
    readScientific(buf, r.ptr, d);
    roundHalfAway(d, precision);
    trimZeros(d);
    return d;
}

void appendExponent(std::string& out, int exponent, int minDigits, bool alwaysSign)
{
    out.push_back('E');
    if (exponent < 0)
        out.push_back('-');
    else if (alwaysSign)
        out.push_back('+');
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::abs(exponent));
    const int n = static_cast<int>(r.ptr - buf);
    for (int i = n; i < minDigits; ++i)
        out.push_back('0');
    out.append(buf, r.ptr);
}

void appendScientific(std::string& out, const Decimal& d, int minExpDigits)
{
    if (d.negative)
        out.push_back('-');
    out.push_back(d.digits[0]);
    if (d.count > 1) {
        out.push_back('.');
        out.append(d.digits + 1, static_cast<size_t>(d.count - 1));
    }
    appendExponent(out, d.isZero() ? 0 : d.exponent, minExpDigits, false);
}

// Positional text of the digits; with minDecimals, zeros are added up to that many decimals.
void appendPositional(std::string& out, const Decimal& d, int minDecimals = 0)
{
    if (d.negative)
        out.push_back('-');
    int decimals = 0;
    if (d.exponent < 0) {
        out.append("0.");
        out.append(static_cast<size_t>(-d.exponent - 1), '0');
        out.append(d.digits, static_cast<size_t>(d.count));
        decimals = d.count - d.exponent - 1;
    } else {
        const int intDigits = d.exponent + 1;
        if (d.count <= intDigits) {
            out.append(d.digits, static_cast<size_t>(d.count));
            out.append(static_cast<size_t>(intDigits - d.count), '0');
            if (minDecimals > 0)
                out.push_back('.');
        } else {
            out.append(d.digits, static_cast<size_t>(intDigits));
            out.push_back('.');
            out.append(d.digits + intDigits, static_cast<size_t>(d.count - intDigits));
            decimals = d.count - intDigits;
        }
    }
    if (decimals < minDecimals)
        out.append(static_cast<size_t>(minDecimals - decimals), '0');
}

bool appendNonFinite(std::string& out, double value)
{
    if (std::isnan(value)) {
        out.append("NAN");
        return true;
    }
    if (std::isinf(value)) {
        out.append(value < 0 ? "-INF" : "INF");
        return true;
    }
    return false;
}

} // namespace

namespace ExportText {

void appendGeneral(std::string& out, double value, int precision, int expDigits)
{
    if (appendNonFinite(out, value))
        return;
    precision = std::clamp(precision, 1, 17);
    expDigits = std::max(expDigits, 0);
    const Decimal d = toDecimal(value, precision);
    if (d.isZero() || (d.exponent >= -5 && d.exponent + 1 <= precision))
        appendPositional(out, d);
    else
        appendScientific(out, d, std::min(expDigits, 4));
}

void appendFixed(std::string& out, double value, int precision, int digits)
{
    if (appendNonFinite(out, value))
        return;
    precision = std::clamp(precision, 1, 17);
    digits = std::clamp(digits, 0, 18);
    const Decimal d = toDecimal(value, precision);
    if (!d.isZero() && d.exponent + 1 > precision) {
        appendScientific(out, d, 0);
        return;
    }
    if (d.isZero()) {
        appendPositional(out, Decimal{}, digits);
        return;
    }
    // One rounding, half away from zero on the exact value, at whichever limit is tighter:
    // `precision` significant digits or `digits` decimals. d.exponent is the exact value's or, when
    // rounding to `precision` carried into a new digit, one more; the carry then happens at the
    // decimal limit too, so both give the same text.
    const int keep = d.exponent + 1 + digits;
    if (keep >= precision) {
        appendPositional(out, d, digits);
        return;
    }
    if (keep >= 1) {
        appendPositional(out, toDecimal(value, keep), digits);
        return;
    }
    // Less than one unit of the last decimal: one unit when the exact value reaches its half.
    char buf[80];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 40);
    Decimal exact;
    readScientific(buf, r.ptr, exact);
    Decimal unit;
    if (exact.exponent + 1 + digits == 0 && exact.digits[0] >= '5') {
        unit.digits[0] = '1';
        unit.exponent = -digits;
        unit.negative = value < 0;
    }
    appendPositional(out, unit, digits);
}

void appendPattern(std::string& out, double value, int decimals)
{
    if (appendNonFinite(out, value))
        return;
    decimals = std::clamp(decimals, 0, 30);
    // 18 significant digits, as the platform's extended-precision conversion sees the value; the
    // shortest text gives the same answer when it needs no rounding or is clearly off the half.
    Decimal d;
    bool done = value == 0.0;
    Decimal s;
    if (!done && shortestDigits(value, s)) {
        const int keep = s.exponent + 1 + decimals;
        if (keep >= s.count && keep <= 15) {
            d = s, done = true;
        } else if (keep >= 1 && keep < s.count && tailSide(s, keep) != 0) {
            d = s, done = true;
            roundHalfAway(d, keep);
        }
    }
    if (!done) {
        char buf[80];
        const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 17);
        readScientific(buf, r.ptr, d);
        d.negative = value < 0;
    }
    // The digits of |value| x 10^decimals, rounded to an integer; m[0] holds a carry.
    std::string m = "0";
    const int keep = d.exponent + 1 + decimals;
    if (value != 0.0 && keep == 0) {
        m[0] = d.digits[0] >= '5' ? '1' : '0';
    } else if (value != 0.0 && keep > 0) {
        const int take = std::min(keep, d.count);
        m.append(d.digits, static_cast<size_t>(take));
        m.append(static_cast<size_t>(keep - take), '0');
        if (keep < d.count && d.digits[keep] >= '5') {
            size_t i = m.size() - 1;
            while (m[i] == '9')
                m[i--] = '0';
            ++m[i]; // m[0] is '0', so the loop stops there at the latest
        }
    }
    const size_t first = std::min(m.find_first_not_of('0'), m.size() - 1);
    const size_t shown = m.size() - first; // digits without leading zeros (at least one)
    const size_t needed = static_cast<size_t>(decimals) + 1;
    const size_t pad = shown < needed ? needed - shown : 0;
    std::string full(pad, '0');
    full.append(m, first, std::string::npos);
    if (d.negative && full.find_first_not_of('0') != std::string::npos)
        out.push_back('-');
    out.append(full, 0, full.size() - static_cast<size_t>(decimals));
    if (decimals > 0) {
        out.push_back('.');
        out.append(full, full.size() - static_cast<size_t>(decimals), std::string::npos);
    }
}

void appendInt(std::string& out, long long value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

std::string general(double value, int precision, int expDigits)
{
    std::string s;
    appendGeneral(s, value, precision, expDigits);
    return s;
}

std::string fixed(double value, int precision, int digits)
{
    std::string s;
    appendFixed(s, value, precision, digits);
    return s;
}

std::string pattern(double value, int decimals)
{
    std::string s;
    appendPattern(s, value, decimals);
    return s;
}

QString dateTimeText(const QDateTime& value)
{
    if (value.time() == QTime(0, 0))
        return value.toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString singleLine(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return out;
}

} // namespace ExportText

ExportTextFile& ExportTextFile::text(const QString& value)
{
    // Latin-1 text goes straight in; from the first other character on the shared codec encodes
    // the rest, so that a character of two UTF-16 units becomes one '?' as in every other file.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value[i].unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            _bytes.push_back(static_cast<char>(u));
        } else {
            const QByteArray rest = Cp1252::encode(value.mid(i));
            _bytes.append(rest.constData(), static_cast<size_t>(rest.size()));
            break;
        }
    }
    return *this;
}

void ExportTextFile::saveTo(const QString& path) const
{
    writeFileAtomically(path, QByteArray::fromRawData(_bytes.data(), static_cast<qsizetype>(_bytes.size())));
}

#include "common/FloatText.h"

#include "common/KXException.h"

#include <QLocale>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The general form is positional down to 1e-5 (the documented platform rule). Note: the platform's
// own code switches to the exponent form below 1e-4; setting this to -4 would follow that instead.
constexpr int kGeneralFixedMinExponent = -5;

// The value rounded to `precision` significant digits: its digits (no trailing zeros, at least one)
// and the decimal exponent of the first digit.
struct Decimal {
    bool negative = false;
    std::string digits; // "15" for 1.5e-7
    int exponent = 0;   // -7 for 1.5e-7
};

// The exact decimal expansion of |value|, 41 digits from the first non-zero one.
struct Expansion {
    bool negative = false;
    bool zero = true;
    std::string all;  // 41 digits
    int exponent = 0; // decimal exponent of the first digit
};

Expansion expand(double value)
{
    Expansion e;
    e.negative = std::signbit(value) && value != 0.0;
    if (value == 0.0)
        return e;
    e.zero = false;
    // 40 digits hold a double's exact expansion far enough to see a true half-way case; the
    // rounding is then done here, half away from zero as the files expect.
    // std::to_chars never looks at the C locale (snprintf would write "1,5e-07" under a comma locale).
    char buf[80];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 40);
    const std::string s(buf, res.ptr);
    const auto ePos = s.find('e');
    for (size_t i = 0; i < ePos; ++i)
        if (s[i] != '.')
            e.all.push_back(s[i]);
    e.exponent = std::atoi(s.c_str() + ePos + 1);
    return e;
}

// The expansion rounded to `keep` significant digits (0 or fewer: to the power of ten above the
// first digit, which gives 0 or 1 there).
Decimal roundTo(const Expansion& e, int keep)
{
    Decimal d;
    d.negative = e.negative;
    if (e.zero) {
        d.digits = "0";
        return d;
    }
    d.exponent = e.exponent;
    if (keep <= 0) {
        if (keep == 0 && e.all[0] >= '5') {
            d.digits = "1";
            d.exponent = e.exponent + 1;
        } else {
            d.digits = "0";
            d.exponent = 0;
        }
        return d;
    }
    d.digits = e.all.substr(0, static_cast<size_t>(keep));
    if (e.all[static_cast<size_t>(keep)] >= '5') {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9')
            d.digits[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.digits.pop_back();
            ++d.exponent;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits == "0")
        d.exponent = 0;
    return d;
}

std::string exponentText(int exponent, int minDigits, bool alwaysSign)
{
    std::string out = "E";
    if (exponent < 0)
        out.push_back('-');
    else if (alwaysSign)
        out.push_back('+');
    std::string num = std::to_string(std::abs(exponent));
    while (static_cast<int>(num.size()) < minDigits)
        num.insert(num.begin(), '0');
    return out + num;
}

std::string scientific(const Decimal& d, int minExpDigits, bool alwaysSign, int mantissaDigits = -1)
{
    std::string digits = d.digits;
    if (mantissaDigits > 0)
        while (static_cast<int>(digits.size()) < mantissaDigits)
            digits.push_back('0');
    std::string out = d.negative ? "-" : "";
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1, std::string::npos);
    }
    return out + exponentText(d.digits == "0" ? 0 : d.exponent, minExpDigits, alwaysSign);
}

// Plain positional text of the digits, trailing zeros of the fraction removed.
std::string positional(const Decimal& d)
{
    std::string out = d.negative ? "-" : "";
    if (d.exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-d.exponent - 1), '0');
        out += d.digits;
        return out;
    }
    const size_t intDigits = static_cast<size_t>(d.exponent) + 1;
    if (d.digits.size() <= intDigits) {
        out += d.digits;
        out.append(intDigits - d.digits.size(), '0');
    } else {
        out.append(d.digits, 0, intDigits);
        out.push_back('.');
        out.append(d.digits, intDigits, std::string::npos);
    }
    return out;
}

// Positional text with exactly `digits` decimals (the digits never need more); no "-" on a value
// that shows as zero.
std::string fixedText(const Decimal& d, int digits)
{
    std::string out;
    const size_t intDigits = d.exponent < 0 ? 1 : static_cast<size_t>(d.exponent) + 1;
    std::string all; // the digits from the units' position on
    if (d.exponent < 0) {
        all = "0" + std::string(static_cast<size_t>(-d.exponent - 1), '0') + d.digits;
    } else {
        all = d.digits;
        if (all.size() < intDigits)
            all.append(intDigits - all.size(), '0');
    }
    const size_t wanted = intDigits + static_cast<size_t>(digits);
    if (all.size() < wanted)
        all.append(wanted - all.size(), '0');
    all.resize(wanted);
    if (d.negative && all.find_first_not_of('0') != std::string::npos)
        out.push_back('-');
    out.append(all, 0, intDigits);
    if (digits > 0) {
        out.push_back('.');
        out.append(all, intDigits, std::string::npos);
    }
    return out;
}

std::string withThousands(const std::string& fixedText)
{
    const bool neg = !fixedText.empty() && fixedText[0] == '-';
    const std::string body = neg ? fixedText.substr(1) : fixedText;
    const auto dot = body.find('.');
    std::string intPart = body.substr(0, dot);
    const std::string frac = dot == std::string::npos ? "" : body.substr(dot);
    std::string grouped;
    for (size_t i = 0; i < intPart.size(); ++i) {
        if (i > 0 && (intPart.size() - i) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(intPart[i]);
    }
    return (neg ? "-" : "") + grouped + frac;
}

} // namespace

QString formatFloat(double value, TFloatFormat format, int precision, int digits)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    precision = std::clamp(precision, 1, 17);
    digits = std::clamp(digits, 0, 18);

    const Decimal d = roundTo(expand(value), precision);
    switch (format) {
    case TFloatFormat::ffGeneral: {
        const bool fixed = d.digits == "0" || (d.exponent >= kGeneralFixedMinExponent && d.exponent + 1 <= precision);
        if (fixed)
            return QString::fromStdString(positional(d));
        return QString::fromStdString(scientific(d, std::min(digits, 4), false));
    }
    case TFloatFormat::ffExponent:
        return QString::fromStdString(scientific(d, std::min(digits, 4), true, precision));
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
        if (d.digits != "0" && d.exponent + 1 > precision)
            return QString::fromStdString(scientific(d, 0, false));
        // One rounding, half away from zero on the exact value, at whichever limit is tighter:
        // `precision` significant digits or `digits` decimals (rounding first to one and then
        // to the other can be one unit off in the last digit).
        const Expansion x = expand(value);
        const int keep = x.zero ? precision : std::min(precision, x.exponent + 1 + digits);
        std::string text = fixedText(keep == precision ? d : roundTo(x, keep), digits);
        if (format != TFloatFormat::ffFixed)
            text = withThousands(text);
        return QString::fromStdString(text);
    }
    }
    return {};
}

QString floatToStr(double value)
{
    return formatFloat(value, TFloatFormat::ffGeneral, 15, 0);
}

std::optional<double> tryStrToFloat(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    if (s.empty())
        return std::nullopt;
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    if (*begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return std::nullopt;
    }
    // Only decimal syntax: from_chars alone would also take "nan", "inf" and a second sign ("+-1").
    const char* mantissa = begin != end && *begin == '-' ? begin + 1 : begin;
    if (mantissa == end || !(std::isdigit(static_cast<unsigned char>(*mantissa)) || *mantissa == '.'))
        return std::nullopt;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, v, std::chars_format::general);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return v;
}

std::optional<int> tryStrToInt(const QString& text)
{
    std::string s = text.toStdString();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    const char* begin = s.data() + i;
    const char* end = s.data() + s.size();
    if (begin != end && *begin == '+')
        ++begin;
    if (begin != end && (*begin == '+' || *begin == '-') && begin > s.data() + i)
        return std::nullopt;
    int v = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, v, 10);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return v;
}

int strToInt(const QString& text)
{
    if (const auto v = tryStrToInt(text))
        return *v;
    throw ConvertException(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

double strToFloat(const QString& text)
{
    if (const auto v = tryStrToFloat(text))
        return *v;
    throw ConvertException(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

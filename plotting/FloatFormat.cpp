#include "plotting/FloatFormat.h"

#include "common/FloatText.h"

#include <optional>

namespace {

struct Directive {
    int start = 0;
    int end = 0; // one past the conversion letter
    bool leftAlign = false;
    int width = -1;
    int precision = -1;
    QChar kind;
};

// The directives of the format, or nullopt when it holds anything refused.
std::optional<std::optional<Directive>> parse(const QString& format)
{
    std::optional<Directive> found;
    const int n = int(format.size());
    for (int i = 0; i < n; ++i) {
        if (format[i] != QLatin1Char('%'))
            continue;
        if (i + 1 < n && format[i + 1] == QLatin1Char('%')) {
            ++i;
            continue;
        }
        if (found)
            return std::nullopt; // more than one value directive
        Directive d;
        d.start = i;
        int k = i + 1;
        if (k < n && format[k] == QLatin1Char('-')) {
            d.leftAlign = true;
            ++k;
        }
        const auto number = [&](int& out) {
            int digits = 0;
            long v = 0;
            while (k < n && format[k].isDigit() && format[k].unicode() < 128) {
                v = v * 10 + (format[k].unicode() - '0');
                if (v > 999)
                    return false;
                ++k;
                ++digits;
            }
            if (digits)
                out = int(v);
            return true;
        };
        if (!number(d.width))
            return std::nullopt;
        if (k < n && format[k] == QLatin1Char('.')) {
            ++k;
            d.precision = 0;
            if (!number(d.precision))
                return std::nullopt;
        }
        if (k >= n)
            return std::nullopt;
        const QChar c = format[k].toLower();
        if (c != QLatin1Char('g') && c != QLatin1Char('f') && c != QLatin1Char('e') && c != QLatin1Char('n'))
            return std::nullopt;
        d.kind = c;
        d.end = k + 1;
        found = d;
        i = k;
    }
    return found;
}

QString literal(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("%%"), QLatin1String("%"));
    return out;
}

QString formatValue(const Directive& d, double value)
{
    QString text;
    const char kind = char(d.kind.unicode());
    switch (kind) {
    case 'g': text = formatFloat(value, TFloatFormat::ffGeneral, d.precision < 0 ? 15 : d.precision, 3); break;
    case 'e': text = formatFloat(value, TFloatFormat::ffExponent, d.precision < 0 ? 15 : d.precision, 3); break;
    case 'f': text = formatFloat(value, TFloatFormat::ffFixed, 18, d.precision < 0 ? 2 : d.precision); break;
    default: text = formatFloat(value, TFloatFormat::ffNumber, 18, d.precision < 0 ? 2 : d.precision); break;
    }
    if (d.width > text.size())
        text = d.leftAlign ? text.leftJustified(d.width) : text.rightJustified(d.width);
    return text;
}

} // namespace

bool IsSafeFloatFormat(const QString& format)
{
    return parse(format).has_value();
}

QString FormatFloatText(const QString& format, double value)
{
    auto parsed = parse(format);
    if (!parsed) {
        static const QString fallback = QStringLiteral("%g");
        parsed = parse(fallback);
        return formatValue(**parsed, value);
    }
    if (!*parsed)
        return literal(format);
    const Directive& d = **parsed;
    return literal(format.left(d.start)) + formatValue(d, value) + literal(format.mid(d.end));
}

/*
 * Reads named values from a task's acquisition settings and parses the IP window list. listParts
 * splits the trimmed list at each blank, isDecimalNumber accepts only plain decimal syntax, and
 * readNumber converts only parts that pass it. Each list function walks the parts in order and
 * stops at the first unreadable part, showing a message and returning what it had so far.
 */
#include "core/database/Settings.h"

#include "common/FloatText.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"

#include <QStringView>
#include <optional>

namespace {

// The parts of a window list: the text before each blank, then the rest after the last blank.
std::vector<QStringView> listParts(const QString& list)
{
    // Each blank ends a part, so "0.1 0.2 0.4" gives three parts and "0.1  0.2" gives "0.1", an
    // empty part and "0.2"; the empty text gives one empty part.
    std::vector<QStringView> parts;
    QStringView rest = TrimBlanks(list);
    for (;;) {
        const qsizetype blank = rest.indexOf(u' ');
        if (blank < 0) {
            parts.push_back(rest);
            return parts;
        }
        parts.push_back(rest.first(blank));
        rest = rest.sliced(blank + 1);
    }
}

// The list's number syntax: optional sign, digits with an optional fraction, optional exponent.
// Anything else ("nan", "inf", a doubled sign) is no window time.
bool isDecimalNumber(QStringView part)
{
    // One index moves left to right, and mantissa counts digits on both sides of the point, so
    // "1.", ".5" and "-3e+2" pass while ".", "e5" and "1e" fail; the final check rejects any
    // trailing character.
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < part.size() && part[i] >= u'0' && part[i] <= u'9')
            ++i;
        return i - start;
    };
    if (i < part.size() && (part[i] == u'+' || part[i] == u'-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < part.size() && part[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < part.size() && (part[i] == u'e' || part[i] == u'E')) {
        ++i;
        if (i < part.size() && (part[i] == u'+' || part[i] == u'-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == part.size();
}

std::optional<double> readNumber(QStringView part)
{
    return isDecimalNumber(part) ? tryStrToFloat(part.toString()) : std::nullopt;
}

} // namespace

QString GetAcqSettingValue(const TAcqSettings& settings, const QString& name)
{
    for (const TGenericSetting& s : settings.AcqSetup)
        if (s.Setting == name)
            return s.Value;
    return {};
}

double GetAcqSettingFloat(const TAcqSettings& settings, const QString& name)
{
    // Unlike the window list, this value goes to tryStrToFloat without the decimal syntax check.
    if (const auto v = tryStrToFloat(GetAcqSettingValue(settings, name)))
        return *v;
    prompter().showMessage(QStringLiteral("Error reading ") + name);
    return 0.0;
}

int CountIPWindows(const QString& list)
{
    const std::vector<QStringView> parts = listParts(list);
    int count = 0;
    // The last part is never parsed here: "0.1 0.2 0.4" counts 2, and for "0.1 x 0.4" the message
    // names window 1, the count at the failing part.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (!readNumber(parts[i])) {
            prompter().showMessage(QStringLiteral("Error reading IP-window no ") + QString::number(count));
            return count;
        }
        ++count;
    }
    return count;
}

double GetIPWindowTime(const QString& list, int index)
{
    // Without this check an empty list would give one empty part and show an error message.
    if (TrimBlanks(list).isEmpty())
        return 0.0;
    const std::vector<QStringView> parts = listParts(list);
    double last = 0.0;
    for (size_t pos = 0; pos < parts.size(); ++pos) {
        const auto v = readNumber(parts[pos]);
        if (!v) {
            prompter().showMessage(QStringLiteral("Error reading IP-window time no") + QString::number(pos));
            return last;
        }
        last = *v;
        // Parts past index are never read, so an unreadable one there shows nothing; an index of 0
        // or below returns position 0.
        if (static_cast<int>(pos) >= index)
            break;
    }
    return last;
}

double SumIPWindowTimes(const QString& list, int first, int last)
{
    const std::vector<QStringView> parts = listParts(list);
    double sum = 0.0;
    for (size_t pos = 0; pos < parts.size() && static_cast<int>(pos) <= last; ++pos) {
        const auto v = readNumber(parts[pos]);
        if (!v) {
            prompter().showMessage(QStringLiteral("Error reading IP-window times"));
            return sum;
        }
        // Parts before first are still read, so an unreadable one there also stops the sum; a last
        // below 0 gives 0.
        if (static_cast<int>(pos) >= first)
            sum += *v;
    }
    return sum;
}

std::vector<double> GetIPWindowTimeList(const QString& list)
{
    std::vector<double> times;
    for (const QStringView part : listParts(list)) {
        const auto v = readNumber(part);
        if (!v) {
            prompter().showMessage(QStringLiteral("Error reading IP-window times"));
            return times;
        }
        times.push_back(*v);
    }
    return times;
}

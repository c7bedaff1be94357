// The exports' own fast number text must be the program's number text, byte for byte.
#include "common/Cp1252.h"
#include "core/export/ExportText.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WithoutFileAccessOverride.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Values that stress rounding: halves at every digit position, carries, powers of ten around the
// switch to exponent form, and measurement-like random numbers over the whole range.
std::vector<double> stressValues()
{
    std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1.125, -1.125,
                             0.15, 0.25, 0.35, 0.45, 2.675, 1.005, 999.995, 9.9999995, 99999.95,
                             999999.5, 9999995.0, 1e-5, 9.99e-6, 1e-6, 1e15, 1e16, 123456789012345.0,
                             1234567890123456.0, 0.1 + 0.2, 2.0 / 3.0, -1e-10, 1e20, 1e-300, 1.7e308,
                             5e-324, -999.25, 0.0625, 0.03125, 12345.678949999, 0.000123456789};
    for (int e = -8; e <= 16; ++e)
        for (int m : {1, 5, 15, 25, 95, 995, 12345, 999995})
            v.push_back(m * std::pow(10.0, e)), v.push_back(-m * std::pow(10.0, e - 3));
    std::mt19937_64 rng(20261212);
    std::uniform_real_distribution<double> mant(-10.0, 10.0);
    std::uniform_int_distribution<int> exp10(-9, 17);
    for (int i = 0; i < 60000; ++i)
        v.push_back(mant(rng) * std::pow(10.0, exp10(rng)));
    std::uniform_int_distribution<int> milli(-2000000, 2000000);
    for (int i = 0; i < 20000; ++i)
        v.push_back(milli(rng) / 1000.0); // decimal data as instruments store it
    for (int i = 0; i < 5000; ++i)
        v.push_back(milli(rng) / 8.0); // exact binary halves
    return v;
}

struct FormCase {
    TFloatFormat format;
    int precision;
    int digits;
};

class ExportNumberText : public ::testing::TestWithParam<FormCase> {};

TEST_P(ExportNumberText, EqualsFormatFloatForEveryValue)
{
    const FormCase c = GetParam();
    int mismatches = 0;
    for (const double x : stressValues()) {
        const std::string fast = c.format == TFloatFormat::ffGeneral
                                     ? ExportText::general(x, c.precision, c.digits)
                                     : ExportText::fixed(x, c.precision, c.digits);
        const std::string slow = formatFloat(x, c.format, c.precision, c.digits).toStdString();
        if (fast != slow && ++mismatches <= 10)
            ADD_FAILURE() << "value " << std::hexfloat << x << std::defaultfloat << " (" << x << "): fast \"" << fast
                          << "\" formatFloat \"" << slow << "\"";
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, ExportNumberText,
                         ::testing::Values(FormCase{TFloatFormat::ffGeneral, 15, 0}, // FloatToStr
                                           FormCase{TFloatFormat::ffGeneral, 6, 6},  // the dataset's text
                                           FormCase{TFloatFormat::ffGeneral, 1, 0},
                                           FormCase{TFloatFormat::ffGeneral, 17, 0},
                                           FormCase{TFloatFormat::ffFixed, 5, 2},  // LAS depth
                                           FormCase{TFloatFormat::ffFixed, 9, 5},  // LAS curve
                                           FormCase{TFloatFormat::ffFixed, 15, 4}));

// The fixed form by its definition, from the value's exact decimal expansion (a double has at most
// 767 significant digits): one rounding, halves away from zero, at `precision` significant digits
// or `digits` decimals, whichever keeps fewer. Empty for values the fixed form writes with an exponent.
std::string fixedReference(double value, int precision, int digits)
{
    if (value == 0.0)
        return "0" + (digits > 0 ? "." + std::string(static_cast<size_t>(digits), '0') : std::string());
    char buf[1000];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 800);
    std::string all;
    const char* p = buf;
    for (; p != r.ptr && *p != 'e'; ++p)
        if (*p != '.')
            all.push_back(*p);
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);
    // Rounded to `precision` digits, an integer part longer than that takes the exponent form.
    const bool carries = all.find_first_not_of('9') >= static_cast<size_t>(precision) && all[static_cast<size_t>(precision)] >= '5';
    if (exponent + (carries ? 1 : 0) + 1 > precision)
        return {};
    // m: |value| in units of the last decimal, rounded once at the tighter limit; m[0] takes a carry.
    const int keep = std::min(precision, exponent + 1 + digits);
    std::string m = "0";
    if (keep >= 0) {
        m += all.substr(0, static_cast<size_t>(keep));
        if (all[static_cast<size_t>(keep)] >= '5') {
            size_t i = m.size() - 1;
            while (m[i] == '9')
                m[i--] = '0';
            ++m[i];
        }
        m.append(static_cast<size_t>(exponent + 1 + digits - keep), '0');
    }
    const size_t nz = m.find_first_not_of('0');
    m = nz == std::string::npos ? "0" : m.substr(nz);
    if (m.size() < static_cast<size_t>(digits) + 1)
        m.insert(0, static_cast<size_t>(digits) + 1 - m.size(), '0');
    std::string out = value < 0 && nz != std::string::npos ? "-" : "";
    out += m.substr(0, m.size() - static_cast<size_t>(digits));
    if (digits > 0)
        out += "." + m.substr(m.size() - static_cast<size_t>(digits));
    return out;
}

TEST(ExportFixedTextEveryValue, RoundsOnceLikeTheExactDefinition)
{
    // Not a tie: 9 significant digits give 134.460165, then 5 decimals would give 134.46016.
    EXPECT_EQ(ExportText::fixed(134.46016542, 9, 5), "134.46017");
    EXPECT_EQ(formatFloat(134.46016542, TFloatFormat::ffFixed, 9, 5).toStdString(), "134.46017");
    EXPECT_EQ(ExportText::fixed(0.125, 15, 2), "0.13"); // an exact half goes away from zero
    EXPECT_EQ(ExportText::fixed(-0.004, 9, 2), "0.00");
    EXPECT_EQ(ExportText::fixed(0.005, 9, 2), "0.01");
    EXPECT_EQ(ExportText::fixed(99.996, 5, 2), "100.00");
    int mismatches = 0, compared = 0;
    for (const FormCase c : {FormCase{TFloatFormat::ffFixed, 5, 2}, FormCase{TFloatFormat::ffFixed, 9, 5},
                             FormCase{TFloatFormat::ffFixed, 15, 4}, FormCase{TFloatFormat::ffFixed, 4, 6}})
        for (const double x : stressValues()) {
            const std::string reference = fixedReference(x, c.precision, c.digits);
            if (reference.empty())
                continue;
            ++compared;
            const std::string fast = ExportText::fixed(x, c.precision, c.digits);
            const std::string slow = formatFloat(x, c.format, c.precision, c.digits).toStdString();
            if ((fast != reference || slow != reference) && ++mismatches <= 10)
                ADD_FAILURE() << std::hexfloat << x << std::defaultfloat << " (" << x << ") with " << c.precision
                              << "/" << c.digits << ": fast " << fast << " formatFloat " << slow << " reference "
                              << reference;
        }
    EXPECT_GT(compared, 100000);
    EXPECT_EQ(mismatches, 0);
}

struct PatternCase {
    double value;
    int decimals;
    const char* expected;
};

class ExportPatternText : public ::testing::TestWithParam<PatternCase> {};

TEST_P(ExportPatternText, RoundsHalvesAwayAndKeepsTheDecimals)
{
    const PatternCase c = GetParam();
    EXPECT_EQ(ExportText::pattern(c.value, c.decimals), c.expected) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExportPatternText,
    ::testing::Values(PatternCase{0.0, 3, "0.000"}, PatternCase{-0.0, 4, "0.0000"}, PatternCase{20.0, 3, "20.000"},
                      PatternCase{0.0625, 3, "0.063"}, PatternCase{-0.0625, 3, "-0.063"},
                      PatternCase{77.7544, 4, "77.7544"}, PatternCase{0.1 + 0.2, 4, "0.3000"},
                      PatternCase{-0.00004, 4, "0.0000"}, PatternCase{-0.00005, 4, "-0.0001"},
                      PatternCase{9.99995, 4, "10.0000"}, PatternCase{0.0004, 3, "0.000"},
                      PatternCase{0.0005, 3, "0.001"}, PatternCase{123456789.123456, 6, "123456789.123456"},
                      PatternCase{5.0, 0, "5"}, PatternCase{1e-9, 6, "0.000000"}, PatternCase{1.4e-6, 6, "0.000001"},
                      PatternCase{12.3456785, 6, "12.345679"}, PatternCase{1e20, 3, "100000000000000000000.000"}));

// The picture format by its definition: 18 significant digits of the value, then halves away from
// zero at the last decimal (slow, for comparison).
std::string patternReference(double value, int decimals)
{
    if (value == 0.0)
        value = 0.0;
    char buf[80];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 17);
    // to_chars does not terminate its text: everything is read up to r.ptr only.
    std::string digits;
    const char* p = buf;
    for (; p != r.ptr && *p != 'e'; ++p)
        if (*p != '.')
            digits.push_back(*p);
    int exponent = 0;
    if (p != r.ptr)
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);
    if (value == 0.0)
        digits = "0", exponent = 0;
    // digits x 10^(exponent - 17) scaled by 10^decimals, as a decimal integer string
    const int keep = exponent + 1 + decimals;
    std::string m;
    if (value == 0.0 || keep < 0)
        m = "0";
    else if (keep == 0)
        m = digits[0] >= '5' ? "1" : "0";
    else if (keep >= 18)
        m = digits + std::string(static_cast<size_t>(keep - 18), '0');
    else {
        m = digits.substr(0, static_cast<size_t>(keep));
        if (digits[static_cast<size_t>(keep)] >= '5') {
            int i = keep - 1;
            while (i >= 0 && m[static_cast<size_t>(i)] == '9')
                m[static_cast<size_t>(i--)] = '0';
            if (i < 0)
                m.insert(m.begin(), '1');
            else
                ++m[static_cast<size_t>(i)];
        }
    }
    const size_t nz = m.find_first_not_of('0');
    m = nz == std::string::npos ? "0" : m.substr(nz);
    if (m.size() < static_cast<size_t>(decimals) + 1)
        m.insert(0, static_cast<size_t>(decimals) + 1 - m.size(), '0');
    std::string out = value < 0 && nz != std::string::npos ? "-" : "";
    out += m.substr(0, m.size() - static_cast<size_t>(decimals));
    if (decimals > 0)
        out += "." + m.substr(m.size() - static_cast<size_t>(decimals));
    return out;
}

TEST(ExportPatternTextEveryValue, EqualsTheDefinition)
{
    int mismatches = 0;
    for (const double x : stressValues())
        for (const int decimals : {3, 4, 6})
            if (std::fabs(x) < 1e12) {
                const std::string fast = ExportText::pattern(x, decimals), slow = patternReference(x, decimals);
                if (fast != slow && ++mismatches <= 10)
                    ADD_FAILURE() << x << " with " << decimals << ": fast " << fast << " reference " << slow;
            }
    EXPECT_EQ(mismatches, 0);
}

TEST(ExportDateTimeText, LeavesOutTheTimeOnlyAtMidnight)
{
    EXPECT_EQ(ExportText::dateTimeText(QDateTime(QDate(2026, 3, 4), QTime(13, 30, 0))), "2026-03-04 13:30:00");
    EXPECT_EQ(ExportText::dateTimeText(QDateTime(QDate(2026, 3, 4), QTime(0, 0, 0))), "2026-03-04");
    EXPECT_EQ(ExportText::dateTimeText(QDateTime(QDate(2026, 3, 4), QTime(0, 0, 1))), "2026-03-04 00:00:01");
}

TEST(ExportSingleLine, BreaksAndTabsBecomeBlanks)
{
    EXPECT_EQ(ExportText::singleLine("Line 1\r\n~A\t2"), "Line 1  ~A 2");
    EXPECT_EQ(ExportText::singleLine("plain"), "plain");
}

TEST(ExportTextFileBytes, AreWindows1252WithCrLf)
{
    ExportTextFile f;
    f.line(QStringLiteral("R(\u03A9) T(\u00B0C) \u20AC")).general(1.5e-7).tab().integer(-12).endLine();
    EXPECT_EQ(f.bytes(), std::string("R(?) T(\xB0" "C) \x80\r\n1.5E-7\t-12\r\n"));
}

TEST(ExportTextFileBytes, EncodeEveryTextLikeTheSharedCodec)
{
    // A character outside the 16-bit plane (two UTF-16 units) is one '?', as everywhere else the
    // program writes 8-bit text; a lone surrogate is one '?' too.
    const QString texts[] = {
        QStringLiteral("Note 😀 ok"),
        QStringLiteral("😀💧"),
        QStringLiteral("ΔU – æøå "),
        QString(QChar(0xD800)) + QStringLiteral("x"),
        QStringLiteral("plain"),
    };
    for (const QString& t : texts) {
        ExportTextFile f;
        f.text(t);
        EXPECT_EQ(QByteArray::fromStdString(f.bytes()), Cp1252::encode(t)) << t.toStdString();
    }
}

TEST(ExportTextFileBytes, SaveReplacesTheFileWholeOrNotAtAll)
{
    TempFolder tmp;
    const QString path = tmp.write("out.txt", "old");
    ExportTextFile f;
    f.asciiLine("new");
    f.saveTo(path);
    EXPECT_EQ(readFileBytes(path), QByteArray("new\r\n"));

    // A target below a plain file cannot be made: the error says so and the old file stays.
    EXPECT_THROW(f.saveTo(path + "/x.txt"), FileIOException);
    EXPECT_EQ(readFileBytes(path), QByteArray("new\r\n"));

    // A target inside a read-only folder: the error says so and no file appears. Root would write
    // there anyway, so the save runs with the rights of an ordinary user.
    const QString locked = tmp.file("locked");
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        const WithoutFileAccessOverride asAnOrdinaryUser;
        EXPECT_THROW(f.saveTo(locked + "/x.txt"), FileIOException);
    }
    EXPECT_FALSE(QFile::exists(locked + "/x.txt"));
    EXPECT_EQ(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

/*
 * Checks formatFloat against a table of expected text for the general, fixed, number and exponent
 * forms, and checks that neither formatting nor tryStrToFloat follows the C library's numeric
 * locale. It also pins down what the strict parsers accept and reject. Each row gives a value, a
 * form, a precision and a digit count. The locale test switches LC_NUMERIC for the whole process
 * and restores it before checking its results.
 */
#include "common/FloatText.h"
#include "common/KXException.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

namespace {

struct FormatCase {
    double value;
    TFloatFormat format;
    int precision;
    int digits;
    const char* expected;
};

class FormatFloatTest : public ::testing::TestWithParam<FormatCase> {};

// In the exponent form the precision counts significant digits and the exponent carries an
// explicit sign: 1234.5 at precision 4 rounds its exact half up to 1.235E+03, and 0 prints as
// 0.00E+00.
TEST_P(FormatFloatTest, MatchesTheGeneralAndFixedForms)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(formatFloat(c.value, c.format, c.precision, c.digits).toStdString(), c.expected)
        << "value " << c.value;
}

using F = TFloatFormat;
// At precision 15 the general form switches to an exponent once a value needs more than 15 integer
// digits, so 1e15 becomes 1E15, or falls below 1e-5, so 0.00001 stays plain but 9.99e-6 does not.
// Rounding can add a digit: 999999.5 at precision 6 becomes 1000000, seven digits, and so prints
// as 1E0006. A fixed value too large for the form, such as 1e20, also prints with an exponent.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatFloatTest,
    ::testing::Values(
        // FloatToStr: general, 15 digits, no exponent padding
        FormatCase{0.0, F::ffGeneral, 15, 0, "0"}, FormatCase{-0.0, F::ffGeneral, 15, 0, "0"},
        FormatCase{1.5, F::ffGeneral, 15, 0, "1.5"}, FormatCase{1.5e-7, F::ffGeneral, 15, 0, "1.5E-7"},
        FormatCase{1e20, F::ffGeneral, 15, 0, "1E20"}, FormatCase{123456789012345.0, F::ffGeneral, 15, 0, "123456789012345"},
        FormatCase{1234567890123456.0, F::ffGeneral, 15, 0, "1.23456789012346E15"},
        FormatCase{0.1, F::ffGeneral, 15, 0, "0.1"}, FormatCase{1e-5, F::ffGeneral, 15, 0, "0.00001"},
        FormatCase{9.99e-6, F::ffGeneral, 15, 0, "9.99E-6"}, FormatCase{-2.5, F::ffGeneral, 15, 0, "-2.5"},
        FormatCase{100.0, F::ffGeneral, 15, 0, "100"}, FormatCase{-1e-10, F::ffGeneral, 15, 0, "-1E-10"},
        // the dataset's form: general, precision 6, digits 6 (exponent padded to 4)
        FormatCase{3.14159265, F::ffGeneral, 6, 6, "3.14159"}, FormatCase{123456.7, F::ffGeneral, 6, 6, "123457"},
        FormatCase{1234567.0, F::ffGeneral, 6, 6, "1.23457E0006"}, FormatCase{1.5e-7, F::ffGeneral, 6, 6, "1.5E-0007"},
        FormatCase{999999.5, F::ffGeneral, 6, 6, "1E0006"}, FormatCase{0.000123456789, F::ffGeneral, 6, 6, "0.000123457"},
        // fixed and exponent forms
        FormatCase{2.0, F::ffFixed, 15, 2, "2.00"}, FormatCase{-0.001, F::ffFixed, 15, 2, "0.00"},
        FormatCase{1234.5678, F::ffFixed, 15, 1, "1234.6"}, FormatCase{1234.5, F::ffNumber, 15, 2, "1,234.50"},
        FormatCase{1234.5, F::ffExponent, 4, 2, "1.235E+03"}, FormatCase{-0.00012, F::ffExponent, 3, 0, "-1.20E-4"},
        // more of FloatToStr: the 15-digit boundary, repeating fractions, the ends of the range
        FormatCase{1e15, F::ffGeneral, 15, 0, "1E15"}, FormatCase{999999999999999.0, F::ffGeneral, 15, 0, "999999999999999"},
        FormatCase{0.3, F::ffGeneral, 15, 0, "0.3"}, FormatCase{0.1 + 0.2, F::ffGeneral, 15, 0, "0.3"},
        FormatCase{1.0 / 3, F::ffGeneral, 15, 0, "0.333333333333333"},
        FormatCase{2.0 / 3, F::ffGeneral, 15, 0, "0.666666666666667"}, FormatCase{1e-4, F::ffGeneral, 15, 0, "0.0001"},
        FormatCase{123.456, F::ffGeneral, 15, 0, "123.456"}, FormatCase{-1234.5, F::ffGeneral, 15, 0, "-1234.5"},
        FormatCase{1e100, F::ffGeneral, 15, 0, "1E100"}, FormatCase{-1e-300, F::ffGeneral, 15, 0, "-1E-300"},
        FormatCase{1.7976931348623157e308, F::ffGeneral, 15, 0, "1.79769313486232E308"},
        FormatCase{4.9406564584124654e-324, F::ffGeneral, 15, 0, "4.94065645841247E-324"},
        FormatCase{1e38, F::ffGeneral, 15, 0, "1E38"}, FormatCase{-1e38, F::ffGeneral, 15, 0, "-1E38"},
        FormatCase{0.000123456789012345678, F::ffGeneral, 15, 0, "0.000123456789012346"},
        FormatCase{std::numeric_limits<double>::quiet_NaN(), F::ffGeneral, 15, 0, "NAN"},
        FormatCase{std::numeric_limits<double>::infinity(), F::ffGeneral, 15, 0, "INF"},
        FormatCase{-std::numeric_limits<double>::infinity(), F::ffGeneral, 15, 0, "-INF"},
        // rounding carries into a new digit and halves go away from zero
        FormatCase{-9.9999999, F::ffGeneral, 6, 6, "-10"}, FormatCase{123456.5, F::ffGeneral, 6, 6, "123457"},
        FormatCase{2.5, F::ffGeneral, 1, 0, "3"}, FormatCase{-2.5, F::ffGeneral, 1, 0, "-3"},
        FormatCase{0.5, F::ffGeneral, 6, 6, "0.5"}, FormatCase{1e-5, F::ffGeneral, 6, 6, "0.00001"},
        FormatCase{9.99e-6, F::ffGeneral, 6, 6, "9.99E-0006"}, FormatCase{1e6, F::ffGeneral, 6, 0, "1E6"},
        FormatCase{1e5, F::ffGeneral, 6, 2, "100000"}, FormatCase{1.5e10, F::ffGeneral, 6, 2, "1.5E10"},
        // other forms
        FormatCase{1e20, F::ffFixed, 15, 2, "1E20"}, FormatCase{0.000123456789, F::ffFixed, 15, 4, "0.0001"},
        FormatCase{-1234567.891, F::ffNumber, 15, 2, "-1,234,567.89"}, FormatCase{0.0, F::ffExponent, 3, 2, "0.00E+00"},
        FormatCase{-2.75, F::ffFixed, 15, 0, "-3"}, FormatCase{999.999, F::ffNumber, 15, 1, "1,000.0"}));

// Under a comma-decimal locale the C formatting and parsing calls use a comma, so these
// expectations pass only if the code uses a fixed dot.
TEST(FloatText, DoesNotDependOnTheCLocale)
{
    // Build a comma-decimal locale in a private folder; glibc reads LOCPATH on every setlocale.
    QTemporaryDir dir;
    // localedef compiles de_DE into the temporary folder, so no installed locale is needed; if the
    // tool is missing or fails, the test is skipped rather than failed.
    const QString target = dir.path() + QStringLiteral("/de_DE.UTF-8");
    if (QProcess::execute(QStringLiteral("localedef"),
                          {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                           target}) != 0)
        GTEST_SKIP() << "localedef cannot build de_DE here";
    const QByteArray oldPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", dir.path().toLocal8Bit());
    // The name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        qputenv("LOCPATH", oldPath);
        GTEST_SKIP() << "the de_DE locale does not load";
    }
    // All four results are captured under the comma locale and compared only after it is restored,
    // so later tests never run under it.
    const QString general = formatFloat(1.5e-7, TFloatFormat::ffGeneral, 15, 0);
    const QString plain = formatFloat(3.25, TFloatFormat::ffGeneral, 15, 0);
    const QString fixed = formatFloat(2.5, TFloatFormat::ffFixed, 15, 2);
    const auto parsed = tryStrToFloat(QStringLiteral("2.75"));
    std::setlocale(LC_NUMERIC, old.c_str());
    // A null old value means LOCPATH was unset, so it is unset again rather than left empty.
    if (oldPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldPath);
    EXPECT_EQ(general, QStringLiteral("1.5E-7"));
    EXPECT_EQ(plain, QStringLiteral("3.25"));
    EXPECT_EQ(fixed, QStringLiteral("2.50"));
    EXPECT_EQ(parsed.value_or(0), 2.75);
}

// Float parsing allows blanks on both sides, a bare leading or trailing point and one sign, but
// rejects a comma, inner blanks and empty text. Integer parsing accepts leading blanks but not
// trailing ones or a fraction. strToInt throws ConvertException where the try form returns an
// empty optional.
TEST(StrictNumberParsing, AcceptsOnlyWholeNumbers)
{
    EXPECT_EQ(tryStrToFloat(" 1.50 ").value_or(-1), 1.5);
    EXPECT_EQ(tryStrToFloat("-2e3").value_or(0), -2000);
    EXPECT_FALSE(tryStrToFloat("1,5"));
    EXPECT_FALSE(tryStrToFloat("1 2"));
    EXPECT_FALSE(tryStrToFloat(""));
    // Only decimal syntax: no special values and one sign at most.
    for (const char* text : {"nan", "inf", "-inf", "Infinity", "+-1", "-+1", "--1", "+", "-", "e5"})
        EXPECT_FALSE(tryStrToFloat(QString::fromLatin1(text))) << text;
    EXPECT_EQ(tryStrToFloat(".5").value_or(0), 0.5);
    EXPECT_EQ(tryStrToFloat("-.5").value_or(0), -0.5);
    EXPECT_EQ(tryStrToFloat("+5.").value_or(0), 5.0);
    EXPECT_EQ(tryStrToInt("  42").value_or(0), 42);
    EXPECT_EQ(tryStrToInt("-7").value_or(0), -7);
    EXPECT_FALSE(tryStrToInt("4.5"));
    EXPECT_FALSE(tryStrToInt("42 "));
    EXPECT_THROW(strToInt("x"), ConvertException);
}

} // namespace

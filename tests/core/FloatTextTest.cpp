#include "core/FloatText.h"
#include "core/KXException.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    double value;
    TFloatFormat format;
    int precision;
    int digits;
    const char* expected;
};

class FormatFloatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatFloatTest, MatchesTheGeneralAndFixedForms)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(formatFloat(c.value, c.format, c.precision, c.digits).toStdString(), c.expected)
        << "value " << c.value;
}

using F = TFloatFormat;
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
        FormatCase{1234.5, F::ffExponent, 4, 2, "1.235E+03"}, FormatCase{-0.00012, F::ffExponent, 3, 0, "-1.20E-4"}));

TEST(StrictNumberParsing, AcceptsOnlyWholeNumbers)
{
    EXPECT_EQ(tryStrToFloat(" 1.50 ").value_or(-1), 1.5);
    EXPECT_EQ(tryStrToFloat("-2e3").value_or(0), -2000);
    EXPECT_FALSE(tryStrToFloat("1,5"));
    EXPECT_FALSE(tryStrToFloat("1 2"));
    EXPECT_FALSE(tryStrToFloat(""));
    EXPECT_EQ(tryStrToInt("  42").value_or(0), 42);
    EXPECT_EQ(tryStrToInt("-7").value_or(0), -7);
    EXPECT_FALSE(tryStrToInt("4.5"));
    EXPECT_FALSE(tryStrToInt("42 "));
    EXPECT_THROW(strToInt("x"), ConvertException);
}

} // namespace

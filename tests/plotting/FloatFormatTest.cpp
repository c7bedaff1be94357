// Format strings for legend and tick values: the accepted directives and the refused ones.
#include "plotting/FloatFormat.h"

#include <gtest/gtest.h>

struct FormatCase {
    const char* format;
    double value;
    const char* expected;
    bool safe;
};

class FloatFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FloatFormat, FormatsOrFallsBack)
{
    const auto& k = GetParam();
    EXPECT_EQ(IsSafeFloatFormat(QString::fromUtf8(k.format)), k.safe) << k.format;
    EXPECT_EQ(FormatFloatText(QString::fromUtf8(k.format), k.value), QString::fromUtf8(k.expected)) << k.format;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloatFormat,
    ::testing::Values(FormatCase{"%g", 123456.7, "123456.7", true},            // 15 digits, not 6
                      FormatCase{"%g", 0.1 + 0.2, "0.3", true},
                      FormatCase{"%g", -20, "-20", true},
                      FormatCase{"%g", 0, "0", true},
                      FormatCase{"%g", 1.5e-7, "1.5E-007", true},
                      FormatCase{"%G", 2.5, "2.5", true},
                      FormatCase{"%.3g", 1234.5678, "1.23E003", true},
                      FormatCase{"%.1f", 2.26, "2.3", true},
                      FormatCase{"%f", 3, "3.00", true},
                      FormatCase{"%8.2f|", 3.14159, "    3.14|", true},
                      FormatCase{"%-8.2f|", 3.14159, "3.14    |", true},
                      FormatCase{"%n", 1234567.891, "1,234,567.89", true},
                      FormatCase{"%.2e", 12345, "1.2E+004", true}, // precision counts all mantissa digits
                      FormatCase{"%g ohm m", 12.5, "12.5 ohm m", true},
                      FormatCase{"100%% at %g", 1, "100% at 1", true},
                      FormatCase{"no value", 1, "no value", true},
                      FormatCase{"%s", 1, "1", false},
                      FormatCase{"%n%n", 1, "1", false},
                      FormatCase{"%d", 7, "7", false},
                      FormatCase{"%*g", 7, "7", false},
                      FormatCase{"%0:g", 7, "7", false},
                      FormatCase{"%g %g", 7, "7", false},
                      FormatCase{"%99999g", 7, "7", false},
                      FormatCase{"50%", 7, "7", false}));

// String, number and address helpers of MM_Common and the constant tables.
#include "common/MM_Common.h"
#include "common/UtilitySoftwareConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct LettersCase {
    int n;
    const char* letters;
};
class ColumnLettersTest : public ::testing::TestWithParam<LettersCase> {};
// Letters run A to Z for 1 to 26 and then carry with no zero digit, so 27 is AA, 702 (26*26 + 26)
// is ZZ and 703 is the first three-letter value; zero and negative numbers give an empty string.
TEST_P(ColumnLettersTest, IsBijectiveBase26)
{
    EXPECT_EQ(ColumnLetters(GetParam().n).toStdString(), GetParam().letters);
}
INSTANTIATE_TEST_SUITE_P(Table, ColumnLettersTest,
                         ::testing::Values(LettersCase{0, ""}, LettersCase{-5, ""}, LettersCase{1, "A"},
                                           LettersCase{26, "Z"}, LettersCase{27, "AA"}, LettersCase{52, "AZ"},
                                           LettersCase{53, "BA"}, LettersCase{702, "ZZ"}, LettersCase{703, "AAA"},
                                           LettersCase{18278, "ZZZ"},
                                           LettersCase{std::numeric_limits<int>::max(), "FXSHRXW"}));

struct SplitCase {
    char delimiter;
    const char* text;
    std::vector<const char*> items;
};
class SplitDelimitedTextTest : public ::testing::TestWithParam<SplitCase> {};
// Expected rules: blanks outside quotes also separate items, and blanks beside the delimiter add
// no empty item. Two delimiters in a row, or one at either end, do add an empty item. A quoted
// part may hold the delimiter or spaces, a doubled quote inside quotes stands for one quote, and a
// closing quote ends the item even with no delimiter after it, so "ab"cd gives ab and cd.
TEST_P(SplitDelimitedTextTest, FollowsTheNonStrictRules)
{
    const SplitCase& c = GetParam();
    QStringList expected;
    for (const char* item : c.items)
        expected << QString::fromUtf8(item);
    EXPECT_EQ(SplitDelimitedText(QLatin1Char(c.delimiter), QString::fromUtf8(c.text)), expected) << c.text;
}
INSTANTIATE_TEST_SUITE_P(
    Table, SplitDelimitedTextTest,
    ::testing::Values(SplitCase{',', "", {}}, SplitCase{',', "   ", {}}, SplitCase{',', "a,b,c", {"a", "b", "c"}},
                      SplitCase{',', "a b,c", {"a", "b", "c"}}, SplitCase{',', "a\tb", {"a", "b"}},
                      SplitCase{',', "  a  ", {"a"}}, SplitCase{',', "a ,b", {"a", "b"}},
                      SplitCase{',', "a, b", {"a", "b"}}, SplitCase{',', "a,,b", {"a", "", "b"}},
                      SplitCase{',', "a,", {"a", ""}}, SplitCase{',', ",a", {"", "a"}},
                      SplitCase{',', "\"a b\",c", {"a b", "c"}}, SplitCase{',', "\"a,b\" c", {"a,b", "c"}},
                      SplitCase{',', "\"a\"\"b\",c", {"a\"b", "c"}}, SplitCase{',', "\"ab\"cd", {"ab", "cd"}},
                      SplitCase{' ', "one.xml two.xml", {"one.xml", "two.xml"}},
                      SplitCase{' ', "spread 1.xml", {"spread", "1.xml"}},
                      SplitCase{';', "x;y z;\"p q\"", {"x", "y", "z", "p q"}}));

struct AddressCase {
    const char* text;
    bool valid;
};
class IsValidIPAddressTest : public ::testing::TestWithParam<AddressCase> {};
TEST_P(IsValidIPAddressTest, NeedsFourWholeNumbers)
{
    EXPECT_EQ(IsValidIPAddress(QString::fromUtf8(GetParam().text)), GetParam().valid) << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(Table, IsValidIPAddressTest,
                         ::testing::Values(AddressCase{"192.168.0.1", true}, AddressCase{"  10.0.0.1  ", true},
                                           AddressCase{"300.1.1.1", true}, AddressCase{"1. 2.3.4", true},
                                           AddressCase{"-1.+2.3.4", true}, AddressCase{"1.2.3", false},
                                           AddressCase{"1..2.3", false}, AddressCase{"1.2.3.4.5", false},
                                           AddressCase{"a.b.c.d", false}, AddressCase{"", false},
                                           AddressCase{"1.2.3.4x", false}, AddressCase{"1 .2.3.4", false},
                                           AddressCase{"1.2.3.99999999999", false}, AddressCase{"+-1.2.3.4", false}));

// AddTrailingPathDelimiter appends a slash only when one is missing and turns empty text into a
// lone slash; EnsureTrailingBackslash first trims blanks, tabs and line breaks, so blank-only
// input also gives just a slash.
TEST(CommonText, TrailingDelimiters)
{
    EXPECT_EQ(AddTrailingPathDelimiter(QString()), QStringLiteral("/"));
    EXPECT_EQ(AddTrailingPathDelimiter(QStringLiteral("/d")), QStringLiteral("/d/"));
    EXPECT_EQ(AddTrailingPathDelimiter(QStringLiteral("/d/")), QStringLiteral("/d/"));
    EXPECT_EQ(EnsureTrailingBackslash(QStringLiteral("  /x \t")), QStringLiteral("/x/"));
    EXPECT_EQ(EnsureTrailingBackslash(QStringLiteral("/x/")), QStringLiteral("/x/"));
    EXPECT_EQ(EnsureTrailingBackslash(QString()), QStringLiteral("/"));
    EXPECT_EQ(EnsureTrailingBackslash(QStringLiteral(" \r\n")), QStringLiteral("/"));
}

// IsStringInArray matches exactly and case-sensitively with no dot added, so .DB and db are not
// data-file extensions while .QEVA is; IntegerToString must handle the most negative int, whose
// magnitude does not fit in an int.
TEST(CommonText, ArraysCountsAndIntegers)
{
    EXPECT_FALSE(IsStringInArray(QStringLiteral(".DB"), DataFileExtensions()));
    EXPECT_TRUE(IsStringInArray(QStringLiteral(".db"), DataFileExtensions()));
    EXPECT_TRUE(IsStringInArray(QStringLiteral(".QEVA"), DataFileExtensions()));
    EXPECT_FALSE(IsStringInArray(QStringLiteral(".qeva"), DataFileExtensions()));
    EXPECT_FALSE(IsStringInArray(QStringLiteral("db"), DataFileExtensions()));
    EXPECT_TRUE(IsStringInArray(QStringLiteral("b"), TStringArray{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(IsStringInArray(QStringLiteral("B"), TStringArray{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(IsIntegerInArray(3, {}));
    EXPECT_TRUE(IsIntegerInArray(-3, {1, -3}));
    EXPECT_EQ(CountCharacter(QStringLiteral("a.b.c"), QLatin1Char('.')), 2);
    EXPECT_EQ(CountCharacter(QStringLiteral("abc"), QLatin1Char('.')), 0);
    EXPECT_EQ(IntegerToString(-7), QStringLiteral("-7"));
    EXPECT_EQ(IntegerToString(std::numeric_limits<int>::min()), QStringLiteral("-2147483648"));
    // With no extra arguments FloatToString gives the general 15-digit form with an unpadded
    // exponent.
    EXPECT_EQ(FloatToString(1.5e-7), QStringLiteral("1.5E-7"));
    EXPECT_EQ(FloatToString(3.14159265, true, TFloatFormat::ffGeneral, 6, 6), QStringLiteral("3.14159"));
}

// Names are indexed by array code minus one, and codes without a name hold their own number as
// text: code 5 sits at index 4 as "5", while index 5 is Pole-dipole, code 6.
TEST(CommonText, ConstantTables)
{
    EXPECT_EQ(DataFileExtensions(), QStringList({".db", ".QEVA", ".brontavane", ".txt"}));
    const QStringList& names = ElectrodeArrayNames();
    ASSERT_EQ(names.size(), 18);
    EXPECT_EQ(names[0], QStringLiteral("Wenner"));
    EXPECT_EQ(names[1], QStringLiteral("Pole-pole"));
    EXPECT_EQ(names[2], QStringLiteral("Dipole-dipole"));
    EXPECT_EQ(names[5], QStringLiteral("Pole-dipole"));
    EXPECT_EQ(names[6], QStringLiteral("Schlumberger"));
    EXPECT_EQ(names[10], QStringLiteral("General electrode array"));
    EXPECT_EQ(names[11], QStringLiteral("Borehole tomography"));
    EXPECT_EQ(names[14], QStringLiteral("Gradient array"));
    EXPECT_EQ(names[15], QStringLiteral("Nested array"));
    EXPECT_EQ(names[16], QStringLiteral("Reciprocal nested array"));
    EXPECT_EQ(names[17], QStringLiteral("Gamma"));
    for (int code : {4, 5, 8, 9, 10, 13, 14})
        EXPECT_EQ(names[code - 1], QString::number(code));
}

struct RoundCase {
    int n;
    double x;
    double expected;
};
class RoundToDecimalsTest : public ::testing::TestWithParam<RoundCase> {};
// A half is added at the nth decimal and the result truncated toward zero, so 1.25 at one decimal
// gives 12.5 + 0.5 = 13, that is 1.3, while -1.25 gives -12, that is -1.2. A negative n acts like
// zero: 7.7 + 0.5 = 8.2 truncates to 8.
TEST_P(RoundToDecimalsTest, AddsAHalfAndTruncatesTowardZero)
{
    EXPECT_DOUBLE_EQ(RoundToDecimals(GetParam().n, GetParam().x), GetParam().expected)
        << GetParam().n << " " << GetParam().x;
}
INSTANTIATE_TEST_SUITE_P(Table, RoundToDecimalsTest,
                         ::testing::Values(RoundCase{1, 1.25, 1.3}, RoundCase{1, -1.25, -1.2}, RoundCase{1, -1.26, -1.2},
                                           RoundCase{0, 2.5, 3}, RoundCase{0, -2.5, -2}, RoundCase{-2, 7.7, 8},
                                           RoundCase{5, 0.123456789, 0.12346}, RoundCase{2, 0, 0}));

class RoundToSignificantTest : public ::testing::TestWithParam<RoundCase> {};
// n counts significant digits, and an exact half goes to the even neighbour, 2.5 to 2 and 3.5 to
// 4; values needing no rounding, even 1e300 and a subnormal near 4.9e-322, must come back
// unchanged.
TEST_P(RoundToSignificantTest, KeepsNDigitsAndRoundsHalvesToEven)
{
    EXPECT_DOUBLE_EQ(RoundToSignificant(GetParam().n, GetParam().x), GetParam().expected)
        << GetParam().n << " " << GetParam().x;
}
INSTANTIATE_TEST_SUITE_P(Table, RoundToSignificantTest,
                         ::testing::Values(RoundCase{2, 456, 460}, RoundCase{2, 0.512, 0.51}, RoundCase{2, 0.046, 0.046},
                                           RoundCase{2, -0.046, -0.046}, RoundCase{3, 0.1, 0.1}, RoundCase{1, 2.5, 2},
                                           RoundCase{1, 3.5, 4}, RoundCase{1, -2.5, -2}, RoundCase{2, 0, 0},
                                           RoundCase{3, 123456, 123000}, RoundCase{2, 0.5, 0.5},
                                           RoundCase{2, 1e300, 1e300}, RoundCase{2, 4.9e-322, 4.9e-322}));

TEST(CommonNumbers, RoundToSignificantPassesNonFiniteValues)
{
    EXPECT_EQ(RoundToSignificant(2, std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    // NaN is checked with isnan because it never compares equal to itself.
    EXPECT_TRUE(std::isnan(RoundToSignificant(2, std::numeric_limits<double>::quiet_NaN())));
}

// Values below one count as one, so {0.01, 100} becomes {1, 100}: base-10 logs 0 and 2 have mean 1
// and population deviation 1, giving mean 10 and spread 10. For {2, 8} the population deviation of
// ln 2 and ln 8 is ln 2, so the spread is 2.
TEST(CommonNumbers, GeometricMeanUsesOneForSmallValuesAndThePopulationSpread)
{
    struct Case {
        std::vector<double> values;
        double mean;
        double spread;
    };
    const Case cases[] = {{{10}, 10, 1},         {{1, 100}, 10, 10},  {{0.5, -3, 1}, 1, 1},
                          {{2, 8}, 4, 2},        {{0.01, 100}, 10, 10}};
    for (const Case& c : cases) {
        // Both outputs start at -1 so a call that never writes them fails every row.
        double mean = -1;
        double spread = -1;
        GeometricMeanAndStdDev(c.values, mean, spread);
        EXPECT_NEAR(mean, c.mean, 1e-12 * c.mean);
        EXPECT_NEAR(spread, c.spread, 1e-12 * c.spread);
    }
}

} // namespace

#include "core/database/Settings.h"
#include "tests/support/FakePrompter.h"

#include <gtest/gtest.h>

namespace {

TAcqSettings sampleSettings()
{
    TAcqSettings s;
    s.AcqSetup = {{QStringLiteral("Acq_TimeSec"), QStringLiteral("0.5")},
                  {QStringLiteral("IP_WindowSecList"), QStringLiteral("0.01 0.02 0.04 0.08")},
                  {QStringLiteral("Acq_Mode"), QStringLiteral("Auto")},
                  {QStringLiteral("Acq_TimeSec"), QStringLiteral("2")}, // a later duplicate is never seen
                  {QStringLiteral("IP_OffTimeSec"), QStringLiteral("-1.5E-3")}};
    s.nSettings = static_cast<int>(s.AcqSetup.size());
    return s;
}

struct ValueCase {
    const char* name;
    const char* text;
    double number;
    const char* message; // "" when none
};

class AcqSettingLookupTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(AcqSettingLookupTest, FindsTheFirstEntryByExactName)
{
    const ValueCase& c = GetParam();
    FakePrompter prompter;
    const TAcqSettings s = sampleSettings();
    EXPECT_EQ(GetAcqSettingValue(s, QString::fromLatin1(c.name)), QString::fromLatin1(c.text));
    EXPECT_TRUE(prompter.messages.isEmpty()) << "reading the text never complains";
    EXPECT_DOUBLE_EQ(GetAcqSettingFloat(s, QString::fromLatin1(c.name)), c.number);
    const QStringList expected = *c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{};
    EXPECT_EQ(prompter.messages, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcqSettingLookupTest,
    ::testing::Values(ValueCase{"Acq_TimeSec", "0.5", 0.5, ""}, ValueCase{"IP_OffTimeSec", "-1.5E-3", -0.0015, ""},
                      ValueCase{"Acq_Mode", "Auto", 0, "Error reading Acq_Mode"},
                      ValueCase{"acq_timesec", "", 0, "Error reading acq_timesec"},
                      ValueCase{"Acq_DelaySec", "", 0, "Error reading Acq_DelaySec"},
                      ValueCase{"IP_WindowSecList", "0.01 0.02 0.04 0.08", 0, "Error reading IP_WindowSecList"}));

TEST(AcqSettingLookup, NoEntriesGiveEmptyText)
{
    FakePrompter prompter;
    EXPECT_EQ(GetAcqSettingValue(TAcqSettings{}, QStringLiteral("Acq_TimeSec")), QString());
    EXPECT_TRUE(prompter.messages.isEmpty());
}

// ---- the IP window list ----

struct ListCase {
    const char* list;
    int windows;                 // CountIPWindows
    std::vector<double> numbers; // GetIPWindowTimeList
    QStringList messages;        // of CountIPWindows and GetIPWindowTimeList, in that order
};

class IPWindowListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(IPWindowListTest, CountsAndListsTheNumbers)
{
    const ListCase& c = GetParam();
    FakePrompter prompter;
    const QString list = QString::fromLatin1(c.list);
    EXPECT_EQ(CountIPWindows(list), c.windows);
    const std::vector<double> numbers = GetIPWindowTimeList(list);
    ASSERT_EQ(numbers.size(), c.numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_DOUBLE_EQ(numbers[i], c.numbers[i]) << i;
    EXPECT_EQ(prompter.messages, c.messages);
}

const QString kTimes = QStringLiteral("Error reading IP-window times");

INSTANTIATE_TEST_SUITE_P(
    Table, IPWindowListTest,
    ::testing::Values(
        ListCase{"0.01 0.02 0.04 0.08", 3, {0.01, 0.02, 0.04, 0.08}, {}},
        ListCase{"  0.01 0.02 0.04 0.08 \r\n", 3, {0.01, 0.02, 0.04, 0.08}, {}},
        ListCase{"0.5", 0, {0.5}, {}},
        ListCase{"1e-2 2E-2", 1, {0.01, 0.02}, {}},
        // an empty setting has no window and its one (empty) part is unreadable
        ListCase{"", 0, {}, {kTimes}},
        // two blanks in a row make an unreadable empty part
        ListCase{"0.01 0.02  0.04", 2, {0.01, 0.02}, {QStringLiteral("Error reading IP-window no 2"), kTimes}},
        ListCase{"0.01 x 0.04", 1, {0.01}, {QStringLiteral("Error reading IP-window no 1"), kTimes}},
        // the last number is not counted, so only the list reader sees it is unreadable
        ListCase{"0.01 0.02 0,04", 2, {0.01, 0.02}, {kTimes}},
        ListCase{"0,01", 0, {}, {kTimes}},
        // only sign, digits, fraction and exponent make a number: no "nan", "inf" or doubled sign
        ListCase{".5 5. -1.5e+2 +2E-1", 3, {0.5, 5, -150, 0.2}, {}},
        ListCase{"nan 0.02", 0, {}, {QStringLiteral("Error reading IP-window no 0"), kTimes}},
        ListCase{"0.01 inf", 1, {0.01}, {kTimes}},
        ListCase{"0.01 Infinity 0.04", 1, {0.01}, {QStringLiteral("Error reading IP-window no 1"), kTimes}},
        ListCase{"+-1 0.02", 0, {}, {QStringLiteral("Error reading IP-window no 0"), kTimes}},
        ListCase{"0.01 1e 0.04", 1, {0.01}, {QStringLiteral("Error reading IP-window no 1"), kTimes}},
        ListCase{"0.01 . 0.04", 1, {0.01}, {QStringLiteral("Error reading IP-window no 1"), kTimes}}));

struct TimeCase {
    const char* list;
    int index;
    double time;
    const char* message;
};

class IPWindowTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(IPWindowTimeTest, GivesTheNumberAtAPosition)
{
    const TimeCase& c = GetParam();
    FakePrompter prompter;
    EXPECT_DOUBLE_EQ(GetIPWindowTime(QString::fromLatin1(c.list), c.index), c.time);
    const QStringList expected = *c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{};
    EXPECT_EQ(prompter.messages, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IPWindowTimeTest,
    ::testing::Values(TimeCase{"0.01 0.02 0.04 0.08", 0, 0.01, ""}, TimeCase{"0.01 0.02 0.04 0.08", 1, 0.02, ""},
                      TimeCase{"0.01 0.02 0.04 0.08", 3, 0.08, ""}, TimeCase{"0.01 0.02 0.04 0.08", 9, 0.08, ""},
                      TimeCase{"", 2, 0, ""}, TimeCase{"0.5", 4, 0.5, ""},
                      // an unreadable number up to the position: its position, the last number before it
                      TimeCase{"0.01 0.02 bad 0.08", 3, 0.02, "Error reading IP-window time no2"},
                      TimeCase{"bad 0.02", 1, 0, "Error reading IP-window time no0"},
                      TimeCase{"0.01 NaN 0.04", 2, 0.01, "Error reading IP-window time no1"},
                      // beyond the position nothing is read
                      TimeCase{"0.01 0.02 bad 0.08", 1, 0.02, ""}));

struct SumCase {
    const char* list;
    int first, last;
    double sum;
    bool message;
};

class IPWindowSumTest : public ::testing::TestWithParam<SumCase> {};

TEST_P(IPWindowSumTest, SumsTheWindowLengths)
{
    const SumCase& c = GetParam();
    FakePrompter prompter;
    EXPECT_NEAR(SumIPWindowTimes(QString::fromLatin1(c.list), c.first, c.last), c.sum, 1e-15);
    EXPECT_EQ(prompter.messages, c.message ? QStringList{kTimes} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Table, IPWindowSumTest,
                         ::testing::Values(SumCase{"0.01 0.02 0.04 0.08", 1, 2, 0.06, false},
                                           SumCase{"0.01 0.02 0.04 0.08", 1, 3, 0.14, false},
                                           SumCase{"0.01 0.02 0.04 0.08", 0, 0, 0.01, false},
                                           SumCase{"0.01 0.02 0.04 0.08", 2, 99, 0.12, false},
                                           SumCase{"0.01 0.02 0.04 0.08", 3, 1, 0, false},
                                           SumCase{"", 1, 2, 0, true},
                                           SumCase{"0.01 0.02 x 0.08", 1, 3, 0.02, true},
                                           SumCase{"0.01 0.02 x 0.08", 1, 1, 0.02, false},
                                           SumCase{"0.01 0.02 inf 0.08", 1, 3, 0.02, true}));

} // namespace

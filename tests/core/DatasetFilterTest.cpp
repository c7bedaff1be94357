/*
 * Tests TDatasetFilter on its own and as the filter of a TTaskDataset: the defaults of a new
 * filter, what initializeFilter turns on, how type 36 doubles as the positive-only switch, and how
 * the active-flag and sorter arrays are handed out, resized and reported. The fixture points the
 * global ErrorLogFileName into a temporary folder and restores it afterwards. This lets each
 * length-mismatch test check that its report reached the FakePrompter and that no log file
 * appeared.
 */
#include "core/model/MM_Dataset.h"
#include "core/model/MM_DatasetFilter.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Length-mismatch reports show a box only; a log path is set so that a write would be seen.
class DatasetFilterTest : public ::testing::Test {
protected:
    // The global log name is saved before it is redirected, so TearDown can restore the value
    // other tests rely on.
    void SetUp() override
    {
        _savedLog = ErrorLogFileName;
        ErrorLogFileName = _folder.path() + QStringLiteral("/errorlog.txt");
    }
    void TearDown() override { ErrorLogFileName = _savedLog; }

    // Only checks whether the file exists; its content is never read.
    bool logWritten() const { return QFile::exists(ErrorLogFileName); }

    FakePrompter prompter;
    TempFolder _folder;
    QString _savedLog;
};

TEST_F(DatasetFilterTest, CreatedFilterHasEverythingOff)
{
    TDatasetFilter f;
    for (int t = 0; t < DatasetFilterFlagCount; ++t)
        EXPECT_FALSE(f.isDatatypeActive(t)) << t;
    EXPECT_TRUE(f.getEnableDatatypes().empty());
    EXPECT_FALSE(f.IsOnlyPositiveDataEnabled());
    EXPECT_FALSE(f.DoIncludeIPData());
    EXPECT_FALSE(f.DoIncludeGammaArrays());
    // An empty active array is made for the asked length, every row culled, without a message.
    EXPECT_EQ(f.getActiveDatapointsArray(3), TBooleanArray(3, false));
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(DatasetFilterTest, InitializedFilterUsesEverything)
{
    TDatasetFilter f;
    f.setDoSumIpData(true);
    f.initializeFilter(4);
    for (int t = 0; t < DatasetFilterFlagCount; ++t)
        EXPECT_TRUE(f.isDatatypeActive(t)) << t;
    EXPECT_TRUE(f.IsOnlyPositiveDataEnabled());
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(f.getPointIsActive(r));
    // Index 4 is one past the four initialized rows, so it reports inactive.
    EXPECT_FALSE(f.getPointIsActive(4));
    EXPECT_TRUE(f.DoIncludeIPData() && f.DoIncludeNestedArrays() && f.DoIncludeDipoleDipole() &&
                f.DoIncludePoleDipoleArrays() && f.DoIncludePolePoleArrays() && f.DoIncludeGammaArrays() &&
                f.DoIncludeReciprocalNestedArrays());
    EXPECT_EQ(f.StartIPSumWindow(), 0);
    EXPECT_EQ(f.EndIPSumWindow(), 0);
    EXPECT_FALSE(f.DoPadBHData());
    // The expected list is 0 to 35; 36 is left out because it is the positive-only switch, as the
    // next test shows.
    TIntegerArray all(36);
    for (int t = 0; t < 36; ++t)
        all[static_cast<size_t>(t)] = t;
    EXPECT_EQ(f.getEnableDatatypes(), all);
}

TEST_F(DatasetFilterTest, PositiveOnlySwitchSharesTheDataTypeFlags)
{
    TDatasetFilter f;
    f.initializeFilter(1);
    // Type 20 is an ordinary data type, so disabling it leaves the positive-only switch on, while
    // disabling 36 turns the switch itself off.
    f.appendDisableDatatypes({20});
    EXPECT_TRUE(f.IsOnlyPositiveDataEnabled());
    EXPECT_FALSE(f.isDatatypeActive(20));
    f.appendDisableDatatypes({36});
    EXPECT_FALSE(f.IsOnlyPositiveDataEnabled());
    EXPECT_FALSE(f.isDatatypeActive(20)) << "disabling is cumulative";
    f.enableAllDatatypes();
    EXPECT_TRUE(f.IsOnlyPositiveDataEnabled());
    EXPECT_TRUE(f.isDatatypeActive(20));
    // Turning the switch off clears flag 36, yet the enabled list still holds all 36 ordinary
    // types.
    f.setIsOnlyPositiveDataEnabled(false);
    EXPECT_FALSE(f.isDatatypeActive(36));
    EXPECT_EQ(f.getEnableDatatypes().size(), 36u) << "36 is never listed as a data type";
}

TEST_F(DatasetFilterTest, EnabledTypesSkipTheDisabledOnes)
{
    TDatasetFilter f;
    f.initializeFilter(1);
    f.appendDisableDatatypes({27, 28, 29, -1, 99}); // out-of-range numbers are ignored
    // Expected holds 0 to 26 and 30 to 35, which is 33 types, so -1 and 99 changed nothing.
    TIntegerArray expected;
    for (int t = 0; t < 36; ++t)
        if (t < 27 || t > 29)
            expected.push_back(t);
    EXPECT_EQ(f.getEnableDatatypes(), expected);
}

TEST_F(DatasetFilterTest, FreshDatasetHandsOutFlagsAndOrderWithoutMessage)
{
    // A dataset of 5 rows starts with every row active and the identity order.
    TTaskDataset d(5);
    EXPECT_EQ(d.filter.getActiveDatapointsArray(5), TBooleanArray(5, true));
    EXPECT_EQ(d.filter.getSorterArray(5), (TIntegerArray{0, 1, 2, 3, 4}));
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(DatasetFilterTest, SorterOfAnotherLengthIsRebuiltWithCode8)
{
    TTaskDataset d(5);
    TIntegerArray& order = d.filter.getSorterArray(5);
    order = {4, 3, 2, 1, 0}; // the view's own order is kept for the same length
    EXPECT_EQ(d.filter.getSorterArray(5), (TIntegerArray{4, 3, 2, 1, 0}));
    EXPECT_TRUE(prompter.messages.isEmpty());

    // Asking for length 6 drops the reversed order and rebuilds it as the identity. Code 8 is
    // reported through the prompter only, and the log file stays absent.
    EXPECT_EQ(d.filter.getSorterArray(6), (TIntegerArray{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(prompter.messagesWithoutTime(), QStringList{QStringLiteral("Mismatching length (8)")});
    EXPECT_FALSE(logWritten());
    // Every further mismatch adds one more message, so length 3 brings the count to 2.
    EXPECT_EQ(d.filter.getSorterArray(3), (TIntegerArray{0, 1, 2}));
    EXPECT_EQ(prompter.messages.size(), 2);
}

TEST_F(DatasetFilterTest, ActiveFlagsOfAnotherLengthAreResizedWithCode9)
{
    TTaskDataset d(5);
    d.filter.setPointIsActive(2, false);
    // Resizing keeps the existing flags, so row 2 stays off, and the added sixth row starts off.
    EXPECT_EQ(d.filter.getActiveDatapointsArray(6), (TBooleanArray{true, true, false, true, true, false}));
    ASSERT_EQ(prompter.messagesWithoutTime(), QStringList{QStringLiteral("Missmatching length (9)")});
    EXPECT_FALSE(logWritten());
    // Shrinking to 2 keeps the first two flags and reports a second time.
    EXPECT_EQ(d.filter.getActiveDatapointsArray(2), (TBooleanArray{true, true}));
    EXPECT_EQ(prompter.messages.size(), 2);
}

TEST_F(DatasetFilterTest, ActiveFlagsAreSharedNotCopied)
{
    TTaskDataset d(4);
    // The reference is the filter's own array, so writing through it culls row 1 for both the
    // filter and the dataset.
    TBooleanArray& flags = d.filter.getActiveDatapointsArray(4);
    flags[1] = false;
    EXPECT_FALSE(d.filter.getPointIsActive(1));
    EXPECT_FALSE(d.isDataPointEnabled(1));

    d.filter.setActiveDatapointsArray({false, true, true, true});
    EXPECT_FALSE(d.filter.getPointIsActive(0));
    EXPECT_TRUE(d.filter.getPointIsActive(1));
}

TEST_F(DatasetFilterTest, CullingOneRowTakesItOutOfUse)
{
    TTaskDataset d(5);
    d.filter.setPointIsActive(3, false);
    EXPECT_FALSE(d.filter.getPointIsActive(3));
    EXPECT_FALSE(d.isDataPointEnabled(3));
    // With row 3 culled, 4 of the 5 rows count as unfiltered.
    EXPECT_EQ(d.getNumberOfUnfilteredDataPoints(), 4);
    d.filter.setPointIsActive(3, true);
    EXPECT_TRUE(d.isDataPointEnabled(3));
    d.filter.setPointIsActive(17, false); // rows outside the flags are left alone
    EXPECT_EQ(d.getNumberOfUnfilteredDataPoints(), 5);
    // The count stays 5 here because row 3 was already turned back on above.
    d.filter.enableAllDatapoints();
    EXPECT_EQ(d.getNumberOfUnfilteredDataPoints(), 5);
}

} // namespace

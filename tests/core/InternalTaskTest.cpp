#include "core/database/ElectrodeContactTestData.h"
#include "common/KXException.h"
#include "tests/core/InternalTaskFixture.h"

#include <cmath>

namespace {

TEST_F(InternalTaskTest, ReadsItsPropertiesOnFirstUseAndKeepsThem)
{
    for (const kxfix::ExpectedTask& expected : _db.tasks) {
        SCOPED_TRACE(expected.id);
        repairDatabase();
        const auto t = task(expected.id);
        EXPECT_EQ(t->taskid(), expected.id);
        EXPECT_EQ(t->name(), expected.name);
        EXPECT_EQ(t->isBHData(), expected.isBH);
        EXPECT_EQ(t->taskTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), expected.time);
        EXPECT_EQ(t->taskArrayCode(), expected.arrayCode);
        EXPECT_DOUBLE_EQ(t->taskElectrodeSpaceing().X, expected.spacing.X);
        EXPECT_DOUBLE_EQ(t->taskElectrodeSpaceing().Z, expected.spacing.Z);
        EXPECT_EQ(t->taskNDataValues(), expected.nDataValues);
        EXPECT_EQ(t->taskMode(), expected.mode);
        EXPECT_NEAR(t->taskCoordinate().latitude, expected.coordinate.latitude, 1e-9);
        EXPECT_NEAR(t->taskCoordinate().longitude, expected.coordinate.longitude, 1e-9);
        EXPECT_EQ(t->hasData(), expected.nDataValues > 0);
        EXPECT_EQ(t->hasCoordinates(), expected.coordinate.latitude != -1 && expected.coordinate.longitude != -1);
        EXPECT_EQ(t->hasElectrodeContactTestData(), expected.contactTest.n > 0);

        // Kept: with the file gone nothing is asked again.
        breakDatabase();
        EXPECT_EQ(t->taskTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), expected.time);
        EXPECT_EQ(t->taskArrayCode(), expected.arrayCode);
        EXPECT_DOUBLE_EQ(t->taskElectrodeSpaceing().Y, expected.spacing.Y);
        EXPECT_EQ(t->taskNDataValues(), expected.nDataValues);
        EXPECT_EQ(t->taskMode(), expected.mode);
        EXPECT_NEAR(t->taskCoordinate().latitude, expected.coordinate.latitude, 1e-9);
        EXPECT_EQ(t->getElectrodeContactTestData()->nDataValues(), expected.contactTest.n);
    }
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(InternalTaskTest, TaskWithoutGpsIsAskedOnlyOnce)
{
    const kxfix::ExpectedTask* withoutGps = nullptr;
    for (const kxfix::ExpectedTask& t : _db.tasks)
        if (t.coordinate.latitude == -1 && t.coordinate.longitude == -1)
            withoutGps = &t;
    ASSERT_NE(withoutGps, nullptr) << "the fixture has a task without GPS";
    const auto t = task(withoutGps->id);
    EXPECT_EQ(t->taskCoordinate().latitude, -1);
    EXPECT_EQ(t->taskCoordinate().longitude, -1);
    EXPECT_FALSE(t->hasCoordinates());
    breakDatabase();
    EXPECT_FALSE(t->hasCoordinates());
    EXPECT_EQ(t->taskCoordinate().longitude, -1);
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(InternalTaskTest, MissingTaskKeepsTheReadersValuesAfterOneReport)
{
    const auto t = task(999);
    EXPECT_EQ(t->name(), QString());
    EXPECT_EQ(t->taskArrayCode(), 0);
    EXPECT_EQ(t->taskArrayCode(), 0);
    EXPECT_EQ(t->taskMode(), QStringLiteral("Resistivity")) << "a count always answers";
    EXPECT_FALSE(t->hasData());
    const QStringList shown = prompter.messagesWithoutTime();
    EXPECT_EQ(shown.count(QStringLiteral("Couldn't find ArrayCode for specified task (7)")), 1) << shown.join('\n').toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("Couldn't find a name for specified task (7)")), 1);
}

TEST_F(InternalTaskTest, DepthMapOnlyForBoreholeTasks)
{
    EXPECT_FALSE(task(kxfix::IpLineTaskId)->createDepthMap().has_value());
    const auto depths = task(kxfix::BoreholeTaskId)->createDepthMap();
    ASSERT_TRUE(depths.has_value());
    EXPECT_EQ(*depths, _db.depthMap);
}

TEST_F(InternalTaskTest, PassesQuestionsThroughEveryTime)
{
    const auto t = task(kxfix::IpLineTaskId);
    const kxfix::ExpectedTask& expected = _db.task(kxfix::IpLineTaskId);
    const TAcqSettings acq = t->getAcqSettings();
    ASSERT_EQ(acq.nSettings, static_cast<int>(expected.acqSettingsRead.size()));
    for (size_t i = 0; i < acq.AcqSetup.size(); ++i) {
        EXPECT_EQ(acq.AcqSetup[i].Setting, expected.acqSettingsRead[i].first);
        EXPECT_EQ(acq.AcqSetup[i].Value, expected.acqSettingsRead[i].second);
    }
    EXPECT_EQ(t->getTaskSettings().size(), expected.taskSettings.size());
    EXPECT_EQ(t->getTaskMeasurementLog().size(), expected.logs.size());
    EXPECT_EQ(t->getInstrumentDataAllMeasurements().size(), expected.sessionInstruments.size());
    if (!expected.sessionInstruments.empty()) {
        EXPECT_EQ(t->getInstrumentData().InstrumentID, expected.sessionInstruments.front().InstrumentID);
    }
    const int measure = expected.measureIds.front();
    EXPECT_TRUE(t->isChannelUsed(1, measure));
    EXPECT_FALSE(t->isChannelUsed(12, measure)) << "the fixture's IP line has 8 receivers";

    breakDatabase();
    EXPECT_THROW(t->getAcqSettings(), KXException) << "not kept";
}

TEST_F(InternalTaskTest, WindowTimesComeFromTheWindowList)
{
    const auto t = task(kxfix::IpLineTaskId);
    // delay 0.02, window k 0.02 k
    const std::vector<double> times = t->getTimeWindows();
    ASSERT_EQ(times.size(), 6u);
    EXPECT_DOUBLE_EQ(times[0], 0.02);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_NEAR(times[static_cast<size_t>(k)], 0.02 * k, 1e-12);
        EXPECT_NEAR(t->getIndividualIPTime(k), 0.02 * k, 1e-12);
    }
    EXPECT_NEAR(t->getIndividualIPTime(40), 0.1, 1e-12) << "beyond the list: the last number";

    const auto res = task(kxfix::ResLineTaskId);
    EXPECT_EQ(res->getIndividualIPTime(1), 0.0);
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_TRUE(res->getTimeWindows().empty());
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Error reading IP-window times")})
        << "a task without the setting has no readable list";
}

} // namespace

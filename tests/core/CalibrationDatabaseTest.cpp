#include "core/waveform/AnalyzeFullWaveformData.h"
#include "core/waveform/CalibrationADConverters.h"
#include "core/database/MM_DatabaseHandler.h"
#include "core/waveform/QEVA_BIN.h"
#include "tests/core/DefaultCalibrationFixture.h"
#include "tests/fixtures/RawWaveformWriter.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

class CalibrationDatabaseTest : public DefaultCalibrationFixture {};

// The ranges a measurement was recorded with come from the project database; channels the database
// does not list keep the range they had (from the measuring-cycle file).
TEST_F(CalibrationDatabaseTest, TheDatabaseRangesChooseTheGainsOfAMeasurement)
{
    const kxfix::SurveyDatabase db = kxfix::makeSurveyDatabase(dir.file("project.db"));
    const kxfix::ExpectedTask& task = db.task(kxfix::IpLineTaskId);
    ASSERT_FALSE(task.rangeRows.empty());
    for (const auto& [measureId, rows] : task.rangeRows) {
        ChannelADRange = {};
        ChannelADRange[10] = 2; // receiver 11: the line records on 8 receivers only
        TDatabaseHandler handler(db.path);
        handler.getMeasureRange(measureId);

        std::array<int, ADChannelCount> expected = {};
        expected[10] = 2;
        for (const auto& [channel, code] : rows)
            if (channel >= 1 && channel <= ADChannelCount)
                expected[static_cast<size_t>(channel - 1)] =
                    rangeIndexFromCode(code, expected[static_cast<size_t>(channel - 1)]);
        EXPECT_EQ(ChannelADRange, expected) << "measure " << measureId;
        EXPECT_EQ(ChannelADRange[10], 2);

        KXBin bin;
        bin.setFileName(dir.write("m.raw", syntheticRecording(3)));
        TFullWaveformData data;
        AnalyzeFullWaveform(bin, data);
        ASSERT_EQ(data.nSamples, 3);
        for (int r = 0; r < 3; ++r) {
            const TSample& s = data.Sample[static_cast<size_t>(r)];
            for (int c = 0; c < 12; ++c)
                EXPECT_EQ(s.Vrx[static_cast<size_t>(c)],
                          ConvertADValue(syntheticValue(r, c), c, expected[static_cast<size_t>(c)]));
            EXPECT_EQ(s.Vtx, ConvertADValue(syntheticValue(r, 12), 12, expected[12]));
            EXPECT_EQ(s.Itx, ConvertADValue(syntheticValue(r, 13), 13, expected[13]));
        }
    }
}

} // namespace

#include "core/waveform/AnalyzeFullWaveformData.h"
#include "core/waveform/CalibrationADConverters.h"
#include "core/waveform/QEVA_BIN.h"
#include "tests/core/DefaultCalibrationFixture.h"
#include "tests/fixtures/RawWaveformWriter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

class WaveformAnalysisTest : public DefaultCalibrationFixture {};

TEST_F(WaveformAnalysisTest, NoRowsGiveNoSamplesAndTheSeeds)
{
    KXBin unread;
    TFullWaveformData data;
    data.nSamples = 3;
    data.Sample.resize(3);
    data.Vtx_max = 4.0;
    AnalyzeFullWaveform(unread, data);
    EXPECT_EQ(data.nSamples, 0);
    EXPECT_TRUE(data.Sample.empty());
    EXPECT_EQ(data.Itx_min, 1e38);
    EXPECT_EQ(data.Itx_max, -1e38);
    EXPECT_EQ(data.Vtx_min, 1e38);
    EXPECT_EQ(data.Vtx_max, -1e38);

    KXBin empty;
    empty.setFileName(dir.write("e.raw", {}));
    AnalyzeFullWaveform(empty, data);
    EXPECT_EQ(data.nSamples, 0);
    EXPECT_EQ(data.Vtx_min, 1e38);
}

TEST_F(WaveformAnalysisTest, OneRowSetsBothExtremes)
{
    ADCalibrationTable[12][0] = {0.0, 0.5};
    ADCalibrationTable[13][0] = {0.0, 0.25};
    RawWaveformWriter w;
    w.data(12, -5).data(13, 6).data(0, 1).mark(3);
    KXBin bin;
    bin.setFileName(dir.write("one.raw", w.toBytes()));
    TFullWaveformData data;
    AnalyzeFullWaveform(bin, data);
    ASSERT_EQ(data.nSamples, 1);
    ASSERT_EQ(data.Sample.size(), 1u);
    EXPECT_EQ(data.Vtx_min, -2.5);
    EXPECT_EQ(data.Vtx_max, -2.5);
    EXPECT_EQ(data.Itx_min, 1.5);
    EXPECT_EQ(data.Itx_max, 1.5);
    const TSample& s = data.Sample[0];
    EXPECT_EQ(s.Time, 0.5);
    EXPECT_EQ(s.Vtx, -2.5);
    EXPECT_EQ(s.Itx, 1.5);
    EXPECT_EQ(s.Step, 3);
    EXPECT_EQ(s.Vrx[0], ConvertADValue(1, 0, 0));
}

TEST_F(WaveformAnalysisTest, CalibratesEveryRowWithTheChannelsRange)
{
    const int rows = 40;
    for (int c = 0; c < ADChannelCount; ++c)
        ChannelADRange[c] = c % 3;
    ChannelADRange[13] = 0;
    ADCalibrationTable[7][1].offset = 100.0;
    KXBin bin;
    bin.setFileName(dir.write("m.raw", syntheticRecording(rows)));
    bin.SetChannelVisible(9, false); // a channel the measurement did not use
    TFullWaveformData data;
    AnalyzeFullWaveform(bin, data);
    ASSERT_EQ(data.nSamples, rows);
    double vmin = 1e38, vmax = -1e38, imin = 1e38, imax = -1e38;
    for (int r = 0; r < rows; ++r) {
        const TSample& s = data.Sample[static_cast<size_t>(r)];
        EXPECT_EQ(s.Time, r + 0.5);
        EXPECT_EQ(s.Step, syntheticMark(r));
        for (int c = 0; c < 12; ++c) {
            const double expected = c == 9 ? 0.0 : ConvertADValue(syntheticValue(r, c), c, c % 3);
            EXPECT_EQ(s.Vrx[static_cast<size_t>(c)], expected) << r << "," << c;
        }
        EXPECT_EQ(s.Vtx, ConvertADValue(syntheticValue(r, 12), 12, 0));
        EXPECT_EQ(s.Itx, ConvertADValue(syntheticValue(r, 13), 13, 0));
        vmin = std::min(vmin, s.Vtx);
        vmax = std::max(vmax, s.Vtx);
        imin = std::min(imin, s.Itx);
        imax = std::max(imax, s.Itx);
    }
    EXPECT_EQ(data.Vtx_min, vmin);
    EXPECT_EQ(data.Vtx_max, vmax);
    EXPECT_EQ(data.Itx_min, imin);
    EXPECT_EQ(data.Itx_max, imax);
    EXPECT_LT(vmin, 0.0);
    EXPECT_GT(vmax, 0.0);
}

TEST_F(WaveformAnalysisTest, AReceiverMissingFromTheFirstRowReadsZero)
{
    RawWaveformWriter w;
    w.data(0, 100).mark(1).data(0, 100).data(4, 200).mark(2); // channel 4 only from row 2 on
    KXBin bin;
    bin.setFileName(dir.write("m.raw", w.toBytes()));
    TFullWaveformData data;
    AnalyzeFullWaveform(bin, data);
    ASSERT_EQ(data.nSamples, 2);
    EXPECT_EQ(data.Sample[1].Vrx[4], 0.0);
    EXPECT_NE(data.Sample[1].Vrx[0], 0.0);
}

TEST_F(WaveformAnalysisTest, AddingOneSampleAppends)
{
    KXBin bin;
    bin.setFileName(dir.write("m.raw", syntheticRecording(5)));
    TFullWaveformData data;
    InitFullWaveformData(data);
    EXPECT_TRUE(AddWaveformSample(4, bin, data));
    EXPECT_TRUE(AddWaveformSample(1, bin, data));
    ASSERT_EQ(data.nSamples, 2);
    EXPECT_EQ(data.Sample[0].Time, 4.5);
    EXPECT_EQ(data.Sample[1].Time, 1.5);
    EXPECT_EQ(data.Sample[0].Step, syntheticMark(4));
}

TEST_F(WaveformAnalysisTest, TheSharedResultsStartEmpty)
{
    EXPECT_EQ(FullWaveformTiming.nPulses, 0);
    EXPECT_TRUE(FullWaveformTiming.Pulse.empty());
    TFullWaveformData fresh;
    EXPECT_EQ(fresh.Vtx_min, 1e38);
    EXPECT_EQ(fresh.Itx_max, -1e38);
}

} // namespace

/*
 * Turns the rows of a loaded raw full-waveform reading into calibrated samples and tracks the
 * extremes of the transmitter voltage and current. AnalyzeFullWaveform resets the target, then
 * calls AddWaveformSample for each row. Each sample converts raw counts through ConvertADValue
 * with the shared ChannelADRange and calibration table, so both must be set before the analysis
 * runs.
 */
#include "core/waveform/AnalyzeFullWaveformData.h"

#include "core/waveform/CalibrationADConverters.h"
#include "core/waveform/QEVA_BIN.h"
#include "common/UserPrompter.h"

#include <new>

TFullWaveformData FullWaveformData;
TTiming FullWaveformTiming;

void InitFullWaveformData(TFullWaveformData& data)
{
    data.nSamples = 0;
    data.Itx_min = 1e38;
    data.Itx_max = -1e38;
    data.Vtx_min = 1e38;
    data.Vtx_max = -1e38;
    data.Sample.clear();
}

bool AddWaveformSample(int Row, const KXBin& bin, TFullWaveformData& data)
{
    TSample sample;
    sample.Time = Row + 0.5;
    // With 14 columns, nbrRXChannels() - 3 is 11, so channels 0 to 11 are filled. A channel
    // missing from the file's first row reads as 0.0.
    for (int c = 0; c <= bin.nbrRXChannels() - 3 && c < static_cast<int>(sample.Vrx.size()); ++c)
        sample.Vrx[static_cast<size_t>(c)] =
            bin.IsChannelThere(c) ? ConvertADValue(bin.getRXData(Row, c), c, ChannelADRange[static_cast<size_t>(c)]) : 0.0;
    sample.Vtx = ConvertADValue(bin.getTXData(Row, 0), 12, ChannelADRange[12]);
    sample.Itx = ConvertADValue(bin.getTXData(Row, 1), 13, ChannelADRange[13]);
    sample.Step = bin.getmarkID(Row);
    try {
        data.Sample.push_back(sample);
    } catch (const std::bad_alloc&) {
        prompter().showMessage(QStringLiteral("ERROR: Failed to set length of array!"), MessageKind::Error);
        return false;
    }
    // The first sample always replaces the 1e38 and -1e38 seeds, so after one row the minimum and
    // maximum equal that sample's values.
    if (!(sample.Itx >= data.Itx_min))
        data.Itx_min = sample.Itx;
    if (sample.Itx > data.Itx_max)
        data.Itx_max = sample.Itx;
    if (!(sample.Vtx >= data.Vtx_min))
        data.Vtx_min = sample.Vtx;
    if (sample.Vtx > data.Vtx_max)
        data.Vtx_max = sample.Vtx;
    ++data.nSamples;
    return true;
}

void AnalyzeFullWaveform(const KXBin& bin, TFullWaveformData& data)
{
    InitFullWaveformData(data);
    try {
        data.Sample.reserve(static_cast<size_t>(bin.nbrValues())); // one allocation, not one per row
    } catch (const std::bad_alloc&) {
        // each row then reports for itself
    }
    // A row that cannot be appended is left out, so nSamples stays equal to Sample.size() but may
    // be below nbrValues().
    for (int row = 0; row < bin.nbrValues(); ++row)
        AddWaveformSample(row, bin, data);
}

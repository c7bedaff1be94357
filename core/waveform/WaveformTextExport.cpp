/*
 * Builds the full text export of a KXBin as one string: a column for each receiver the reader
 * reports present, then transmitter voltage, current and the mark id. Values are converted with
 * each channel's current ChannelADRange entry, so the export reflects the ranges applied last. Its
 * header begins with the same text that WaveformFiles checks to tell such an export apart from a
 * measurement's cycle file.
 */
#include "core/waveform/WaveformTextExport.h"

#include "core/export/ExportText.h"
#include "core/waveform/CalibrationADConverters.h"
#include "core/waveform/QEVA_BIN.h"

#include <vector>

namespace WaveformTextExport {

std::string waveformText(const KXBin& bin)
{
    std::vector<int> receivers;
    for (int c = 0; c < 12; ++c)
        if (bin.IsChannelThere(c))
            receivers.push_back(c);
    const int rows = bin.nbrValues();
    std::string out;
    // About 14 characters a number: one allocation for the whole text.
    out.reserve(static_cast<size_t>(rows + 1) * (receivers.size() + 4) * 14 + 64);
    out += "Time[ms]";
    for (int c : receivers) {
        out += "\tUrx(";
        ExportText::appendInt(out, c + 1);
        out += ")[V]";
    }
    out += "\tUtx[V]\tItx[A]\tStep\r\n";
    std::vector<int> ranges;
    for (int c : receivers)
        ranges.push_back(ChannelADRange[static_cast<size_t>(c)]);
    const int txRange = ChannelADRange[12];
    const int currentRange = ChannelADRange[13];
    for (int r = 0; r < rows; ++r) {
        // The first column of row r holds r + 0.5.
        ExportText::appendGeneral(out, r + 0.5);
        for (size_t i = 0; i < receivers.size(); ++i) {
            out += '\t';
            ExportText::appendGeneral(out, ConvertADValue(bin.getRXData(r, receivers[i]), receivers[i], ranges[i]));
        }
        out += '\t';
        ExportText::appendGeneral(out, ConvertADValue(bin.getTXData(r, 0), 12, txRange));
        out += '\t';
        ExportText::appendGeneral(out, ConvertADValue(bin.getTXData(r, 1), 13, currentRange));
        out += '\t';
        ExportText::appendInt(out, bin.getmarkID(r));
        out += "\r\n";
    }
    return out;
}

} // namespace WaveformTextExport

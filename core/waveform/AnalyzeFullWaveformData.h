// Calibrated samples of a loaded full-waveform recording, with the extremes of the transmitter
// voltage and current.
#pragma once

#include <array>
#include <vector>

class KXBin;

// Receiver values of one sample, index = receiver channel index 0 to 11 (volts).
using TVrx = std::array<double, 12>;

struct TSample {
    double Time = 0.0; // the sample row + 0.5 (milliseconds in the text export)
    TVrx Vrx{};
    double Vtx = 0.0; // volts
    double Itx = 0.0; // amperes
    int Step = 0;     // the mark id that closed the row
};

struct TPulse {
    double TimeOn = 0.0;
    double TimeOff = 0.0;
    int Polarity = 0;
};

struct TTiming {
    int nPulses = 0;
    std::vector<TPulse> Pulse;
};

struct TFullWaveformData {
    double Itx_min = 1e38;
    double Itx_max = -1e38;
    double Vtx_min = 1e38;
    double Vtx_max = -1e38;
    int nSamples = 0;
    std::vector<TSample> Sample;
};

// The module's shared analysis results (GUI thread only).
extern TFullWaveformData FullWaveformData;
extern TTiming FullWaveformTiming;

// No samples; the extremes at their seeds (minima 1e38, maxima -1e38).
void InitFullWaveformData(TFullWaveformData& data);
// Appends the calibrated sample of row Row. When the sample array cannot grow: the message
// "ERROR: Failed to set length of array!" and false.
bool AddWaveformSample(int Row, const KXBin& bin, TFullWaveformData& data);
// InitFullWaveformData, then one sample per row 0 .. nbrValues - 1 (a failed row does not stop it).
void AnalyzeFullWaveform(const KXBin& bin, TFullWaveformData& data);

// The full-waveform text export: every sample row of a loaded recording as TAB-separated volts.
#pragma once

#include <string>

class KXBin;

namespace WaveformTextExport {

// The file's bytes: the header "Time[ms]", "Urx(c+1)[V]" per receiver channel the reader has,
// "Utx[V]", "Itx[A]", "Step"; then one CR LF line per row: r + 0.5, the receivers and the
// transmitter voltage in volts, the current in amperes, the mark id. Numbers in the general form.
std::string waveformText(const KXBin& bin);

} // namespace WaveformTextExport

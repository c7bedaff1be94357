// Full-waveform recordings for the demo surveys: a measuring-cycle file and a raw file per
// measurement of every surface task, made from what the survey database holds for it.
#pragma once

#include "tests/fixtures/SurveyFixture.h"

#include <QString>

namespace demo {

// Sample rows of one recording: one transmitter cycle (on +, off, on -, off) of StepRows rows each,
// one row per millisecond.
constexpr int StepRows = 250;
constexpr int CycleSteps = 4;
constexpr int RecordingRows = StepRows * CycleSteps;

// Writes "<task>-<measure>.txt" and "<task>-<measure>_1.raw" into the project's raw-data folder for
// every measurement of its surface tasks (not the borehole): receivers at the measured voltage
// while the current flows and decaying through the measured IP windows after it stops, the
// transmitter voltage and current as square waves, counts at the ranges the database gives with
// the built-in calibration. Returns the number of measurements written; throws std::runtime_error
// when a file cannot be written or the database puts a channel on a range that calibration does
// not convert.
int writeSurveyWaveforms(const kxfix::ProjectFolder& project);

} // namespace demo

// Small tasks built in memory for the export tests: a line, a sounding, a grid and a borehole log.
#pragma once

#include "core/export/MM_DataExporter.h"

#include <QString>
#include <string>

namespace exporttest {

// A surface line of `points` data points with `windows` IP windows (0: a resistivity task).
// Electrodes along x at 2 m spacing (y = 0, z = -0.5 m for the first electrode of each point),
// four kinds of arrays in turn, a window list "0.01 0.02 ..." of `windows` + 1 numbers.
TExportTask lineTask(int points, int windows, int arrayCode = 11);
// A Schlumberger (7) or Wenner (1) sounding: A, B widening around the centre 5, M, N at 4.5 and 5.5.
TExportTask soundingTask(int points, int windows, int arrayCode = 7);
// A 3-D grid task: x 0..20, y 0..10, spacing (2, 2).
TExportTask gridTask(int windows);
// A borehole log (array code 1001) with one measurement per depth, modes 1003/1007/1008/1009 in turn.
TExportTask boreholeTask(const std::vector<double>& depths, double spacingZ, int windows);

// The file's bytes.
std::string readBytes(const QString& path);

} // namespace exporttest

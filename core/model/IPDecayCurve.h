// The decay curve of one data point: its chargeability per IP window over the window's mid time.
#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <vector>

class TTaskDataset;

namespace IPDecayCurve {

// The length of window w (seconds) from the task's window list (entry 0 the delay, entry k window
// k); a window beyond the list takes the list's last number, an empty list gives 0.
double windowLength(const std::vector<double>& windowList, int w);
// For windows 1 .. the dataset's window count (at most 100): x = the window's mid time in ms,
// counted from the end of the delay (the delay is not added), y = the chargeability (mV/V).
QList<QPointF> decayPoints(const TTaskDataset& dataset, int row, const std::vector<double>& windowList);
// A measure id as the measurement box lists it: at least six digits ("000007").
QString measureIdText(int measureId);

} // namespace IPDecayCurve

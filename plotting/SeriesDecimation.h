// Thinning of long x-sorted point lists for drawing: a min/max envelope that keeps every peak.
#pragma once

#include <QList>
#include <QPointF>

namespace SeriesDecimation {

// Lists with more points than this in view are drawn as an envelope.
constexpr int EnvelopeThreshold = 20000;

// The points of `sorted` (ascending x) that a chart showing xMin..xMax draws, with the one point
// on either side of the window so that lines leave the plot area. With more than `threshold`
// points in the window they become a min/max envelope over 2 x pixelWidth equal x buckets: each
// bucket keeps its lowest and highest point in their order, so no peak visible at this zoom is lost.
QList<QPointF> minMaxEnvelope(const QList<QPointF>& sorted, double xMin, double xMax, int pixelWidth,
                              int threshold = EnvelopeThreshold);

} // namespace SeriesDecimation

// The min/max envelope that thins long point lists for drawing.
#include "plotting/SeriesDecimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {
QList<QPointF> sine(int n)
{
    QList<QPointF> p;
    for (int i = 0; i < n; ++i)
        p.append(QPointF(i, std::sin(i * 0.01) * 100.0));
    return p;
}
} // namespace

TEST(SeriesDecimation, ShortWindowsKeepEveryPointWithOneNeighbourOnEachSide)
{
    const QList<QPointF> p = sine(1000);
    EXPECT_EQ(SeriesDecimation::minMaxEnvelope(p, 0, 999, 500), p);
    const QList<QPointF> part = SeriesDecimation::minMaxEnvelope(p, 100.5, 200.5, 500);
    ASSERT_FALSE(part.isEmpty());
    EXPECT_EQ(part.front().x(), 100);
    EXPECT_EQ(part.back().x(), 201);
    EXPECT_TRUE(SeriesDecimation::minMaxEnvelope({}, 0, 1, 10).isEmpty());
}

TEST(SeriesDecimation, LongWindowsBecomeAnEnvelopeThatKeepsEveryPeak)
{
    QList<QPointF> p = sine(130000);
    p[77777].setY(5000);  // one-sample spike
    p[12345].setY(-5000);
    const QList<QPointF> e = SeriesDecimation::minMaxEnvelope(p, 0, 129999, 800);
    EXPECT_LE(e.size(), 2 * 2 * 800 + 4);
    EXPECT_TRUE(std::is_sorted(e.begin(), e.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
    EXPECT_TRUE(e.contains(QPointF(77777, 5000)));
    EXPECT_TRUE(e.contains(QPointF(12345, -5000)));
    // Zoomed in on the spike, few enough points are left to draw them all.
    const QList<QPointF> zoomed = SeriesDecimation::minMaxEnvelope(p, 77000, 78000, 800);
    EXPECT_EQ(zoomed.size(), 1003);
}

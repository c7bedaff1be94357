// The min/max envelope that thins long point lists for drawing.
#include "plotting/SeriesDecimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

// Points read as (x, y) in failure messages.
void PrintTo(const QPointF& p, std::ostream* os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}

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

// Each bucket of the envelope gives its lowest and highest point in the order they were recorded,
// whichever comes first: a falling edge stays a falling edge, and the points stay in x order.
TEST(SeriesDecimation, EachBucketKeepsItsExtremesInRecordedOrder)
{
    // 40 points in view of a 10-pixel chart (20 buckets of 2 points each), threshold 10.
    const struct {
        const char* name;
        double first, second; // the y values of the two points of every bucket
    } cases[] = {
        {"maximum first", 5, -5},
        {"minimum first", -5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPointF> p;
        for (int i = 0; i < 40; ++i)
            p.append(QPointF(i, i % 2 == 0 ? c.first : c.second));
        const QList<QPointF> e = SeriesDecimation::minMaxEnvelope(p, 0, 40, 10, 10);
        ASSERT_EQ(e.size(), 40);
        EXPECT_EQ(e, p);
    }
    // Within a longer bucket only the extremes stay, still in recorded order.
    QList<QPointF> p;
    for (int i = 0; i < 100; ++i)
        p.append(QPointF(i, i % 10 == 2 ? 9 : i % 10 == 7 ? -9 : 0)); // each 10-point bucket: peak, then trough
    const QList<QPointF> e = SeriesDecimation::minMaxEnvelope(p, 0, 100, 5, 10);
    ASSERT_EQ(e.size(), 20);
    for (int b = 0; b < 10; ++b) {
        EXPECT_EQ(e[2 * b], QPointF(10 * b + 2, 9)) << b;
        EXPECT_EQ(e[2 * b + 1], QPointF(10 * b + 7, -9)) << b;
    }
}

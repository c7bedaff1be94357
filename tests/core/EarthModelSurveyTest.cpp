// Generated surveys of realistic size over the earth model, read through the program's own data
// load: the values agree with each other as an instrument's would.
#include "core/database/MM_DatabaseHandler.h"
#include "core/model/MM_Dataset.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace kxfix;

namespace {

double dist(const TPosition& p, const TPosition& q)
{
    return std::sqrt((p.X - q.X) * (p.X - q.X) + (p.Y - q.Y) * (p.Y - q.Y) + (p.Z - q.Z) * (p.Z - q.Z));
}

// The geometric factor of a four-electrode array: 2 pi (half-space, surface arrays) or 4 pi (whole
// space, borehole arrays) over 1/AM - 1/BM - 1/AN + 1/BN.
double geometricFactor(const TTaskDataset& d, int i, double solidAngle)
{
    const TPosition &A = d.ElectrodeArrayA[i], &B = d.ElectrodeArrayB[i], &M = d.ElectrodeArrayM[i],
                    &N = d.ElectrodeArrayN[i];
    return solidAngle * M_PI / (1 / dist(A, M) - 1 / dist(B, M) - 1 / dist(A, N) + 1 / dist(B, N));
}

struct Survey {
    TempFolder folder;
    FakePrompter prompter;
    SurveyDatabase db;
    std::unique_ptr<TTaskDataset> ip, res, borehole, grid;

    Survey()
    {
        SurveyOptions o;
        o.earthModel = true;
        o.ipPoints = 672;
        o.ipChannels = 8;
        o.ipWindows = 10;
        o.resPoints = 360;
        o.resChannels = 6;
        o.boreholeMeasures = 30;
        o.gridPoints = 300;
        db = makeSurveyDatabase(folder.file(QStringLiteral("project.db")), o);
        TDatabaseHandler reader(db.path);
        ip = reader.getTaskValues(IpLineTaskId, false);
        res = reader.getTaskValues(ResLineTaskId, false);
        borehole = reader.getTaskValues(BoreholeTaskId, true);
        grid = reader.getTaskValues(GridTaskId, false);
    }
};

const Survey& survey()
{
    static const Survey s;
    return s;
}

} // namespace

TEST(EarthModelSurvey, ApparentResistivityIsKTimesRWithEachArraysGeometricFactor)
{
    const Survey& s = survey();
    struct Case {
        const char* what;
        const TTaskDataset* d;
        double solidAngle;
        int points;
    };
    const Case cases[] = {{"dipole-dipole line", s.ip.get(), 2, 672},
                          {"pole-dipole and pole-pole line", s.res.get(), 2, 360},
                          {"3-D grid", s.grid.get(), 2, 300},
                          {"borehole normals", s.borehole.get(), 4, 30}};
    for (const Case& c : cases) {
        ASSERT_NE(c.d, nullptr) << c.what;
        const TTaskDataset& d = *c.d;
        ASSERT_EQ(d.number_of_datapoints(), c.points) << c.what;
        double lo = 1e300, hi = 0;
        for (int i = 0; i < d.number_of_datapoints(); ++i) {
            const double K = geometricFactor(d, i, c.solidAngle);
            ASSERT_GT(d.R[i], 0) << c.what << " row " << i;
            ASSERT_GT(K, 0) << c.what << " row " << i;
            ASSERT_NEAR(d.Rho[i], K * d.R[i], 1e-9 * d.Rho[i]) << c.what << " row " << i;
            // The receiver voltage is the resistance times the current (mA).
            ASSERT_NEAR(d.Vr[i], d.R[i] * d.I[i] / 1000, 1e-9 * std::abs(d.Vr[i])) << c.what << " row " << i;
            lo = std::min(lo, d.Rho[i]);
            hi = std::max(hi, d.Rho[i]);
        }
        // The ground has structure: the body and the layers span more than a factor of 3.
        EXPECT_GT(hi / lo, 3.0) << c.what;
        EXPECT_GT(lo, 1.0) << c.what;
        EXPECT_LT(hi, 10000.0) << c.what;
    }
    // The example a user checks by hand: B 0, A 5, M 10, N 15 (a = 5 m, n = 1) gives K = 6 pi a.
    const TTaskDataset& d = *s.ip;
    bool found = false;
    for (int i = 0; i < d.number_of_datapoints() && !found; ++i)
        if (d.ElectrodeArrayB[i].X == 0 && d.ElectrodeArrayA[i].X == 5 && d.ElectrodeArrayM[i].X == 10 &&
            d.ElectrodeArrayN[i].X == 15) {
            found = true;
            EXPECT_NEAR(d.Rho[i] / d.R[i], 6 * M_PI * 5, 1e-9);
        }
    EXPECT_TRUE(found);
}

TEST(EarthModelSurvey, EveryGeometryOccursOnceAndFocusPointsDoNotCoincide)
{
    const Survey& s = survey();
    const std::pair<const char*, const TTaskDataset*> tasks[] = {
        {"dipole-dipole line", s.ip.get()}, {"pole-dipole line", s.res.get()}, {"3-D grid", s.grid.get()}};
    for (const auto& [what, d] : tasks) {
        ASSERT_NE(d, nullptr) << what;
        std::vector<std::tuple<double, double, double>> focus;
        for (int i = 0; i < d->number_of_datapoints(); ++i)
            focus.emplace_back(std::round(d->FocusPoint[i].X * 1000), std::round(d->FocusPoint[i].Y * 1000),
                               std::round(d->FocusPoint[i].Z * 1000));
        std::sort(focus.begin(), focus.end());
        const auto same = std::adjacent_find(focus.begin(), focus.end());
        EXPECT_EQ(same, focus.end()) << what << " at x " << std::get<0>(*same) / 1000 << " y " << std::get<1>(*same) / 1000
                                     << " z " << std::get<2>(*same) / 1000;
        for (const auto& f : focus)
            EXPECT_LT(std::get<2>(f), 0) << what; // below the surface
    }
}

TEST(EarthModelSurvey, IPDecaysWithTimeAndItsVoltagesFollowTheReceiverVoltage)
{
    const TTaskDataset& d = *survey().ip;
    ASSERT_EQ(d.number_of_ip_values(), 10);
    for (int i = 0; i < d.number_of_datapoints(); ++i) {
        for (int w = 1; w <= 10; ++w) {
            ASSERT_GT(d.IP.window(i, w), 0) << i;
            if (w > 1) {
                ASSERT_LT(d.IP.window(i, w), d.IP.window(i, w - 1)) << i << " window " << w;
            }
            // IP voltage (mV) = receiver voltage (V) x chargeability (mV/V).
            ASSERT_NEAR(d.Vip.window(i, w), d.Vr[i] * d.IP.window(i, w), 1e-9 * d.Vip.window(i, w)) << i;
        }
    }
}

TEST(EarthModelSurvey, GpsPositionsLieAlongTheLineInTheOrderOfTheStations)
{
    const TTaskDataset& d = *survey().ip;
    // Every measurement has a fix; positions sorted by the current electrode's x run the same way in
    // latitude and longitude, on one straight line, as long as the line itself.
    std::vector<std::tuple<double, double, double>> fixes; // x of A, latitude, longitude
    for (int i = 0; i < d.number_of_datapoints(); ++i) {
        ASSERT_NE(d.Latitude[i], 0) << i;
        fixes.emplace_back(d.ElectrodeArrayA[i].X, d.Latitude[i], d.Longitude[i]);
    }
    std::sort(fixes.begin(), fixes.end());
    const auto& [x0, lat0, lon0] = fixes.front();
    const auto& [x1, lat1, lon1] = fixes.back();
    ASSERT_GT(x1, x0);
    const double metresPerDegree = 111320.0;
    const double north = (lat1 - lat0) * metresPerDegree;
    const double east = (lon1 - lon0) * metresPerDegree * std::cos(lat0 * M_PI / 180);
    EXPECT_NEAR(std::hypot(north, east), x1 - x0, 0.01 * (x1 - x0));
    for (size_t k = 1; k < fixes.size(); ++k) {
        const auto& [x, lat, lon] = fixes[k];
        const auto& [px, plat, plon] = fixes[k - 1];
        if (x > px) {
            EXPECT_GT(lat, plat);
            EXPECT_GT(lon, plon);
        }
        // On the straight line from the first to the last fix.
        const double t = (x - x0) / (x1 - x0);
        EXPECT_NEAR(lat, lat0 + t * (lat1 - lat0), 1e-7);
        EXPECT_NEAR(lon, lon0 + t * (lon1 - lon0), 1e-7);
    }
}

TEST(EarthModelSurvey, TheBoreholeLogIsRegularAndWarmerWithDepth)
{
    const TTaskDataset& d = *survey().borehole;
    // Depth steps of the vertical spacing: one run of the well-log export.
    std::vector<double> depths;
    double lastTemperature = -1e9;
    for (int i = 0; i < d.number_of_datapoints(); ++i) {
        depths.push_back(d.ElectrodeArrayA[i].Z);
        if (d.Mode[i] == 1003) {
            EXPECT_GT(d.LTemp[i], lastTemperature) << i;
            lastTemperature = d.LTemp[i];
        }
    }
    std::sort(depths.begin(), depths.end());
    depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
    ASSERT_EQ(depths.size(), 10u);
    for (size_t k = 1; k < depths.size(); ++k)
        EXPECT_NEAR(depths[k] - depths[k - 1], 0.5, 1e-12);
}

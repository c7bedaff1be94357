#include "tests/core/ExportTestData.h"

#include <QFile>
#include <cmath>

namespace exporttest {

namespace {

QString windowList(int windows)
{
    QString list = QStringLiteral("0.01");
    double length = 0.02;
    for (int k = 1; k <= windows; ++k, length *= 2)
        list += QLatin1Char(' ') + QString::number(length);
    return list;
}

TExportTask baseTask(int points, int windows, int arrayCode)
{
    TExportTask task;
    task.name = QStringLiteral("Line 1");
    task.time = QDateTime(QDate(2026, 3, 4), QTime(13, 30, 0));
    task.arrayCode = arrayCode;
    task.spacing = TPosition{2, 0, 0};
    task.mode = windows > 0 ? QStringLiteral("IP") : QStringLiteral("Resistivity");
    task.acqSettings.AcqSetup = {{"IP_WindowSecList", windowList(windows)},
                                 {"Acq_TimeSec", "2"},
                                 {"Acq_DelaySec", "0.5"},
                                 {"IP_OffTimeSec", "2"},
                                 {"Tx_Voltage", "100"}};
    task.acqSettings.nSettings = static_cast<int>(task.acqSettings.AcqSetup.size());
    task.taskSettings = {{"ElectrodeSpacing", "2"}, {"Operator", "Field crew"}, {"Protocol", "DD-2m"}};
    task.instruments = {{"KX-0042", "2.1.7"}, {"KX-0042", "2.1.8"}};
    task.log = {{"2026-03-04 13:29:00", 59.91, 10.75, 2, "GPS", 100, "Fix acquired"},
                {"2026-03-04 13:40:10", 0, 0, 0, "Operator", 101, "Battery low"}};
    auto ds = std::make_shared<TTaskDataset>(points);
    ds->hasCurrent = true;
    ds->hasVoltage = true;
    ds->hasIP = windows > 0;
    ds->setNumberOfIPValues(windows);
    for (int i = 0; i < points; ++i) {
        const auto r = static_cast<size_t>(i);
        ds->MeasTime[r] = QStringLiteral("2026-03-04 13:31:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        ds->MeasID[r] = 100 + i / 2;
        ds->DPID[r] = 1000 + i;
        ds->dataPointIDtoIndex[1000 + i] = i;
        ds->Channel[r] = 1 + i % 8;
        ds->Note[r] = i == 0 ? QStringLiteral("wet\tground") : QString();
        ds->I[r] = 100 + i * 0.25;
        ds->Vout[r] = 50;
        ds->Vr[r] = 0.1 * (i + 1);
        ds->R[r] = 10 + i * 1.5;
        ds->VarCoef[r] = 0.5;
        ds->Rho[r] = 100 + i * 3.3;
        ds->Cycles[r] = 4;
        ds->Pint[r] = 12.5;
        ds->Pext[r] = 12.1;
        ds->Temp[r] = 21.25;
        ds->LTemp[r] = 12.3456789;
        ds->Latitude[r] = 59.91 + i * 1e-4;
        ds->Longitude[r] = 10.75 + i * 1e-4;
        ds->DpKey[r] = QStringLiteral("1 2 3 4");
        for (int w = 1; w <= windows; ++w) {
            ds->IP.setWindow(i, w, 5 + i + w / 10.0);
            ds->Vip.setWindow(i, w, 0.001 * (i + w));
        }
        if (windows > 0) {
            ds->IP.setNIP(i, windows);
            ds->Vip.setNIP(i, windows);
        }
    }
    task.dataset = ds;
    return task;
}

} // namespace

TExportTask lineTask(int points, int windows, int arrayCode)
{
    TExportTask task = baseTask(points, windows, arrayCode);
    TTaskDataset& ds = *task.dataset;
    for (int i = 0; i < points; ++i) {
        const auto r = static_cast<size_t>(i);
        const double x = 2.0 * (i / 4);
        const double z = -0.5;
        switch (i % 4) {
        case 0: // dipole-dipole
            ds.ElectrodeArrayA[r] = {x, 0, z}, ds.ElectrodeArrayB[r] = {x + 2, 0, 0};
            ds.ElectrodeArrayM[r] = {x + 4, 0, 0}, ds.ElectrodeArrayN[r] = {x + 6, 0, 0};
            break;
        case 1: // nested
            ds.ElectrodeArrayA[r] = {x, 0, z}, ds.ElectrodeArrayB[r] = {x + 6, 0, 0};
            ds.ElectrodeArrayM[r] = {x + 2, 0, 0}, ds.ElectrodeArrayN[r] = {x + 4, 0, 0};
            break;
        case 2: // gamma
            ds.ElectrodeArrayA[r] = {x, 0, z}, ds.ElectrodeArrayB[r] = {x + 4, 0, 0};
            ds.ElectrodeArrayM[r] = {x + 2, 0, 0}, ds.ElectrodeArrayN[r] = {x + 6, 0, 0};
            break;
        default: // pole-dipole, known by its key
            ds.ElectrodeArrayA[r] = {x, 0, z}, ds.ElectrodeArrayB[r] = {x + 2, 0, 0};
            ds.ElectrodeArrayM[r] = {x + 4, 0, 0}, ds.ElectrodeArrayN[r] = {x + 6, 0, 0};
            ds.DpKey[r] = QStringLiteral("1 R 3 4");
            break;
        }
        ds.FocusPoint[r] = {x + 3, 0, -1.5};
    }
    return task;
}

TExportTask soundingTask(int points, int windows, int arrayCode)
{
    TExportTask task = baseTask(points, windows, arrayCode);
    task.name = QStringLiteral("VES 3");
    TTaskDataset& ds = *task.dataset;
    double half = 1.5;
    for (int i = 0; i < points; ++i, half *= 1.5) {
        const auto r = static_cast<size_t>(i);
        ds.ElectrodeArrayA[r] = {5 - half, 0, 0};
        ds.ElectrodeArrayB[r] = {5 + half, 0, 0};
        ds.ElectrodeArrayM[r] = {4.5, 0, 0};
        ds.ElectrodeArrayN[r] = {5.5, 0, 0};
        ds.FocusPoint[r] = {5, 0, -half / 2};
    }
    return task;
}

TExportTask gridTask(int windows)
{
    const int xs[] = {0, 4, 8, 14};
    TExportTask task = baseTask(24, windows, 11);
    task.name = QStringLiteral("Grid A");
    task.spacing = TPosition{2, 2, 0};
    TTaskDataset& ds = *task.dataset;
    int i = 0;
    for (int y = 0; y <= 10; y += 2)
        for (const int x : xs) {
            const auto r = static_cast<size_t>(i++);
            ds.ElectrodeArrayA[r] = {double(x), double(y), 0};
            ds.ElectrodeArrayB[r] = {x + 2.0, double(y), 0};
            ds.ElectrodeArrayM[r] = {x + 4.0, double(y), 0};
            ds.ElectrodeArrayN[r] = {x + 6.0, double(y), 0};
            ds.FocusPoint[r] = {x + 3.0, double(y), -1};
        }
    return task;
}

TExportTask boreholeTask(const std::vector<double>& depths, double spacingZ, int windows)
{
    const int n = static_cast<int>(depths.size());
    TExportTask task = baseTask(n, windows, 1001);
    task.name = QStringLiteral("Well 7");
    task.isBH = true;
    task.spacing = TPosition{0, 0, spacingZ};
    TTaskDataset& ds = *task.dataset;
    ds.isBHData = true;
    const int modes[] = {1003, 1007, 1008, 1009, 1004, 1010};
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<size_t>(i);
        ds.MeasID[r] = 200 + i;
        ds.DPID[r] = 200 + i;
        ds.Mode[r] = modes[i % 6];
        ds.LTemp[r] = 10 + i * 0.1;
        ds.Vr[r] = 0.01 * i;
        ds.Rho[r] = 100 + i;
        const TPosition at{0, 0, depths[r]};
        ds.ElectrodeArrayA[r] = ds.ElectrodeArrayB[r] = ds.ElectrodeArrayM[r] = ds.ElectrodeArrayN[r] = at;
        task.depthMap[200 + i] = depths[r];
    }
    return task;
}

std::string readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

} // namespace exporttest

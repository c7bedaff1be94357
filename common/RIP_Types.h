// The small records the project database reader fills: positions, coordinates, IP windows, sessions.
#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <vector>

// The instrument records at most this many IP windows per data point; more are clamped.
constexpr int MaxIPWindows = 100;

// Electrode positions in metres, electrode spacings, extents.
struct TPosition {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};

using TPositionArray = std::vector<TPosition>;

// Degrees; -1 where no position is recorded.
struct TCoordinate {
    double longitude = 0.0;
    double latitude = 0.0;
};

// The IP windows of one data point (chargeability or IP voltage). Windows are numbered from 1:
// window k is IP[k - 1]; window() and setWindow() take the window number and ignore others.
struct TIPdata {
    int nIP = 0; // number of IP windows of the data point, 0 when not set
    std::array<double, MaxIPWindows> IP{};

    double window(int k) const { return k >= 1 && k <= MaxIPWindows ? IP[static_cast<size_t>(k - 1)] : 0.0; }
    void setWindow(int k, double value)
    {
        if (k >= 1 && k <= MaxIPWindows)
            IP[static_cast<size_t>(k - 1)] = value;
    }
};

// One entry per task in each of the six parallel arrays.
struct TProjectSummary {
    std::vector<int> taskid;
    std::vector<QString> taskName;
    std::vector<QDateTime> taskTime;
    std::vector<TPosition> taskSpacing;
    std::vector<int> taskNValues; // number of data points
    std::vector<QString> taskMode; // "IP" or "Resistivity"
};

// One row of table Sessions.
struct TSession {
    QString DateTimeInitiated; // as stored
    int TaskID = 0;
    QString InstrumentSerial;
    QString InstrumentSoftware;
};

struct TProjectInfo {
    int NoOfSessions = 0;
    std::vector<TSession> Session;
};

// The instrument's serial number and software version, written into export headers.
struct TInstrumentData {
    QString InstrumentID;
    QString SoftwareVersion;
};

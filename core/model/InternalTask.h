// One measurement task of a project database: its properties read on first use, its dataset, IP statistics.
#pragma once

#include "core/model/MM_Dataset.h"
#include "common/RIP_Types.h"
#include "core/database/Settings.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TDatabaseHandler;
class TElectrodeContactTestData;
struct TTaskLog;

// The database does not change under a task, so every property is read once and kept. The dataset
// and the contact test data are handed out as shared references: a view that shows them keeps them
// alive even when the project and its tasks are freed or reloaded.
class TInternalTask {
public:
    // Keeps the project's reader (shared) and reads the task's name at once.
    TInternalTask(std::shared_ptr<TDatabaseHandler> databaseHandler, int taskid, bool isBH);
    ~TInternalTask();
    TInternalTask(const TInternalTask&) = delete;
    TInternalTask& operator=(const TInternalTask&) = delete;

    int taskid() const { return _id; }
    const QString& name() const { return _name; }
    bool isBHData() const { return _isBH; }

    // Read from the database on first use and kept. A missing task row gives the reader's code-7
    // report once, and the reader's value is kept.
    QDateTime taskTime();
    TPosition taskElectrodeSpaceing();
    int taskArrayCode(); // 1001: borehole
    int taskNDataValues();
    QString taskMode(); // "IP", "Resistivity" or "?"
    TCoordinate taskCoordinate(); // (-1, -1) without GPS position
    // The task's data points, loaded on first use. When the load raises, the exception passes on,
    // nothing is kept and the next call loads again.
    std::shared_ptr<TTaskDataset> getDataset();
    std::shared_ptr<TElectrodeContactTestData> getElectrodeContactTestData();

    bool hasData();
    bool hasElectrodeContactTestData();
    bool hasCoordinates();
    // The dataset (loaded on first use) has at least one IP window.
    bool hasIP();

    // Asked anew at every call.
    TAcqSettings getAcqSettings();
    std::vector<TGenericSetting> getTaskSettings();
    TInstrumentData getInstrumentData();
    std::vector<TInstrumentData> getInstrumentDataAllMeasurements();
    std::vector<TTaskLog> getTaskMeasurementLog();
    bool isChannelUsed(int channel, int measureID);
    // Measurement id -> depth for a borehole task; no map for any other task.
    std::optional<std::map<int, double>> createDepthMap();

    // Every number of the setting "IP_WindowSecList": entry 0 the delay, entry k the length of
    // window k in seconds.
    std::vector<double> getTimeWindows();
    // The number at that position of "IP_WindowSecList" (index k: the length of window k).
    double getIndividualIPTime(int index);

    // The chargeability of row dpIndex averaged over windows startIndex..endIndex (from 1, limited
    // to the task's windows), weighted by the window lengths. Raises KXException "List index out of
    // bounds (k)" when "IP_WindowSecList" has no length for a window k of the range.
    double getSummarisedIP(int dpIndex, int startIndex, int endIndex);
    // The same over every window of the task.
    double getSummarisedIP(int dpIndex);

    // Statistics over every row of the dataset (culling does not matter). IPIndex counts windows
    // from 0 (IPIndex i is window i + 1); the forms without it work on the summarised IP and keep
    // their first result (mean with min and max; variance whatever mean is passed later).
    double getMeanAssignMinMaxOfIP(double& min, double& max, int IPIndex);
    double getMeanAssignMinMaxOfIP(double& min, double& max);
    double getVarianceOfIP(double mean, int IPIndex);
    double getVarianceOfIP(double mean);
    void getGeometricMeanAndStdDevOfIP(double& geomMean, double& geomStdDev, int IPIndex);
    void getGeometricMeanAndStdDevOfSummarizedIP(double& geomMean, double& geomStdDev);

private:
    const QString& windowList();
    const std::vector<double>& windowLengths();
    std::vector<double> windowValues(int IPIndex);
    std::vector<double> summarisedValues();

    int _id = 0;
    QString _name;
    std::optional<QDateTime> _time;
    std::optional<int> _nDataValues;
    std::optional<TPosition> _electrodeSpacing;
    std::optional<int> _arrayCode;
    std::optional<QString> _mode;
    std::shared_ptr<TTaskDataset> _data;
    std::shared_ptr<TElectrodeContactTestData> _electrodeContactTestData;
    std::shared_ptr<TDatabaseHandler> _databaseHandler;
    bool _isBH = false;
    std::optional<TCoordinate> _coordinate;
    // "IP_WindowSecList" and its numbers, read once: the acquisition settings do not change.
    std::optional<QString> _windowList;
    std::optional<std::vector<double>> _windowLengths;
    bool _hasAssignedMean = false;
    bool _hasAssignedVariance = false;
    double _meanChargeablility = 0;
    double _varianceChargeability = 0;
    double _minChargeability = 0;
    double _maxChargeability = 0;
};

using TInternalTaskArray = std::vector<std::shared_ptr<TInternalTask>>;

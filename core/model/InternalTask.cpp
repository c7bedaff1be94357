/*
 * Lazy, cached access to one task of a project database. Each value is fetched through the shared
 * handler on first request and kept in an optional member, so it is read once. The settings, log,
 * instrument and channel queries are read afresh on each call. The IP statistics build on
 * getDataset and windowLengths, which rest on the acquisition setting "IP_WindowSecList", and pass
 * their values to the helpers of IPStatistics.
 */
#include "core/model/InternalTask.h"

#include "core/database/ElectrodeContactTestData.h"
#include "core/model/IPStatistics.h"
#include "common/MM_Common.h"
#include "core/database/MM_DatabaseHandler.h"

TInternalTask::TInternalTask(std::shared_ptr<TDatabaseHandler> databaseHandler, int taskid, bool isBH)
    : _id(taskid)
    , _databaseHandler(std::move(databaseHandler))
    , _isBH(isBH)
{
    // The name is the only value read in the constructor; everything else waits for first use.
    _name = _databaseHandler->getTaskName(_id);
}

TInternalTask::~TInternalTask() = default;

QDateTime TInternalTask::taskTime()
{
    if (!_time)
        _time = _databaseHandler->getTaskTime(_id);
    return *_time;
}

TPosition TInternalTask::taskElectrodeSpaceing()
{
    if (!_electrodeSpacing)
        _electrodeSpacing = _databaseHandler->getElectrodeSpacing(_id);
    return *_electrodeSpacing;
}

int TInternalTask::taskArrayCode()
{
    if (!_arrayCode)
        _arrayCode = _databaseHandler->getArrayCode(_id);
    return *_arrayCode;
}

int TInternalTask::taskNDataValues()
{
    if (!_nDataValues)
        _nDataValues = _databaseHandler->getNumberOfDataValues(_id, _isBH);
    return *_nDataValues;
}

QString TInternalTask::taskMode()
{
    if (!_mode)
        _mode = _databaseHandler->getTaskMode(_id);
    return *_mode;
}

TCoordinate TInternalTask::taskCoordinate()
{
    if (!_coordinate)
        _coordinate = _databaseHandler->getTaskCoordinate(_id);
    return *_coordinate;
}

std::shared_ptr<TTaskDataset> TInternalTask::getDataset()
{
    // A null result is not cached, so the next call asks the handler again.
    if (!_data)
        _data = std::shared_ptr<TTaskDataset>(_databaseHandler->getTaskValues(_id, _isBH));
    return _data;
}

std::shared_ptr<TElectrodeContactTestData> TInternalTask::getElectrodeContactTestData()
{
    // Same as the dataset. hasElectrodeContactTestData treats a null result as no data.
    if (!_electrodeContactTestData)
        _electrodeContactTestData =
            std::shared_ptr<TElectrodeContactTestData>(_databaseHandler->getElectrodeContactTestData(_id));
    return _electrodeContactTestData;
}

bool TInternalTask::hasData()
{
    return taskNDataValues() > 0;
}

bool TInternalTask::hasElectrodeContactTestData()
{
    const auto contact = getElectrodeContactTestData();
    return contact && contact->nDataValues() > 0;
}

bool TInternalTask::hasCoordinates()
{
    const TCoordinate c = taskCoordinate();
    // -1 in either coordinate means the task has no position.
    return c.longitude != -1 && c.latitude != -1;
}

bool TInternalTask::hasIP()
{
    return getDataset()->number_of_ip_values() > 0;
}

TAcqSettings TInternalTask::getAcqSettings()
{
    return _databaseHandler->getACQSettings(_id);
}

std::vector<TGenericSetting> TInternalTask::getTaskSettings()
{
    return _databaseHandler->getTaskSettings(_id);
}

TInstrumentData TInternalTask::getInstrumentData()
{
    return _databaseHandler->getInstrumentIDAndVersion(_id);
}

std::vector<TInstrumentData> TInternalTask::getInstrumentDataAllMeasurements()
{
    return _databaseHandler->getInstrumentIDAndVersionForAllSessions(_id);
}

std::vector<TTaskLog> TInternalTask::getTaskMeasurementLog()
{
    return _databaseHandler->getLogsFromDatabase(_id);
}

bool TInternalTask::isChannelUsed(int channel, int measureID)
{
    return _databaseHandler->isChannelUsed(channel, _id, measureID);
}

std::optional<std::map<int, double>> TInternalTask::createDepthMap()
{
    // Only BH tasks get a depth map, and the handler builds it without the task id.
    if (!_isBH)
        return std::nullopt;
    return _databaseHandler->createDepthMap();
}

const QString& TInternalTask::windowList()
{
    // The list text is read once. windowLengths, getTimeWindows and getIndividualIPTime all parse
    // it.
    if (!_windowList)
        _windowList = GetAcqSettingValue(getAcqSettings(), QStringLiteral("IP_WindowSecList"));
    return *_windowList;
}

const std::vector<double>& TInternalTask::windowLengths()
{
    if (!_windowLengths)
        _windowLengths = GetIPWindowTimeList(windowList());
    return *_windowLengths;
}

std::vector<double> TInternalTask::getTimeWindows()
{
    // Parses afresh and returns a copy each call, unlike windowLengths.
    return GetIPWindowTimeList(windowList());
}

double TInternalTask::getIndividualIPTime(int index)
{
    return GetIPWindowTime(windowList(), index);
}

double TInternalTask::getSummarisedIP(int dpIndex, int startIndex, int endIndex)
{
    const auto data = getDataset();
    // No window in range: nothing to weigh, and no need to read the window list.
    if (std::max(startIndex, 1) > std::min(endIndex, data->number_of_ip_values()))
        return 0.0;
    return SummarisedIP(*data, dpIndex, startIndex, endIndex, windowLengths());
}

double TInternalTask::getSummarisedIP(int dpIndex)
{
    // The whole range, windows 1 to number_of_ip_values.
    return getSummarisedIP(dpIndex, 1, getDataset()->number_of_ip_values());
}

// The statistics run over the dataset's own rows: the count query of the task may disagree with
// the rows the data load returned, and reading past the rows is never right.
std::vector<double> TInternalTask::windowValues(int IPIndex)
{
    const auto data = getDataset();
    std::vector<double> values(static_cast<size_t>(data->number_of_datapoints()));
    for (int i = 0; i < data->number_of_datapoints(); ++i)
        values[static_cast<size_t>(i)] = data->IP.window(i, IPIndex + 1);
    return values;
}

std::vector<double> TInternalTask::summarisedValues()
{
    const auto data = getDataset();
    std::vector<double> values(static_cast<size_t>(data->number_of_datapoints()));
    for (int i = 0; i < data->number_of_datapoints(); ++i)
        values[static_cast<size_t>(i)] = getSummarisedIP(i);
    return values;
}

double TInternalTask::getMeanAssignMinMaxOfIP(double& min, double& max, int IPIndex)
{
    return MeanAssignMinMax(windowValues(IPIndex), min, max);
}

double TInternalTask::getMeanAssignMinMaxOfIP(double& min, double& max)
{
    // The overall mean, min and max are computed once and then reused. The per-window overload
    // above recomputes on every call.
    if (!_hasAssignedMean) {
        _meanChargeablility = MeanAssignMinMax(summarisedValues(), _minChargeability, _maxChargeability);
        _hasAssignedMean = true;
    }
    min = _minChargeability;
    max = _maxChargeability;
    return _meanChargeablility;
}

double TInternalTask::getVarianceOfIP(double mean, int IPIndex)
{
    return Variance(windowValues(IPIndex), mean);
}

double TInternalTask::getVarianceOfIP(double mean)
{
    // The variance is cached from the first call, so a later call with a different mean returns
    // the first result.
    if (!_hasAssignedVariance) {
        _varianceChargeability = Variance(summarisedValues(), mean);
        _hasAssignedVariance = true;
    }
    return _varianceChargeability;
}

void TInternalTask::getGeometricMeanAndStdDevOfIP(double& geomMean, double& geomStdDev, int IPIndex)
{
    GeometricMeanAndStdDev(windowValues(IPIndex), geomMean, geomStdDev);
}

void TInternalTask::getGeometricMeanAndStdDevOfSummarizedIP(double& geomMean, double& geomStdDev)
{
    // Not cached, unlike the summarised mean and variance.
    GeometricMeanAndStdDev(summarisedValues(), geomMean, geomStdDev);
}

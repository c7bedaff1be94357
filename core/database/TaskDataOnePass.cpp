// The task data load in one pass. The statements it equals group a task's value rows by data point
// (borehole: measurement), data type, IP window and channel, order them by data point, and take the
// measurement's values, current and transmitter voltage from each data point's first row; a later row
// overwrites what an earlier row of the same data point wrote. Here every table is read once in file
// order and each row goes straight to its data point's row of the dataset; the first row is the one
// with the smallest (data type, window, channel). Where that order cannot tell the statements' result
// (two rows in one group, or two rows writing one value), the reader declines.
#include "core/database/TaskDataOnePass.h"

#include "common/KXException.h"
#include "common/RIP_Types.h"
#include "core/database/MM_TaskDataLoad.h"
#include "core/database/SqliteDb.h"
#include "core/database/TaskLoadProgress.h"
#include "core/model/MM_Dataset.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <climits>
#include <compare>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

constexpr int TransmitterVoltageChannel = 13;
constexpr int TransmitterCurrentChannel = 14;

// Thrown inside the reader when the statements' result cannot be told from the rows.
struct Decline {
    const char* reason;
};

// The order of a data point's rows in the statements.
struct RowKey {
    int type = 0;
    int seq = 0;
    int channel = 0;
    auto operator<=>(const RowKey&) const = default;
};

// Ids to positions 0..n-1: a table when the ids lie close together, a hash otherwise.
class IdIndex {
public:
    // ids[i] -> i; of equal ids the first wins and is marked in `repeated` (when given).
    void build(const std::vector<qint64>& ids, std::vector<char>* repeated)
    {
        if (repeated)
            repeated->assign(ids.size(), 0);
        if (ids.empty())
            return;
        const auto [lo, hi] = std::minmax_element(ids.begin(), ids.end());
        const auto span = static_cast<unsigned long long>(*hi) - static_cast<unsigned long long>(*lo);
        _dense = span < 2 * static_cast<unsigned long long>(ids.size()) + 4096;
        _base = *lo;
        if (_dense)
            _table.assign(static_cast<size_t>(span) + 1, -1);
        else
            _map.reserve(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            int& slot = _dense ? _table[offset(ids[i])] : _map.try_emplace(ids[i], -1).first->second;
            if (slot < 0)
                slot = static_cast<int>(i);
            else if (repeated)
                (*repeated)[static_cast<size_t>(slot)] = 1;
        }
    }

    int find(qint64 id) const
    {
        if (_dense) {
            const unsigned long long k = offset(id);
            return k < _table.size() ? _table[static_cast<size_t>(k)] : -1;
        }
        const auto it = _map.find(id);
        return it == _map.end() ? -1 : it->second;
    }

private:
    // The distance from the smallest id (ids below it wrap around to large distances).
    unsigned long long offset(qint64 id) const
    {
        return static_cast<unsigned long long>(id) - static_cast<unsigned long long>(_base);
    }

    bool _dense = true;
    qint64 _base = 0;
    std::vector<int> _table;
    std::unordered_map<qint64, int> _map;
};

// One ready data point of the task as the positions statement reads it (positions in spacing units).
struct PointRow {
    qint64 id = 0;
    std::array<double, 15> position{}; // A, B, M, N (x, y, z each), then the focus point
    QString key;
};

// One measurement: the values its data points take from it, and its transmitter rows.
struct Measure {
    qint64 id = 0;
    QString time, note;
    int cycles = 0;
    double pint = 0, pext = 0, temp = 0, latitude = 0, longitude = 0;
    int mode = 0;             // borehole only
    qint64 positionId = 0;    // borehole: Measures.PositionID
    bool hasPositionId = false;
    int position = -1;        // borehole: index of its Positions row
    bool readyBH = false;     // borehole: it has a ready DP_Measure row
    int slot = -1;            // borehole: its row of the dataset
    int currentRows = 0, voltageRows = 0;
    double current = 0, voltage = 0;
    bool repeated = false;    // its id appears on several rows
    bool used = false;        // a value row of the task refers to it
};

// What the reader knows of one row of the dataset while the value rows stream past.
struct SlotState {
    RowKey first;             // the data point's first row in the statements' order
    RowKey receiver;          // its first row on a receiver channel
    int firstMeasure = -1;    // index of the first row's measurement; -1 while the data point has no row
    int point = -1;           // borehole: the data point (index of its PointRow) of the measurement's rows
    bool firstIsAmbiguous = false; // two rows lead with the same key but from different measurements
    bool hasReceiver = false;
    bool hasWindowCount = false;   // a type-3 row of window 0 (sets the data point's window count)
    bool manyPoints = false;       // borehole: the measurement's rows name several data points
    std::uint8_t written = 0;      // scalar values already written (bits of Field)
};

enum Field : std::uint8_t { FieldVr = 1, FieldRho = 2, FieldR = 4, FieldLTemp = 8 };

// Columns of the value-table statement.
enum ScanColumn {
    scanDPID,
    scanMeasureID,
    scanDatatypeID,
    scanSeqNum,
    scanChannel,
    scanDataValue,
    scanDataSDev,
    scanRowid,
    scanIsValue,   // the statements' condition on the value table
    scanIsCurrent, // a row of "currentView"
    scanIsVoltage, // a row of "voltageView"
};

// The value table once, in file order. The conditions are the statements' and the views' own texts, so
// that the engine judges them exactly as it does there.
const char* const ScanValues =
    "SELECT DPID, MeasureID, DatatypeID, SeqNum, Channel, DataValue, DataSDev, rowid, "
    "(DPV.DPID >= 0 AND DPV.Channel <> 0), (Channel = 14 AND DatatypeId = 6), (Channel = 13 AND DatatypeId = 7) "
    "FROM DPV NOT INDEXED";
const char* const ScanValuesBH =
    "SELECT DPID, MeasureID, DatatypeID, SeqNum, Channel, DataValue, DataSDev, rowid, "
    "(DPV.DPID >= 0 AND DPV.Channel <> 0), (Channel = 14 AND DatatypeId = 6), "
    "((Channel = 13 AND DatatypeId = 7) OR (Channel = 13 AND DataTypeID = 1)) "
    "FROM DPV NOT INDEXED";
const char* const ValueRowids = "SELECT (SELECT rowid FROM DPV ORDER BY rowid LIMIT 1), "
                                "(SELECT rowid FROM DPV ORDER BY rowid DESC LIMIT 1)";
const char* const ReadyPoints =
    "SELECT ID, APosX, APosY, APosZ, BPosX, BPosY, BPosZ, MPosX, MPosY, MPosZ, NPosX, NPosY, NPosZ, FocusX, FocusY, "
    "FocusZ, DPKEY FROM DP_ABMN WHERE (DP_ABMN.TaskID = ?) AND DP_ABMN.ready <> 0";
const char* const ReadMeasures = "SELECT ID, Time, Note, MCycles, IntPowerVolt, ExtPowerVolt, Temp, PosLatitude, "
                                 "PosLongitude FROM Measures";
const char* const ReadMeasuresBH = "SELECT ID, Time, Note, MCycles, IntPowerVolt, ExtPowerVolt, Temp, PosLatitude, "
                                   "PosLongitude, Mode, PositionID FROM Measures";
const char* const ReadyMeasuresBH = "SELECT MeasureID FROM DP_Measure WHERE DP_MEASURE.Ready <> 0";
const char* const ReadPositions = "SELECT ID, PosZ FROM Positions";

// How often the value scan reports its progress (rows).
constexpr unsigned ScanReportRows = 1024;

// A key read from a column: the statements compare keys as the engine stores them, which equals
// comparing integers only when every key is an integer; the dataset holds 32-bit keys.
int integerKey(const SqliteStatement& stmt, int column)
{
    if (stmt.columnType(column) != SQLITE_INTEGER)
        throw Decline{"a key column holds a value that is not an integer"};
    const long long v = stmt.columnInt64(column);
    if (v < INT_MIN || v > INT_MAX)
        throw Decline{"a key lies outside the 32-bit range"};
    return static_cast<int>(v);
}

// A small page cache while the tables stream past (each page is read once; the engine's default of
// 2 MB would be most of the load's memory on a small task), the connection's own again afterwards.
class StreamingCache {
public:
    explicit StreamingCache(SqliteDb& db)
        : _db(db)
    {
        SqliteStatement stmt = _db.prepare("PRAGMA cache_size");
        if (stmt.step())
            _previous = stmt.columnInt(0);
        stmt.finalize();
        _db.prepare("PRAGMA cache_size = -256").run();
    }
    ~StreamingCache()
    {
        const QByteArray sql = "PRAGMA cache_size = " + QByteArray::number(_previous);
        sqlite3_exec(_db.handle(), sql.constData(), nullptr, nullptr, nullptr);
    }
    StreamingCache(const StreamingCache&) = delete;
    StreamingCache& operator=(const StreamingCache&) = delete;

private:
    SqliteDb& _db;
    int _previous = -2000;
};

// The read inside one read transaction, so that every table is seen as of one moment.
class ReadTransaction {
public:
    explicit ReadTransaction(SqliteDb& db)
        : _db(db)
    {
        _db.prepare("BEGIN").run();
    }
    ~ReadTransaction()
    {
        if (_db.handle() && !sqlite3_get_autocommit(_db.handle()))
            sqlite3_exec(_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    void commit() { _db.prepare("COMMIT").run(); }

private:
    SqliteDb& _db;
};

// The rows of `from` in the given order, as a new dataset of that many rows.
std::unique_ptr<TTaskDataset> keepRows(const TTaskDataset& from, const std::vector<int>& rows)
{
    auto to = std::make_unique<TTaskDataset>(static_cast<int>(rows.size()));
    to->setNumberOfIPValues(from.number_of_ip_values());
    const int windows = from.IP.windowsStored();
    to->IP.fitWindows(windows);
    to->Vip.fitWindows(windows);
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto r = static_cast<size_t>(rows[i]);
        to->MeasTime[i] = from.MeasTime[r];
        to->MeasID[i] = from.MeasID[r];
        to->DPID[i] = from.DPID[r];
        to->Channel[i] = from.Channel[r];
        to->ElectrodeArrayA[i] = from.ElectrodeArrayA[r];
        to->ElectrodeArrayB[i] = from.ElectrodeArrayB[r];
        to->ElectrodeArrayM[i] = from.ElectrodeArrayM[r];
        to->ElectrodeArrayN[i] = from.ElectrodeArrayN[r];
        to->FocusPoint[i] = from.FocusPoint[r];
        to->Note[i] = from.Note[r];
        to->I[i] = from.I[r];
        to->Vout[i] = from.Vout[r];
        to->Vr[i] = from.Vr[r];
        to->R[i] = from.R[r];
        to->VarCoef[i] = from.VarCoef[r];
        to->Rho[i] = from.Rho[r];
        to->Cycles[i] = from.Cycles[r];
        to->IPDelayWindow[i] = from.IPDelayWindow[r];
        const int row = static_cast<int>(i), source = rows[i];
        to->IP.setNIP(row, from.IP.nIP(source));
        to->Vip.setNIP(row, from.Vip.nIP(source));
        for (int k = 1; k <= windows; ++k) {
            to->IP.setWindow(row, k, from.IP.window(source, k));
            to->Vip.setWindow(row, k, from.Vip.window(source, k));
        }
        to->Pint[i] = from.Pint[r];
        to->Pext[i] = from.Pext[r];
        to->Temp[i] = from.Temp[r];
        to->LTemp[i] = from.LTemp[r];
        to->Latitude[i] = from.Latitude[r];
        to->Longitude[i] = from.Longitude[r];
        to->DpKey[i] = from.DpKey[r];
        to->Mode[i] = from.Mode[r];
    }
    to->hasCurrent = from.hasCurrent;
    to->hasVoltage = from.hasVoltage;
    to->hasIP = from.hasIP;
    to->isBHData = from.isBHData;
    return to;
}

class OnePassReader {
public:
    OnePassReader(SqliteDb& db, int taskId, bool isBH, const TPosition& spacing, TaskLoadProgress& progress)
        : _db(db)
        , _taskId(taskId)
        , _isBH(isBH)
        , _spacing(spacing)
        , _progress(progress)
    {
    }

    // Reads the tables (nothing is written). Throws Decline, the engine's errors, and "No datavalues
    // for specified task!" where the count of the statements would be 0.
    void read();
    // Makes the views and completes the dataset; raises what the statements raise from here on.
    std::unique_ptr<TTaskDataset> finish();

private:
    void checkStatementsPrepare(const char* sql);
    void readPoints();
    void readMeasures();
    void readBoreholeTables();
    void makeDataset();
    void scanValues();
    void takeRow(const SqliteStatement& stmt, const RowKey& key, int slot, int point, int measure);
    void writeWindow(int slot, int column, int window, double value);
    void checkOrderIsKnown();
    void reportScan(long long rowid);
    [[noreturn]] static void noDataValues() { throw KXException(QStringLiteral("No datavalues for specified task!")); }

    SqliteDb& _db;
    const int _taskId;
    const bool _isBH;
    const TPosition _spacing;
    TaskLoadProgress& _progress;

    std::vector<PointRow> _points; // borehole: kept for the positions; surface: written at once
    IdIndex _pointIndex;
    std::vector<Measure> _measures;
    IdIndex _measureIndex;
    std::vector<double> _depths; // borehole: PosZ per Positions row
    std::vector<char> _depthRepeated;
    IdIndex _positionIndex;

    std::unique_ptr<TTaskDataset> _dataset;
    int _slots = 0;
    std::vector<SlotState> _state;
    std::vector<std::uint64_t> _windowBits; // per slot: IP windows, then IP-voltage windows, 1 bit each
    int _windowsStored = 0;

    long long _currentRows = 0, _voltageRows = 0; // rows of the views, over the whole file
    bool _hasWindowRows = false;
    int _maxSeq = 0; // the statements' window count: the largest window number of the task's rows
    long long _firstRowid = 0, _rowidSpan = 0;
};

constexpr size_t WindowWords = (2 * MaxIPWindows + 63) / 64;

void OnePassReader::read()
{
    // The statements must be valid on this file: a file they fail on reads through them, so that the
    // same error is raised at the same point.
    checkStatementsPrepare(TaskDataLoadSql::countQuery(_isBH));
    StreamingCache cache(_db);
    ReadTransaction transaction(_db);
    readPoints();
    if (_points.empty())
        noDataValues();
    readMeasures();
    if (_isBH)
        readBoreholeTables();
    makeDataset();
    scanValues();
    transaction.commit();
    checkOrderIsKnown();
}

void OnePassReader::checkStatementsPrepare(const char* sql)
{
    _db.prepare(sql).finalize();
}

void OnePassReader::readPoints()
{
    SqliteStatement stmt = _db.prepare(ReadyPoints);
    stmt.bindInt(1, _taskId);
    TextColumnReader keyText;
    while (stmt.step()) {
        PointRow p;
        p.id = integerKey(stmt, 0);
        for (int c = 0; c < 15; ++c)
            p.position[static_cast<size_t>(c)] = stmt.columnDouble(c + 1);
        p.key = keyText.read(stmt, 16);
        _points.push_back(std::move(p));
    }
    // Rows in the order of their keys, as the statements order the data points.
    if (!std::is_sorted(_points.begin(), _points.end(), [](const PointRow& a, const PointRow& b) { return a.id < b.id; }))
        std::sort(_points.begin(), _points.end(), [](const PointRow& a, const PointRow& b) { return a.id < b.id; });
    if (std::adjacent_find(_points.begin(), _points.end(),
                           [](const PointRow& a, const PointRow& b) { return a.id == b.id; }) != _points.end())
        throw Decline{"a data point id appears on several rows"};
    std::vector<qint64> ids(_points.size());
    std::transform(_points.begin(), _points.end(), ids.begin(), [](const PointRow& p) { return p.id; });
    _pointIndex.build(ids, nullptr);
}

void OnePassReader::readMeasures()
{
    SqliteStatement stmt = _db.prepare(_isBH ? ReadMeasuresBH : ReadMeasures);
    TextColumnReader timeText, noteText;
    while (stmt.step()) {
        // A measurement whose id is no 32-bit integer is never joined to a value row the reader
        // accepts (their measurement ids are 32-bit integers).
        if (stmt.columnType(0) != SQLITE_INTEGER)
            continue;
        const long long id = stmt.columnInt64(0);
        if (id < INT_MIN || id > INT_MAX)
            continue;
        Measure m;
        m.id = id;
        m.time = timeText.read(stmt, 1);
        m.note = noteText.read(stmt, 2);
        m.cycles = stmt.columnInt(3);
        m.pint = stmt.columnDouble(4);
        m.pext = stmt.columnDouble(5);
        m.temp = stmt.columnDouble(6);
        m.latitude = stmt.columnDouble(7);
        m.longitude = stmt.columnDouble(8);
        if (_isBH) {
            m.mode = stmt.columnInt(9);
            const int type = stmt.columnType(10);
            if (type != SQLITE_NULL && type != SQLITE_INTEGER)
                throw Decline{"a measurement's position id is not an integer"};
            m.hasPositionId = type == SQLITE_INTEGER;
            m.positionId = stmt.columnInt64(10);
        }
        _measures.push_back(std::move(m));
    }
    std::vector<qint64> ids(_measures.size());
    std::transform(_measures.begin(), _measures.end(), ids.begin(), [](const Measure& m) { return m.id; });
    std::vector<char> repeated;
    _measureIndex.build(ids, &repeated);
    for (size_t i = 0; i < _measures.size(); ++i)
        _measures[i].repeated = repeated[i] != 0;
}

void OnePassReader::readBoreholeTables()
{
    {
        SqliteStatement stmt = _db.prepare(ReadPositions);
        std::vector<qint64> ids;
        while (stmt.step()) {
            if (stmt.columnType(0) != SQLITE_INTEGER)
                throw Decline{"a position id is not an integer"};
            ids.push_back(stmt.columnInt64(0));
            _depths.push_back(stmt.columnDouble(1));
        }
        _positionIndex.build(ids, &_depthRepeated);
    }
    for (Measure& m : _measures)
        m.position = m.hasPositionId ? _positionIndex.find(m.positionId) : -1;

    SqliteStatement stmt = _db.prepare(ReadyMeasuresBH);
    while (stmt.step()) {
        if (stmt.columnType(0) != SQLITE_INTEGER)
            throw Decline{"a measurement id of DP_Measure is not an integer"};
        const int m = _measureIndex.find(stmt.columnInt64(0));
        if (m >= 0)
            _measures[static_cast<size_t>(m)].readyBH = true;
    }
}

void OnePassReader::makeDataset()
{
    if (_isBH) {
        // A borehole task keys its rows by measurement: a row for every measurement with a ready
        // DP_Measure row, in the order of their ids (those without rows of the task are dropped at
        // the end).
        std::vector<int> ready;
        for (size_t i = 0; i < _measures.size(); ++i)
            if (_measures[i].readyBH)
                ready.push_back(static_cast<int>(i));
        std::sort(ready.begin(), ready.end(), [&](int a, int b) {
            return _measures[static_cast<size_t>(a)].id < _measures[static_cast<size_t>(b)].id;
        });
        if (ready.empty())
            noDataValues();
        _slots = static_cast<int>(ready.size());
        _dataset = std::make_unique<TTaskDataset>(_slots);
        for (int slot = 0; slot < _slots; ++slot) {
            Measure& m = _measures[static_cast<size_t>(ready[static_cast<size_t>(slot)])];
            m.slot = slot;
            _dataset->DPID[static_cast<size_t>(slot)] = static_cast<int>(m.id);
        }
    } else {
        // A surface task keys its rows by data point: one row per ready data point, in the order of
        // their ids, with its positions at once.
        _slots = static_cast<int>(_points.size());
        _dataset = std::make_unique<TTaskDataset>(_slots);
        TTaskDataset& d = *_dataset;
        for (size_t i = 0; i < _points.size(); ++i) {
            const PointRow& p = _points[i];
            const auto electrode = [&](size_t c) {
                return TPosition{p.position[c] * _spacing.X, p.position[c + 1] * _spacing.Y,
                                 p.position[c + 2] * _spacing.Z};
            };
            d.DPID[i] = static_cast<int>(p.id);
            d.ElectrodeArrayA[i] = electrode(0);
            d.ElectrodeArrayB[i] = electrode(3);
            d.ElectrodeArrayM[i] = electrode(6);
            d.ElectrodeArrayN[i] = electrode(9);
            d.FocusPoint[i] = TPosition{p.position[12], p.position[13], p.position[14]};
            d.DpKey[i] = p.key;
        }
        _points.clear();
        _points.shrink_to_fit();
        // The report starts as soon as the data points are known, so that it moves while the value
        // table is read; it counts one step per data point for the values and one for the rest.
        _progress.start(2 * _slots);
    }
    _dataset->isBHData = _isBH;
    _state.assign(static_cast<size_t>(_slots), SlotState{});
}

void OnePassReader::scanValues()
{
    {
        SqliteStatement stmt = _db.prepare(ValueRowids);
        if (stmt.step() && !stmt.columnIsNull(0) && !stmt.columnIsNull(1)) {
            _firstRowid = stmt.columnInt64(0);
            _rowidSpan = stmt.columnInt64(1) - _firstRowid + 1;
        }
    }
    SqliteStatement stmt = _db.prepare(_isBH ? ScanValuesBH : ScanValues);
    unsigned counter = 0;
    while (stmt.step()) {
        if (++counter == ScanReportRows) {
            counter = 0;
            reportScan(stmt.columnInt64(scanRowid));
        }
        const bool isCurrent = stmt.columnInt(scanIsCurrent) != 0;
        const bool isVoltage = stmt.columnInt(scanIsVoltage) != 0;
        if (isCurrent || isVoltage) {
            _currentRows += isCurrent ? 1 : 0;
            _voltageRows += isVoltage ? 1 : 0;
            if (stmt.columnType(scanMeasureID) != SQLITE_INTEGER)
                throw Decline{"a key column holds a value that is not an integer"};
            const int m = _measureIndex.find(stmt.columnInt64(scanMeasureID));
            if (m >= 0) {
                Measure& measure = _measures[static_cast<size_t>(m)];
                const double v = stmt.columnDouble(scanDataValue);
                if (isCurrent) {
                    ++measure.currentRows;
                    measure.current = v;
                } else {
                    ++measure.voltageRows;
                    measure.voltage = v;
                }
            }
        }
        if (stmt.columnInt(scanIsValue) == 0)
            continue;
        const int point = _pointIndex.find(integerKey(stmt, scanDPID));
        if (point < 0)
            continue;
        const int measure = _measureIndex.find(integerKey(stmt, scanMeasureID));
        if (measure < 0)
            continue; // the statements join the measurement: a row without one is no row of theirs
        const RowKey key{integerKey(stmt, scanDatatypeID), integerKey(stmt, scanSeqNum),
                         integerKey(stmt, scanChannel)};
        // The window count counts every row of the task's ready data points (borehole: also of
        // measurements whose DP_Measure row is not ready).
        if (!_hasWindowRows || key.seq > _maxSeq)
            _maxSeq = key.seq;
        _hasWindowRows = true;
        int slot = point;
        if (_isBH) {
            const Measure& m = _measures[static_cast<size_t>(measure)];
            if (!m.readyBH)
                continue;
            slot = m.slot;
        }
        takeRow(stmt, key, slot, point, measure);
    }
    _progress.stepTo(_slots);
}

void OnePassReader::reportScan(long long rowid)
{
    if (!_progress.started() || _rowidSpan <= 0)
        return;
    const long long done = std::clamp(rowid - _firstRowid + 1, 0LL, _rowidSpan);
    _progress.stepTo(static_cast<int>(static_cast<double>(done) / static_cast<double>(_rowidSpan) * _slots));
}

void OnePassReader::takeRow(const SqliteStatement& stmt, const RowKey& key, int slot, int point, int measure)
{
    SlotState& st = _state[static_cast<size_t>(slot)];
    if (st.firstMeasure < 0 || key < st.first) {
        st.first = key;
        st.firstMeasure = measure;
        st.firstIsAmbiguous = false;
    } else if (key == st.first && measure != st.firstMeasure) {
        st.firstIsAmbiguous = true;
    }
    if (key.channel != TransmitterVoltageChannel && key.channel != TransmitterCurrentChannel &&
        (!st.hasReceiver || key < st.receiver)) {
        st.receiver = key;
        st.hasReceiver = true;
    }
    if (_isBH) {
        if (st.point < 0)
            st.point = point;
        else if (st.point != point)
            st.manyPoints = true;
    }
    _measures[static_cast<size_t>(measure)].used = true;

    TTaskDataset& d = *_dataset;
    const auto row = static_cast<size_t>(slot);
    const auto writeOnce = [&st](Field field) {
        if (st.written & field)
            throw Decline{"two rows write one value of a data point"};
        st.written |= field;
    };
    const double v = stmt.columnDouble(scanDataValue);
    switch (key.type) {
    case 1:
    case 7:
        if (key.channel != TransmitterVoltageChannel) {
            writeOnce(FieldVr);
            d.Vr[row] = v;
        }
        break;
    case 2:
        writeOnce(FieldRho);
        d.Rho[row] = v;
        break;
    case 3:
        if (key.seq == 0)
            st.hasWindowCount = true;
        else if (key.seq >= 1 && key.seq <= MaxIPWindows)
            writeWindow(slot, 0, key.seq, v * 1000);
        break;
    case 5:
        writeOnce(FieldR);
        d.R[row] = v;
        // A resistance of 0 has no defined variation; 0 rather than infinity or NaN.
        d.VarCoef[row] = v != 0 ? stmt.columnDouble(scanDataSDev) / v * 100 : 0.0;
        break;
    case 9:
        if (key.seq >= 1 && key.seq <= MaxIPWindows)
            writeWindow(slot, 1, key.seq, v * 1000);
        break;
    case 13:
        writeOnce(FieldLTemp);
        d.LTemp[row] = v;
        break;
    default:
        break;
    }
}

void OnePassReader::writeWindow(int slot, int column, int window, double value)
{
    TTaskDataset& d = *_dataset;
    if (window > _windowsStored) {
        // The window count is known only at the end: room grows one window at a time while windows
        // are few (each step re-lays the block out), faster beyond.
        _windowsStored = window <= 16 ? window : std::min(MaxIPWindows, std::max(window, _windowsStored * 3 / 2));
        d.IP.fitWindows(_windowsStored);
        d.Vip.fitWindows(_windowsStored);
    }
    if (_windowBits.empty())
        _windowBits.assign(static_cast<size_t>(_slots) * WindowWords, 0);
    const auto bit = static_cast<size_t>(column * MaxIPWindows + window - 1);
    std::uint64_t& word = _windowBits[static_cast<size_t>(slot) * WindowWords + bit / 64];
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    if (word & mask)
        throw Decline{"two rows write one value of a data point"};
    word |= mask;
    (column == 0 ? d.IP : d.Vip).setWindow(slot, window, value);
}

void OnePassReader::checkOrderIsKnown()
{
    for (const SlotState& st : _state) {
        if (st.firstMeasure < 0)
            continue;
        if (st.firstIsAmbiguous)
            throw Decline{"two rows of different measurements lead a data point"};
        if (st.manyPoints)
            throw Decline{"a measurement's rows name several data points"};
    }
    for (const Measure& m : _measures) {
        if (!m.used)
            continue;
        if (m.repeated)
            throw Decline{"a measurement id appears on several rows"};
        if (m.currentRows > 1 || m.voltageRows > 1)
            throw Decline{"a measurement has several current or voltage rows"};
        if (_isBH && m.position >= 0 && _depthRepeated[static_cast<size_t>(m.position)])
            throw Decline{"a position id appears on several rows"};
    }
}

std::unique_ptr<TTaskDataset> OnePassReader::finish()
{
    const auto n = static_cast<int>(std::count_if(_state.begin(), _state.end(),
                                                  [](const SlotState& st) { return st.firstMeasure >= 0; }));
    if (n == 0)
        noDataValues();
    if (_isBH)
        _progress.start(2 * n);

    TTaskDataset& d = *_dataset;
    d.hasCurrent = _currentRows > 0;
    d.hasVoltage = _voltageRows > 0;
    TaskDataLoadSql::recreateViews(_db, _isBH);
    checkStatementsPrepare(TaskDataLoadSql::mainQuery(_isBH, d.hasCurrent, d.hasVoltage).toUtf8().constData());
    checkStatementsPrepare(TaskDataLoadSql::positionsQuery(_isBH));

    const int w = _hasWindowRows ? _maxSeq : 0;
    if (w < 1) {
        d.hasIP = false;
    } else {
        d.hasIP = true;
        d.setNumberOfIPValues(w); // more windows than a data point can hold are clamped
    }
    const int windows = d.number_of_ip_values();
    d.IP.fitWindows(windows);
    d.Vip.fitWindows(windows);

    std::vector<int> keep;
    keep.reserve(static_cast<size_t>(n));
    for (int slot = 0; slot < _slots; ++slot) {
        const SlotState& st = _state[static_cast<size_t>(slot)];
        if (st.firstMeasure < 0) {
            _progress.step();
            continue;
        }
        const auto row = static_cast<size_t>(slot);
        const Measure& m = _measures[static_cast<size_t>(st.firstMeasure)];
        d.MeasID[row] = static_cast<int>(m.id);
        // The channel of the data point's first row, unless that was a transmitter row: then its
        // receiver's.
        d.Channel[row] = st.hasReceiver ? st.receiver.channel : st.first.channel;
        d.MeasTime[row] = m.time;
        d.Note[row] = m.note;
        d.Cycles[row] = m.cycles;
        d.Pint[row] = m.pint;
        d.Pext[row] = m.pext;
        d.Temp[row] = m.temp;
        d.Latitude[row] = m.latitude;
        d.Longitude[row] = m.longitude;
        if (d.hasCurrent)
            d.I[row] = (m.currentRows > 0 ? m.current : 0.0) * 1000;
        if (d.hasVoltage)
            d.Vout[row] = m.voltageRows > 0 ? m.voltage : 0.0;
        if (st.hasWindowCount)
            d.IP.setNIP(slot, windows);
        if (_isBH) {
            d.Mode[row] = m.mode;
            // The positions of the measurement's data point, every z offset by the depth of the
            // measurement's position; none without a Positions row.
            if (m.position >= 0 && st.point >= 0) {
                const PointRow& p = _points[static_cast<size_t>(st.point)];
                const double depth = _depths[static_cast<size_t>(m.position)];
                const auto electrode = [&](size_t c) {
                    return TPosition{p.position[c] * _spacing.X, p.position[c + 1] * _spacing.Y,
                                     p.position[c + 2] * _spacing.Z + depth};
                };
                d.ElectrodeArrayA[row] = electrode(0);
                d.ElectrodeArrayB[row] = electrode(3);
                d.ElectrodeArrayM[row] = electrode(6);
                d.ElectrodeArrayN[row] = electrode(9);
                d.FocusPoint[row] = TPosition{p.position[12], p.position[13], p.position[14] + depth};
                d.DpKey[row] = p.key;
            }
            _progress.step(2);
        } else {
            _progress.step();
        }
        keep.push_back(slot);
    }
    if (n < _slots)
        _dataset = keepRows(d, keep);
    TTaskDataset& result = *_dataset;
    for (int i = 0; i < n; ++i)
        result.dataPointIDtoIndex[result.DPID[static_cast<size_t>(i)]] = i;
    return std::move(_dataset);
}

} // namespace

std::unique_ptr<TTaskDataset> TaskDataOnePass::load(SqliteDb& db, int taskId, bool isBH, const TPosition& spacing,
                                                    TaskLoadProgress& progress, const char*& declined)
{
    declined = nullptr;
    OnePassReader reader(db, taskId, isBH, spacing, progress);
    try {
        reader.read();
    } catch (const Decline& d) {
        declined = d.reason;
        return nullptr;
    } catch (const SQLiteException&) {
        // A file the reader cannot read as it expects (another layout, a lock, damage): the
        // statements read it, or raise the error the user must see.
        declined = "the tables could not be read in one pass";
        return nullptr;
    }
    return reader.finish();
}

// One task's data points as parallel columns, with the numbered data types that views and exports read.
#pragma once

#include "core/model/MM_DatasetFilter.h"
#include "common/RIP_Types.h"

#include <QString>
#include <unordered_map>
#include <vector>

// The numbered data types under which views and exports address a column. 28 and 29 have one value
// per IP window. 36 is no column: its filter entry is the positive-only switch.
namespace DataType {
constexpr int Time = 0;
constexpr int MeasID = 1;
constexpr int DPID = 2;
constexpr int Channel = 3;
constexpr int AX = 4, AY = 5, AZ = 6;
constexpr int BX = 7, BY = 8, BZ = 9;
constexpr int MX = 10, MY = 11, MZ = 12;
constexpr int NX = 13, NY = 14, NZ = 15;
constexpr int FX = 16, FY = 17, FZ = 18;
constexpr int Note = 19;
constexpr int Current = 20;
constexpr int Vout = 21;
constexpr int Vr = 22;
constexpr int R = 23;
constexpr int VarCoef = 24;
constexpr int Rho = 25;
constexpr int Cycles = 26;
constexpr int IPDelayWindow = 27;
constexpr int IP = 28;
constexpr int Vip = 29;
constexpr int Pint = 30;
constexpr int Pext = 31;
constexpr int Temp = 32;
constexpr int LTemp = 33;
constexpr int Latitude = 34;
constexpr int Longitude = 35;
constexpr int PosQuality = 36;
constexpr int Count = 37;
} // namespace DataType

// Electrode-array kinds the dataset tells apart (codes of ElectrodeArrayNames).
namespace ArrayKind {
constexpr int PolePole = 2;
constexpr int DipoleDipole = 3;
constexpr int PoleDipole = 6;
constexpr int Nested = 16;
constexpr int ReciprocalNested = 17;
constexpr int Gamma = 18;
} // namespace ArrayKind

// The IP windows of every row (chargeability or IP voltage), stored as one block of rows x windows
// instead of a 100-slot record per row. Windows are numbered from 1; a window outside the stored
// ones reads 0, and windows above MaxIPWindows are dropped.
class TIPColumn {
public:
    // rows x windows zeros (windows clamped to MaxIPWindows).
    void resize(int rows, int windows);
    // Room for at least `windows` windows per row; stored values are kept.
    void reserveWindows(int windows);
    // Exactly `windows` windows per row (clamped to 0..MaxIPWindows): stored values of lower windows
    // are kept, those of higher windows dropped. For a reader that learns the window count only after
    // writing the values.
    void fitWindows(int windows);
    int windowsStored() const { return _stride; }
    int rows() const { return _rows; }

    int nIP(int row) const;
    void setNIP(int row, int count);
    double window(int row, int k) const
    {
        return row >= 0 && row < _rows && k >= 1 && k <= _stride
                   ? _values[static_cast<size_t>(row) * static_cast<size_t>(_stride) + static_cast<size_t>(k - 1)]
                   : 0.0;
    }
    void setWindow(int row, int k, double value);
    // The row as the 100-window record.
    TIPdata record(int row) const;

private:
    int _rows = 0;
    int _stride = 0; // windows stored per row
    std::vector<double> _values;
    std::vector<int> _nIP;
};

class TTaskDataset {
public:
    // n rows of zeros and empty texts, no IP windows, the filter initialised for n rows. Raises
    // KXException "Could not initialize arrays in dataset!" when the arrays cannot be made.
    explicit TTaskDataset(int number_of_datapoints);
    TTaskDataset(const TTaskDataset&) = delete;
    TTaskDataset& operator=(const TTaskDataset&) = delete;

    int number_of_datapoints() const { return _number_of_datapoints; }
    // Number of IP windows of the task (0 without IP), at most MaxIPWindows.
    int number_of_ip_values() const { return _number_of_ip_values; }
    // Sets the window count (clamped to 0..MaxIPWindows) and makes room for it in IP and Vip.
    void setNumberOfIPValues(int windows);

    // Data point id (borehole tasks: measurement id) -> row.
    std::unordered_map<int, int> dataPointIDtoIndex;

    std::vector<QString> MeasTime;
    std::vector<int> MeasID;
    std::vector<int> DPID;
    std::vector<int> Channel;
    TPositionArray ElectrodeArrayA;
    TPositionArray ElectrodeArrayB;
    TPositionArray ElectrodeArrayM;
    TPositionArray ElectrodeArrayN;
    TPositionArray FocusPoint;
    std::vector<QString> Note;
    std::vector<double> I;       // mA
    std::vector<double> Vout;    // V
    std::vector<double> Vr;      // V
    std::vector<double> R;       // ohm
    std::vector<double> VarCoef; // percent
    std::vector<double> Rho;     // ohm-metre
    std::vector<int> Cycles;
    std::vector<double> IPDelayWindow;
    TIPColumn IP;  // chargeability per window, mV/V
    TIPColumn Vip; // IP voltage per window
    std::vector<double> Pint;
    std::vector<double> Pext;
    std::vector<double> Temp;
    std::vector<double> LTemp;
    std::vector<double> Latitude;
    std::vector<double> Longitude;
    std::vector<QString> DpKey;
    std::vector<int> Mode; // borehole tasks only

    bool hasCurrent = false;
    bool hasVoltage = false;
    bool hasIP = false;
    bool isBHData = false;

    TDatasetFilter filter;

    // The row of a data point id; raises KXException "Item not found" for an unknown id.
    int getIndexOfDataPointID(int datapointID) const;
    // Adds to the filter's disabled data types those this dataset has no values for: 27, 28, 29
    // without IP, 20 without current, 21 without voltage.
    void initDisabledDatatypesToFilter(TDatasetFilter& target) const;
    // The title of a data type; for 28 and 29 "?NUMBER?" becomes index. Empty for unknown types.
    QString getDatatypeTitle(int datatype, int index) const;
    static QString datatypeTitle(int datatype, int index);
    // The text of one value; for 28 and 29 subIndex counts windows from 0. Empty for unknown types
    // and rows outside the dataset.
    QString getDataValueAsString(int dataType, int index, int subIndex) const;
    // Per axis the largest / smallest coordinate of A, B, M and N over all rows; +-1e38 when empty.
    TPosition getElectrodeMaxXYZ() const;
    TPosition getElectrodeMinXYZ() const;
    bool isDataTypeEnabled(int datatype) const { return filter.isDatatypeActive(datatype); }
    // The electrode-array kind of a row (ArrayKind).
    int getDataPointMeasurementType(int dataPointIndex) const;
    // Active, not dropped by the positive-only switch, and of an included array kind.
    bool isDataPointEnabled(int dataPointIndex) const;
    int getNumberOfUnfilteredDataPoints() const;

private:
    int _number_of_datapoints = 0;
    int _number_of_ip_values = 0;
};

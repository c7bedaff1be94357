/*
 * Stores one task's data points column by column and serves them to views and exports. TIPColumn
 * keeps every row's IP windows in one flat block, read at row * stride + (k - 1). It widens that
 * block on demand and copies rows over whenever the stride changes. TTaskDataset sizes all columns
 * to the row count at construction and reports allocation failures as KXException. It then
 * supplies titles, value text, electrode extents and array-kind classification. Whether a row is
 * enabled depends on three things in its TDatasetFilter: the row's active flag, the positive-only
 * switch and the include switch of its array kind.
 */
#include "core/model/MM_Dataset.h"

#include "core/export/ExportText.h"
#include "common/KXException.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// Indexed by DataType number, so the order must match those constants; entry 36 is "Pos. Quality".
// The IP and Vip entries carry a placeholder that datatypeTitle replaces with the window number.
const std::array<const char16_t*, DataType::Count> kTitles = {
    u"Time", u"MeasID", u"DPID", u"Channel",
    u"A(x)", u"A(y)", u"A(z)", u"B(x)", u"B(y)", u"B(z)",
    u"M(x)", u"M(y)", u"M(z)", u"N(x)", u"N(y)", u"N(z)",
    u"F(x)", u"F(y)", u"F(z)", u"Note",
    u"I(mA)", u"Uout(V)", u"U(V)", u"R(\u03A9)", u"Var(%)", u"Rho-a(\u03A9m)", u"Cycles",
    u"IP Delay Window(mV/V)", u"IP #?NUMBER?(mV/V)", u"IP \u0394 U #?NUMBER?(mV)",
    u"Pint(V)", u"Pext(V)", u"T int(\u00B0C)", u"T log(\u00B0C)", u"Latitude", u"Longitude",
    u"Pos. Quality"};

// The general float text (formatFloat's ffGeneral form) without the cost of building it through a
// QString first: the table view asks for every cell of a task.
QString generalText(double v, int precision, int expDigits)
{
    // One buffer per thread is reused across calls, so formatting many cells does not allocate
    // each time. It is cleared first because it still holds the previous text.
    thread_local std::string buffer;
    buffer.clear();
    ExportText::appendGeneral(buffer, v, precision, expDigits);
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(buffer.size()));
}

// The "float" text form of the data types: general format, 6 significant digits, 6 exponent digits.
QString floatText(double v)
{
    return generalText(v, 6, 6);
}

} // namespace

// ---- TIPColumn ----

void TIPColumn::resize(int rows, int windows)
{
    // A negative row count gives an empty column. Every window value and every nIP count is reset
    // to 0, so earlier contents are discarded.
    _rows = std::max(rows, 0);
    _stride = std::clamp(windows, 0, MaxIPWindows);
    _values.assign(static_cast<size_t>(_rows) * static_cast<size_t>(_stride), 0.0);
    _nIP.assign(static_cast<size_t>(_rows), 0);
}

// Only grows, unlike fitWindows: a count at or below the current stride leaves the block
// untouched.
void TIPColumn::reserveWindows(int windows)
{
    if (std::clamp(windows, 0, MaxIPWindows) > _stride)
        fitWindows(windows);
}

// Rows must be copied one by one because a new stride moves the start of every row. Example: 2
// rows, stride 3 widened to 5. Row 1 starts at 3 in the old block and at 5 in the new one; windows
// 1..3 are copied and windows 4..5 read 0.
void TIPColumn::fitWindows(int windows)
{
    windows = std::clamp(windows, 0, MaxIPWindows);
    if (windows == _stride)
        return;
    // Shrinking copies only the lower windows; for example, going from 3 to 2 keeps windows 1 and
    // 2 of each row.
    const size_t kept = static_cast<size_t>(std::min(windows, _stride));
    std::vector<double> values(static_cast<size_t>(_rows) * static_cast<size_t>(windows), 0.0);
    for (size_t r = 0; r < static_cast<size_t>(_rows); ++r)
        std::copy_n(_values.begin() + static_cast<std::ptrdiff_t>(r * static_cast<size_t>(_stride)), kept,
                    values.begin() + static_cast<std::ptrdiff_t>(r * static_cast<size_t>(windows)));
    _values = std::move(values);
    _stride = windows;
}

int TIPColumn::nIP(int row) const
{
    // Rows outside the column read a count of 0 rather than failing.
    return row >= 0 && row < _rows ? _nIP[static_cast<size_t>(row)] : 0;
}

void TIPColumn::setNIP(int row, int count)
{
    // Counts are clamped to 0..MaxIPWindows, and rows outside the column are ignored.
    if (row >= 0 && row < _rows)
        _nIP[static_cast<size_t>(row)] = std::clamp(count, 0, MaxIPWindows);
}

void TIPColumn::setWindow(int row, int k, double value)
{
    // Invalid rows and window numbers are dropped silently. Because k is never above MaxIPWindows,
    // the widening below always makes the stride at least k.
    if (row < 0 || row >= _rows || k < 1 || k > MaxIPWindows)
        return;
    if (k > _stride)
        reserveWindows(std::max(k, 2 * _stride)); // a few re-layouts at most when windows arrive one by one
    _values[static_cast<size_t>(row) * static_cast<size_t>(_stride) + static_cast<size_t>(k - 1)] = value;
}

TIPdata TIPColumn::record(int row) const
{
    TIPdata d;
    d.nIP = nIP(row);
    // Only the stored windows 1.._stride are copied into the record.
    for (int k = 1; k <= _stride; ++k)
        d.setWindow(k, window(row, k));
    return d;
}

// ---- TTaskDataset ----

TTaskDataset::TTaskDataset(int number_of_datapoints)
{
    try {
        // A negative count raises length_error, which the handler below turns into the same
        // KXException as an allocation failure.
        if (number_of_datapoints < 0)
            throw std::length_error("negative row count");
        const auto n = static_cast<size_t>(number_of_datapoints);
        _number_of_datapoints = number_of_datapoints;
        MeasTime.resize(n);
        MeasID.resize(n);
        DPID.resize(n);
        Channel.resize(n);
        ElectrodeArrayA.resize(n);
        ElectrodeArrayB.resize(n);
        ElectrodeArrayM.resize(n);
        ElectrodeArrayN.resize(n);
        FocusPoint.resize(n);
        Note.resize(n);
        I.resize(n);
        Vout.resize(n);
        Vr.resize(n);
        R.resize(n);
        VarCoef.resize(n);
        Rho.resize(n);
        Cycles.resize(n);
        IPDelayWindow.resize(n);
        // IP and Vip start with no stored windows; setNumberOfIPValues or setWindow adds them
        // later.
        IP.resize(number_of_datapoints, 0);
        Vip.resize(number_of_datapoints, 0);
        Pint.resize(n);
        Pext.resize(n);
        Temp.resize(n);
        LTemp.resize(n);
        Latitude.resize(n);
        Longitude.resize(n);
        DpKey.resize(n);
        Mode.resize(n);
        // Only room is reserved here; the id-to-row entries are filled by whoever loads the rows.
        dataPointIDtoIndex.reserve(n);
    } catch (const std::bad_alloc&) {
        throw KXException(QStringLiteral("Could not initialize arrays in dataset!"));
    } catch (const std::length_error&) {
        throw KXException(QStringLiteral("Could not initialize arrays in dataset!"));
    }
    // Runs outside the try block, so any exception from the filter passes on unchanged.
    filter.initializeFilter(number_of_datapoints);
}

void TTaskDataset::setNumberOfIPValues(int windows)
{
    // A smaller count than before leaves the stored windows in place, because reserveWindows never
    // shrinks.
    _number_of_ip_values = std::clamp(windows, 0, MaxIPWindows);
    // Room for every window up front, so that the data load never re-lays the block out.
    IP.reserveWindows(_number_of_ip_values);
    Vip.reserveWindows(_number_of_ip_values);
}

int TTaskDataset::getIndexOfDataPointID(int datapointID) const
{
    const auto it = dataPointIDtoIndex.find(datapointID);
    if (it == dataPointIDtoIndex.end())
        throw KXException(QStringLiteral("Item not found"));
    return it->second;
}

void TTaskDataset::initDisabledDatatypesToFilter(TDatasetFilter& target) const
{
    std::vector<int> off;
    // Only switches entries off and never back on, so calling it again changes nothing further.
    if (!hasIP) {
        off.push_back(DataType::IPDelayWindow);
        off.push_back(DataType::IP);
        off.push_back(DataType::Vip);
    }
    if (!hasCurrent)
        off.push_back(DataType::Current);
    if (!hasVoltage)
        off.push_back(DataType::Vout);
    target.appendDisableDatatypes(off);
}

QString TTaskDataset::datatypeTitle(int datatype, int index)
{
    if (datatype < 0 || datatype >= DataType::Count)
        return {};
    // Example: data type 28 with index 3 gives "IP #3(mV/V)". Every other type ignores index.
    QString title = QString::fromUtf16(kTitles[static_cast<size_t>(datatype)]);
    if (datatype == DataType::IP || datatype == DataType::Vip)
        title.replace(QStringLiteral("?NUMBER?"), QString::number(index));
    return title;
}

QString TTaskDataset::getDatatypeTitle(int datatype, int index) const
{
    return datatypeTitle(datatype, index);
}

QString TTaskDataset::getDataValueAsString(int dataType, int index, int subIndex) const
{
    // Row checks happen first, so no column below is read out of range.
    if (index < 0 || index >= _number_of_datapoints)
        return {};
    const auto i = static_cast<size_t>(index);
    switch (dataType) {
    case DataType::Time: return MeasTime[i];
    case DataType::MeasID: return QString::number(MeasID[i]);
    case DataType::DPID: return QString::number(DPID[i]);
    case DataType::Channel: return QString::number(Channel[i]);
    case DataType::AX: return floatText(ElectrodeArrayA[i].X);
    case DataType::AY: return floatText(ElectrodeArrayA[i].Y);
    case DataType::AZ: return floatText(ElectrodeArrayA[i].Z);
    case DataType::BX: return floatText(ElectrodeArrayB[i].X);
    case DataType::BY: return floatText(ElectrodeArrayB[i].Y);
    case DataType::BZ: return floatText(ElectrodeArrayB[i].Z);
    case DataType::MX: return floatText(ElectrodeArrayM[i].X);
    case DataType::MY: return floatText(ElectrodeArrayM[i].Y);
    case DataType::MZ: return floatText(ElectrodeArrayM[i].Z);
    case DataType::NX: return floatText(ElectrodeArrayN[i].X);
    case DataType::NY: return floatText(ElectrodeArrayN[i].Y);
    case DataType::NZ: return floatText(ElectrodeArrayN[i].Z);
    case DataType::FX: return floatText(FocusPoint[i].X);
    case DataType::FY: return floatText(FocusPoint[i].Y);
    case DataType::FZ: return floatText(FocusPoint[i].Z);
    case DataType::Note: return Note[i];
    // Current, Vout and the IP delay window give empty text when the dataset lacks them.
    case DataType::Current: return hasCurrent ? floatText(I[i]) : QString();
    case DataType::Vout: return hasVoltage ? floatText(Vout[i]) : QString();
    case DataType::Vr: return floatText(Vr[i]);
    case DataType::R: return floatText(R[i]);
    case DataType::VarCoef: return floatText(VarCoef[i]);
    case DataType::Rho: return floatText(Rho[i]);
    case DataType::Cycles: return QString::number(Cycles[i]);
    case DataType::IPDelayWindow: return hasIP ? floatText(IPDelayWindow[i]) : QString();
    // subIndex counts from 0 and windows from 1, so subIndex 0 reads window 1. Windows above the
    // stored ones read as 0, not as empty text.
    case DataType::IP: return floatText(IP.window(index, subIndex + 1));
    case DataType::Vip: return floatText(Vip.window(index, subIndex + 1));
    case DataType::Pint: return floatText(Pint[i]);
    case DataType::Pext: return floatText(Pext[i]);
    case DataType::Temp: return floatText(Temp[i]);
    case DataType::LTemp: return generalText(LTemp[i], 15, 0); // shortest text, up to 15 digits
    case DataType::Latitude: return floatText(Latitude[i]);
    case DataType::Longitude: return floatText(Longitude[i]);
    // Position quality (36) and any unknown type end here with empty text.
    default: return {};
    }
}

TPosition TTaskDataset::getElectrodeMaxXYZ() const
{
    // Starting values that every real coordinate exceeds. They are returned unchanged for an empty
    // dataset, and FocusPoint and the filter play no part.
    TPosition m{-1e38, -1e38, -1e38};
    for (const TPositionArray* col : {&ElectrodeArrayA, &ElectrodeArrayB, &ElectrodeArrayM, &ElectrodeArrayN})
        for (const TPosition& p : *col) {
            m.X = std::max(m.X, p.X);
            m.Y = std::max(m.Y, p.Y);
            m.Z = std::max(m.Z, p.Z);
        }
    return m;
}

TPosition TTaskDataset::getElectrodeMinXYZ() const
{
    TPosition m{1e38, 1e38, 1e38};
    for (const TPositionArray* col : {&ElectrodeArrayA, &ElectrodeArrayB, &ElectrodeArrayM, &ElectrodeArrayN})
        for (const TPosition& p : *col) {
            m.X = std::min(m.X, p.X);
            m.Y = std::min(m.Y, p.Y);
            m.Z = std::min(m.Z, p.Z);
        }
    return m;
}

int TTaskDataset::getDataPointMeasurementType(int dataPointIndex) const
{
    // Rows outside the dataset count as Gamma.
    if (dataPointIndex < 0 || dataPointIndex >= _number_of_datapoints)
        return ArrayKind::Gamma;
    const auto i = static_cast<size_t>(dataPointIndex);
    // The 'R' count in DpKey decides before the geometry: one gives pole-dipole, two gives
    // pole-pole, and any other count falls through to the X positions.
    const int poles = static_cast<int>(DpKey[i].count(QLatin1Char('R'), Qt::CaseSensitive));
    if (poles == 1)
        return ArrayKind::PoleDipole;
    if (poles == 2)
        return ArrayKind::PolePole;
    const double a = ElectrodeArrayA[i].X, b = ElectrodeArrayB[i].X;
    const double m = ElectrodeArrayM[i].X, n = ElectrodeArrayN[i].X;
    // Example: A=0, B=1, M=2, N=3 puts A and B on one side of M and N, which is dipole-dipole.
    if ((a > m && a > n && b > m && b > n) || (a < m && a < n && b < m && b < n))
        return ArrayKind::DipoleDipole;
    // Example: A=0, B=3, M=1, N=2 has M and N between A and B, which is nested. A and B may be in
    // either order.
    if ((a > m && a > n && b < m && b < n) || (a < m && a < n && b > m && b > n))
        return ArrayKind::Nested;
    // Example: M=0, A=1, B=2, N=3 has A and B between M and N, which is reciprocal nested. Any tie
    // in X, or any other layout, falls to Gamma.
    if ((m < a && a < n && m < b && b < n) || (n < a && a < m && n < b && b < m))
        return ArrayKind::ReciprocalNested;
    return ArrayKind::Gamma;
}

bool TTaskDataset::isDataPointEnabled(int dataPointIndex) const
{
    if (dataPointIndex < 0 || dataPointIndex >= _number_of_datapoints)
        return false;
    if (!filter.getPointIsActive(dataPointIndex))
        return false;
    // Written as !(R >= 0), so a NaN resistance is dropped along with negative ones when
    // positive-only is on.
    if (filter.IsOnlyPositiveDataEnabled() && !(R[static_cast<size_t>(dataPointIndex)] >= 0))
        return false;
    switch (getDataPointMeasurementType(dataPointIndex)) {
    case ArrayKind::Nested: return filter.DoIncludeNestedArrays();
    case ArrayKind::ReciprocalNested: return filter.DoIncludeReciprocalNestedArrays();
    case ArrayKind::DipoleDipole: return filter.DoIncludeDipoleDipole();
    case ArrayKind::PoleDipole: return filter.DoIncludePoleDipoleArrays();
    case ArrayKind::PolePole: return filter.DoIncludePolePoleArrays();
    case ArrayKind::Gamma: return filter.DoIncludeGammaArrays();
    default: return true;
    }
}

int TTaskDataset::getNumberOfUnfilteredDataPoints() const
{
    int count = 0;
    // Each call classifies every row anew; nothing is cached.
    for (int i = 0; i < _number_of_datapoints; ++i)
        if (isDataPointEnabled(i))
            ++count;
    return count;
}

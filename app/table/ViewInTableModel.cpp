/*
 * Presents a task dataset as a Qt table. fill builds one column per enabled data type (one per IP
 * window for IP and Vip) and a row order that maps grid rows to dataset rows; every cell, tooltip,
 * colour and sort key is read through that mapping. Numbers are shown cut to a character width
 * chosen per data type, and the same cut value serves as the sort key, so the order matches the
 * text shown. sort only reorders the row-order vector and moves the persistent indexes with their
 * data points. Rows of inactive points are drawn in silver.
 */
#include "app/table/ViewInTableModel.h"

#include "core/export/ExportText.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <charconv>
#include <numeric>
#include <string>

namespace {

// The default decimal text of a number: general form, up to 15 significant digits.
void generalText(std::string& out, double value)
{
    // The buffer is reused across calls, so it is emptied before the new text is appended.
    out.clear();
    ExportText::appendGeneral(out, value, 15, 0);
}

double parseNumber(const std::string& text)
{
    double value = 0;
    const char* first = text.data();
    // std::from_chars does not accept a leading '+', so it is skipped.
    if (!text.empty() && text.front() == '+')
        ++first;
    // On text that does not parse, the value stays 0.
    std::from_chars(first, text.data() + text.size(), value);
    return value;
}

const QColor& culledColour()
{
    static const QColor silver(0xC0, 0xC0, 0xC0);
    return silver;
}

} // namespace

double cutNumber(double value, int width)
{
    // thread_local keeps one buffer per thread, so its capacity is reused from call to call.
    thread_local std::string text;
    generalText(text, value);
    // A width of 0 (types with no cut width) or a text already short enough returns the value
    // unchanged.
    if (width <= 0 || static_cast<int>(text.size()) <= width)
        return value;
    const size_t e = text.find('E');
    std::string cut;
    if (e == std::string::npos) {
        // The plain form is truncated, not rounded: "3.14159265" at width 9 becomes "3.1415926".
        cut = text.substr(0, static_cast<size_t>(width));
    } else {
        // The exponent stays; the mantissa gives up characters, down to its sign and first digit.
        const std::string exponent = text.substr(e);
        const size_t minimum = text.front() == '-' ? 2 : 1;
        const int room = width - static_cast<int>(exponent.size());
        // Example: for the text "1.23456789012E-15" at width 9, the exponent "E-15" takes 4
        // characters, so room is 5 and the mantissa keeps "1.234", giving 1.234E-15; a negative
        // room still keeps the sign and first digit.
        const size_t keep = std::clamp(room < 0 ? size_t(0) : static_cast<size_t>(room), minimum, e);
        cut = text.substr(0, keep);
        // A mantissa cut down to "1." drops its point before the exponent is added.
        if (!cut.empty() && cut.back() == '.')
            cut.pop_back();
        cut += exponent;
    }
    // The plain form can also end on its point, as "123456789." at width 10 from 123456789.5.
    if (!cut.empty() && cut.back() == '.')
        cut.pop_back();
    // The cut text is read back, so the caller gets the shortened number rather than the text.
    return parseNumber(cut);
}

QString cutNumberText(double value, int width)
{
    thread_local std::string text;
    // The cut value is printed again, so the cell shows exactly the number that sort and SortRole
    // compare.
    generalText(text, cutNumber(value, width));
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// 0 means the type's numbers are never cut.
int cutWidthOfDatatype(int dataType)
{
    switch (dataType) {
    case DataType::FX:
    case DataType::FY:
    case DataType::FZ:
    case DataType::Current:
    case DataType::Vout:
    case DataType::Vr:
    case DataType::R:
    case DataType::Rho:
    case DataType::IP:
    case DataType::Vip:
    case DataType::Latitude:
    case DataType::Longitude: return 9;
    case DataType::VarCoef:
    case DataType::Pint:
    case DataType::Pext:
    case DataType::Temp:
    case DataType::LTemp: return 5;
    default: return 0;
    }
}

TDatasetTableModel::TDatasetTableModel(std::shared_ptr<TTaskDataset> dataset, QObject* parent)
    : QAbstractTableModel(parent), _dataset(std::move(dataset))
{
}

// The whole model is reset, so views drop their rows, columns and selection.
void TDatasetTableModel::fill()
{
    beginResetModel();
    _columns.clear();
    _rowOrder.clear();
    if (_dataset) {
        TTaskDataset& d = *_dataset;
        const int windows = d.number_of_ip_values();
        for (int type : d.filter.getEnableDatatypes()) {
            // IP and Vip get one column per window, numbered from 1; a task with no windows gives
            // them no column.
            if (type == DataType::IP || type == DataType::Vip) {
                for (int w = 1; w <= windows; ++w)
                    _columns.push_back({type, w});
            } else if (type < DataType::PosQuality) {
                _columns.push_back({type, 0});
            }
        }
        const int n = d.number_of_datapoints();
        _rowOrder = d.filter.getSorterArray(n);
        // A row order that does not name every row once would show wrong or missing points.
        std::vector<bool> seen(static_cast<size_t>(n), false);
        bool valid = static_cast<int>(_rowOrder.size()) == n;
        for (size_t i = 0; valid && i < _rowOrder.size(); ++i) {
            const int r = _rowOrder[i];
            valid = r >= 0 && r < n && !seen[static_cast<size_t>(r)];
            if (valid)
                seen[static_cast<size_t>(r)] = true;
        }
        // A broken filter order falls back to the dataset order 0, 1, 2 and so on.
        if (!valid) {
            _rowOrder.resize(static_cast<size_t>(n));
            std::iota(_rowOrder.begin(), _rowOrder.end(), 0);
        }
    }
    endResetModel();
}

int TDatasetTableModel::columnOf(int dataType, int window) const
{
    for (size_t c = 0; c < _columns.size(); ++c)
        if (_columns[c].dataType == dataType && _columns[c].window == window)
            return static_cast<int>(c);
    return -1;
}

int TDatasetTableModel::datasetRow(int gridRow) const
{
    // Returns -1 for grid rows outside the row order.
    return gridRow >= 0 && gridRow < static_cast<int>(_rowOrder.size()) ? _rowOrder[static_cast<size_t>(gridRow)] : -1;
}

int TDatasetTableModel::gridRowOf(int datasetRow) const
{
    // This is a linear search through the row order.
    const auto it = std::find(_rowOrder.begin(), _rowOrder.end(), datasetRow);
    return it == _rowOrder.end() ? -1 : static_cast<int>(it - _rowOrder.begin());
}

void TDatasetTableModel::rowsStateChanged(int firstRow, int lastRow)
{
    // There is nothing to signal with no columns or an empty range.
    if (_columns.empty() || firstRow > lastRow)
        return;
    // Only the text colour is reported as changed, because a change of row state only affects
    // whether the point is shown as active.
    emit dataChanged(index(firstRow, 0), index(lastRow, static_cast<int>(_columns.size()) - 1),
                     {Qt::ForegroundRole});
}

int TDatasetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_rowOrder.size());
}

int TDatasetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_columns.size());
}

bool TDatasetTableModel::isTextColumn(const TTableColumn& c) const
{
    return c.dataType == DataType::Time || c.dataType == DataType::Note;
}

bool TDatasetTableModel::isIntegerColumn(const TTableColumn& c) const
{
    return c.dataType == DataType::MeasID || c.dataType == DataType::DPID || c.dataType == DataType::Channel ||
           c.dataType == DataType::Cycles;
}

double TDatasetTableModel::numberOf(const TTableColumn& c, int row) const
{
    const TTaskDataset& d = *_dataset;
    const auto i = static_cast<size_t>(row);
    switch (c.dataType) {
    case DataType::MeasID: return d.MeasID[i];
    case DataType::DPID: return d.DPID[i];
    case DataType::Channel: return d.Channel[i];
    case DataType::AX: return d.ElectrodeArrayA[i].X;
    case DataType::AY: return d.ElectrodeArrayA[i].Y;
    case DataType::AZ: return d.ElectrodeArrayA[i].Z;
    case DataType::BX: return d.ElectrodeArrayB[i].X;
    case DataType::BY: return d.ElectrodeArrayB[i].Y;
    case DataType::BZ: return d.ElectrodeArrayB[i].Z;
    case DataType::MX: return d.ElectrodeArrayM[i].X;
    case DataType::MY: return d.ElectrodeArrayM[i].Y;
    case DataType::MZ: return d.ElectrodeArrayM[i].Z;
    case DataType::NX: return d.ElectrodeArrayN[i].X;
    case DataType::NY: return d.ElectrodeArrayN[i].Y;
    case DataType::NZ: return d.ElectrodeArrayN[i].Z;
    case DataType::FX: return d.FocusPoint[i].X;
    case DataType::FY: return d.FocusPoint[i].Y;
    case DataType::FZ: return d.FocusPoint[i].Z;
    case DataType::Current: return d.I[i];
    case DataType::Vout: return d.Vout[i];
    case DataType::Vr: return d.Vr[i];
    case DataType::R: return d.R[i];
    case DataType::VarCoef: return d.VarCoef[i];
    case DataType::Rho: return d.Rho[i];
    case DataType::Cycles: return d.Cycles[i];
    case DataType::IPDelayWindow: return d.IPDelayWindow[i];
    // Window values are looked up by dataset row and window number, not through the index i.
    case DataType::IP: return d.IP.window(row, c.window);
    case DataType::Vip: return d.Vip.window(row, c.window);
    case DataType::Pint: return d.Pint[i];
    case DataType::Pext: return d.Pext[i];
    case DataType::Temp: return d.Temp[i];
    case DataType::LTemp: return d.LTemp[i];
    case DataType::Latitude: return d.Latitude[i];
    case DataType::Longitude: return d.Longitude[i];
    // Types with no numeric field here read as 0.
    default: return 0;
    }
}

QString TDatasetTableModel::cellText(int gridRow, int column) const
{
    const int row = datasetRow(gridRow);
    // Bad indexes, and a model without a dataset, give empty text.
    if (row < 0 || column < 0 || column >= static_cast<int>(_columns.size()) || !_dataset)
        return {};
    const TTableColumn& c = _columns[static_cast<size_t>(column)];
    const auto i = static_cast<size_t>(row);
    if (c.dataType == DataType::Time)
        return _dataset->MeasTime[i];
    if (c.dataType == DataType::Note)
        return _dataset->Note[i];
    const double value = numberOf(c, row);
    if (isIntegerColumn(c))
        return QString::number(static_cast<long long>(value));
    return cutNumberText(value, cutWidthOfDatatype(c.dataType));
}

QVariant TDatasetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !_dataset)
        return {};
    const int row = datasetRow(index.row());
    if (row < 0 || index.column() >= static_cast<int>(_columns.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return cellText(index.row(), index.column());
    case Qt::ForegroundRole:
        // Points the filter marks as inactive are drawn in silver; active ones in black.
        return QBrush(_dataset->filter.getPointIsActive(row) ? QColor(Qt::black) : culledColour());
    case SortRole: {
        const TTableColumn& c = _columns[static_cast<size_t>(index.column())];
        if (isTextColumn(c))
            return cellText(index.row(), index.column());
        // The key is the same cut number that the cell shows.
        return cutNumber(numberOf(c, row), cutWidthOfDatatype(c.dataType));
    }
    default: return {};
    }
}

QVariant TDatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !_dataset)
        return {};
    // The vertical header counts grid rows from 1, whatever the dataset row behind them.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= static_cast<int>(_columns.size()))
        return {};
    const TTableColumn& c = _columns[static_cast<size_t>(section)];
    return _dataset->getDatatypeTitle(c.dataType, c.window);
}

Qt::ItemFlags TDatasetTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TDatasetTableModel::sort(int column, Qt::SortOrder order)
{
    // A column past the end is ignored; a negative column restores the filter's order below.
    if (!_dataset || column >= static_cast<int>(_columns.size()))
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // The old order is needed to find which data point each persistent index pointed at.
    const std::vector<int> oldOrder = _rowOrder;

    if (column < 0) {
        std::vector<int> filterOrder = _dataset->filter.getSorterArray(_dataset->number_of_datapoints());
        // The filter's order is used only when it has as many rows as the table.
        if (filterOrder.size() == _rowOrder.size())
            _rowOrder = std::move(filterOrder);
    } else {
        const TTableColumn c = _columns[static_cast<size_t>(column)];
        if (isTextColumn(c)) {
            const std::vector<QString>& texts = c.dataType == DataType::Time ? _dataset->MeasTime : _dataset->Note;
            // A stable sort keeps the previous order among equal texts.
            std::stable_sort(_rowOrder.begin(), _rowOrder.end(), [&](int a, int b) {
                const int cmp = QString::compare(texts[static_cast<size_t>(a)], texts[static_cast<size_t>(b)]);
                return order == Qt::AscendingOrder ? cmp < 0 : cmp > 0;
            });
        } else {
            const int width = cutWidthOfDatatype(c.dataType);
            // Keys are indexed by dataset row and computed once per row, not inside the
            // comparator.
            std::vector<double> keys(static_cast<size_t>(_dataset->number_of_datapoints()));
            for (int r : _rowOrder)
                keys[static_cast<size_t>(r)] = cutNumber(numberOf(c, r), width);
            std::stable_sort(_rowOrder.begin(), _rowOrder.end(), [&](int a, int b) {
                const double ka = keys[static_cast<size_t>(a)], kb = keys[static_cast<size_t>(b)];
                return order == Qt::AscendingOrder ? ka < kb : ka > kb;
            });
        }
    }

    // Every persistent index (the selection, the current cell) follows its data point.
    std::vector<int> newRowOf(static_cast<size_t>(_dataset->number_of_datapoints()), -1);
    for (size_t r = 0; r < _rowOrder.size(); ++r)
        newRowOf[static_cast<size_t>(_rowOrder[r])] = static_cast<int>(r);
    QModelIndexList moved;
    moved.reserve(before.size());
    for (const QModelIndex& i : before) {
        // An index whose row lay outside the old order becomes invalid instead of being moved.
        const bool known = i.row() >= 0 && i.row() < static_cast<int>(oldOrder.size());
        moved.push_back(known ? index(newRowOf[static_cast<size_t>(oldOrder[static_cast<size_t>(i.row())])], i.column())
                              : QModelIndex());
    }
    changePersistentIndexList(before, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

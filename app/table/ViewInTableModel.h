// The table view's grid model: one row per data point in the filter's order, one column per shown data type.
#pragma once

#include "core/model/MM_Dataset.h"

#include <QAbstractTableModel>
#include <QString>
#include <memory>
#include <vector>

// One grid column: a data type and, for IP (28) and IP voltage (29), the window it shows (from 1).
struct TTableColumn {
    int dataType = 0;
    int window = 0;
};

// A number cut to `width` characters of its general text ("0." and "-" count), as the cell keeps
// it. A text with an exponent keeps the exponent whole and cuts the mantissa, so the value never
// changes by orders of magnitude (1.23456789012E-6 cut to 9 is 1.2345E-6, not 1.2345678).
double cutNumber(double value, int width);
// The cell text of such a number: the general text of the cut value.
QString cutNumberText(double value, int width);
// The characters a data type's numbers are cut to: 9, 5, or 0 when they are not cut.
int cutWidthOfDatatype(int dataType);

// Reads the dataset for every cell it is asked for; it stores nothing per cell, only the grid's
// row order (a copy of the filter's, re-ordered when the user sorts by a column).
class TDatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The value a header-click sort compares: a number for numeric cells, the text otherwise.
    static constexpr int SortRole = Qt::UserRole;

    explicit TDatasetTableModel(std::shared_ptr<TTaskDataset> dataset, QObject* parent = nullptr);

    // Takes the enabled data types and the row order from the dataset's filter.
    void fill();

    const std::vector<TTableColumn>& columns() const { return _columns; }
    // The grid column of a data type (and window), -1 when the grid has none.
    int columnOf(int dataType, int window = 0) const;
    // The dataset row shown in a grid row, -1 outside the grid.
    int datasetRow(int gridRow) const;
    // The grid row showing a dataset row, -1 when it is not shown.
    int gridRowOf(int datasetRow) const;

    // Tells the views that the active flags of these grid rows changed (their colour).
    void rowsStateChanged(int firstRow, int lastRow);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Stable sort of the grid rows by one column; the filter's own row order is not touched.
    // A column of -1 puts the filter's order back.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The text of one cell, as the grid shows it.
    QString cellText(int gridRow, int column) const;

private:
    double numberOf(const TTableColumn& c, int row) const;
    bool isTextColumn(const TTableColumn& c) const;
    bool isIntegerColumn(const TTableColumn& c) const;

    std::shared_ptr<TTaskDataset> _dataset;
    std::vector<TTableColumn> _columns;
    std::vector<int> _rowOrder;
};

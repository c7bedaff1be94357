// Pieces the five export writers share: the dataset check, the enabled rows, the IP sum windows.
#pragma once

#include "core/export/MM_DataExporter.h"

#include <vector>

namespace DataExporterShared {

// The task's dataset; raises KXException when the task has none.
const TTaskDataset& datasetOf(const TExportTask& task);
// The rows the dataset reports as enabled, in stored order.
std::vector<int> enabledRows(const TTaskDataset& dataset);

// The windows an export sums (the filter's, limited to 1 .. the dataset's windows) and the window
// lengths from "IP_WindowSecList", read once per export.
struct SumWindows {
    int start = 1;
    int end = 0;
    std::vector<double> lengths;
    double valueOf(const TTaskDataset& dataset, int row) const
    {
        return TDataExporter::summarisedIP(dataset, row, start, end, lengths);
    }
};
// Raises KXException when the list holds too few numbers for the windows to sum.
SumWindows sumWindows(const TExportTask& task, const TDatasetFilter& filter, int windows);

// Name of an array code for messages and the USF header; codes without a name give their number.
QString arrayName(int arrayCode);

} // namespace DataExporterShared

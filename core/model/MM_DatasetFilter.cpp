/*
 * Holds the selection state of one dataset: a flag per data type plus the positive-only entry 36,
 * per-row active flags, a row order, and include switches. All accessors check bounds. The
 * constructor leaves every flag off, and initializeFilter turns everything on for a given row
 * count. The array getters return references to the internal vectors and bring their length to the
 * requested row count, logging a mismatch.
 */
#include "core/model/MM_DatasetFilter.h"

#include <algorithm>
#include <numeric>

TDatasetFilter::TDatasetFilter()
    : _datatypeEnabled(DatasetFilterFlagCount, false)
{
}

void TDatasetFilter::initializeFilter(int numberOfDatapoints)
{
    // Sizes the flags first, because enableAllDatapoints keeps the current length and only sets
    // every flag.
    _activeDataArray.assign(static_cast<size_t>(std::max(numberOfDatapoints, 0)), false);
    enableAllDatatypes();
    enableAllDatapoints();
    enableAllArrayTypes();
}

void TDatasetFilter::enableAllDatatypes()
{
    // Covers entry 36 as well, so positive-only is on after initializeFilter.
    _datatypeEnabled.assign(DatasetFilterFlagCount, true);
}

void TDatasetFilter::appendDisableDatatypes(const std::vector<int>& datatypes)
{
    // Entries outside 0..36 are ignored.
    for (const int t : datatypes)
        if (t >= 0 && t < DatasetFilterFlagCount)
            _datatypeEnabled[static_cast<size_t>(t)] = false;
}

bool TDatasetFilter::isDatatypeActive(int index) const
{
    return index >= 0 && index < DatasetFilterFlagCount && _datatypeEnabled[static_cast<size_t>(index)];
}

TIntegerArray TDatasetFilter::getEnableDatatypes() const
{
    TIntegerArray types;
    // Stops before entry 36, so the positive-only switch never appears as a data type.
    for (int t = 0; t < PositiveOnlyFlag; ++t)
        if (_datatypeEnabled[static_cast<size_t>(t)])
            types.push_back(t);
    return types;
}

void TDatasetFilter::enableAllArrayTypes()
{
    _doIncludeIPData = true;
    _doIncludeNestedArrays = true;
    _doIncludeDipoleDipoleArrays = true;
    _doIncludePoleDipoleArrays = true;
    _doIncludePolePoleArrays = true;
    _doIncludeGammaArrays = true;
    _doIncludeReciprocalNestedArrays = true;
}

void TDatasetFilter::enableAllDatapoints()
{
    _activeDataArray.assign(_activeDataArray.size(), true);
}

bool TDatasetFilter::getPointIsActive(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < _activeDataArray.size() &&
           _activeDataArray[static_cast<size_t>(index)];
}

void TDatasetFilter::setPointIsActive(int index, bool active)
{
    if (index >= 0 && static_cast<size_t>(index) < _activeDataArray.size())
        _activeDataArray[static_cast<size_t>(index)] = active;
}

TBooleanArray& TDatasetFilter::getActiveDatapointsArray(int nValues)
{
    const size_t n = static_cast<size_t>(std::max(nValues, 0));
    if (_activeDataArray.empty()) {
        // Unlike initializeFilter, a freshly made array starts with every row culled.
        _activeDataArray.assign(n, false);
    } else if (_activeDataArray.size() != n) {
        LogError(QStringLiteral("Missmatching length"), ErrorCode::ActiveFlagsLength, false, false);
        _activeDataArray.resize(n, false);
    }
    return _activeDataArray;
}

void TDatasetFilter::setActiveDatapointsArray(TBooleanArray arr)
{
    _activeDataArray = std::move(arr);
}

TIntegerArray& TDatasetFilter::getSorterArray(int nValues)
{
    const size_t n = static_cast<size_t>(std::max(nValues, 0));
    // An empty order is built without logging. A wrong length rebuilds the whole identity, so the
    // earlier order is lost: asking for 5 gives 0,1,2,3,4.
    if (!_sorterArray.empty() && _sorterArray.size() != n)
        LogError(QStringLiteral("Mismatching length"), ErrorCode::SorterLength, false, false);
    if (_sorterArray.size() != n) {
        _sorterArray.resize(n);
        std::iota(_sorterArray.begin(), _sorterArray.end(), 0);
    }
    return _sorterArray;
}

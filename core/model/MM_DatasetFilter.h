// Selection state of one task dataset: shown data types, row order, culled rows, array kinds, IP switches.
#pragma once

#include "common/MM_Common.h"

// Number of entries of the data-type flags: the 36 data types 0..35 and the positive-only switch.
constexpr int DatasetFilterFlagCount = 37;
// The entry of the data-type flags that holds the positive-only switch, not a data type.
constexpr int PositiveOnlyFlag = 36;

class TDatasetFilter {
public:
    // All data-type flags off, every other field empty, False or 0.
    TDatasetFilter();

    // The state every dataset starts with: numberOfDatapoints active rows, every data type in use,
    // positive-only on, every array kind and the IP data included.
    void initializeFilter(int numberOfDatapoints);

    // Every data-type flag on, the positive-only switch (entry 36) included.
    void enableAllDatatypes();
    // Switches the listed entries off and leaves the others; 36 switches positive-only off.
    void appendDisableDatatypes(const std::vector<int>& datatypes);
    // Entry index (0..36); False outside that range.
    bool isDatatypeActive(int index) const;
    // The data types 0..35 in use, ascending; 36 is never listed.
    TIntegerArray getEnableDatatypes() const;

    // The seven include switches (IP data and the six array kinds) on.
    void enableAllArrayTypes();
    void enableAllDatapoints();

    // One row's active flag; rows outside the array read False and are not set.
    bool getPointIsActive(int index) const;
    void setPointIsActive(int index, bool active);

    // The filter's own active flags (not a copy), made for nValues rows when empty. A different
    // length shows "Missmatching length" (code 9) and resizes: kept rows keep their flags, new
    // rows are culled.
    TBooleanArray& getActiveDatapointsArray(int nValues);
    // The filter takes arr as its active flags.
    void setActiveDatapointsArray(TBooleanArray arr);

    // The filter's own row order (entry k is the row shown at position k), the identity when
    // empty. A different length shows "Mismatching length" (code 8) and rebuilds the identity.
    TIntegerArray& getSorterArray(int nValues);

    bool IsOnlyPositiveDataEnabled() const { return _datatypeEnabled[PositiveOnlyFlag]; }
    void setIsOnlyPositiveDataEnabled(bool on) { _datatypeEnabled[PositiveOnlyFlag] = on; }

    bool DoIncludeIPData() const { return _doIncludeIPData; }
    void setDoIncludeIPData(bool on) { _doIncludeIPData = on; }
    bool DoIncludeNestedArrays() const { return _doIncludeNestedArrays; }
    void setDoIncludeNestedArrays(bool on) { _doIncludeNestedArrays = on; }
    bool DoIncludeDipoleDipole() const { return _doIncludeDipoleDipoleArrays; }
    void setDoIncludeDipoleDipole(bool on) { _doIncludeDipoleDipoleArrays = on; }
    bool DoIncludePoleDipoleArrays() const { return _doIncludePoleDipoleArrays; }
    void setDoIncludePoleDipoleArrays(bool on) { _doIncludePoleDipoleArrays = on; }
    bool DoIncludePolePoleArrays() const { return _doIncludePolePoleArrays; }
    void setDoIncludePolePoleArrays(bool on) { _doIncludePolePoleArrays = on; }
    bool DoIncludeGammaArrays() const { return _doIncludeGammaArrays; }
    void setDoIncludeGammaArrays(bool on) { _doIncludeGammaArrays = on; }
    bool DoIncludeReciprocalNestedArrays() const { return _doIncludeReciprocalNestedArrays; }
    void setDoIncludeReciprocalNestedArrays(bool on) { _doIncludeReciprocalNestedArrays = on; }
    // Exports write one IP value summed over windows StartIPSumWindow..EndIPSumWindow (from 1).
    bool DoSumIpData() const { return _doSumIpData; }
    void setDoSumIpData(bool on) { _doSumIpData = on; }
    int StartIPSumWindow() const { return _startSumWindow; }
    void setStartIPSumWindow(int window) { _startSumWindow = window; }
    int EndIPSumWindow() const { return _endSumWindow; }
    void setEndIPSumWindow(int window) { _endSumWindow = window; }
    // The well-log export pads borehole depths.
    bool DoPadBHData() const { return _doPadBHData; }
    void setDoPadBHData(bool on) { _doPadBHData = on; }

private:
    TBooleanArray _datatypeEnabled;
    TIntegerArray _sorterArray;
    TBooleanArray _activeDataArray;
    bool _doIncludeIPData = false;
    bool _doIncludeNestedArrays = false;
    bool _doIncludeDipoleDipoleArrays = false;
    bool _doIncludePoleDipoleArrays = false;
    bool _doIncludePolePoleArrays = false;
    bool _doIncludeGammaArrays = false;
    bool _doIncludeReciprocalNestedArrays = false;
    bool _doSumIpData = false;
    int _startSumWindow = 0;
    int _endSumWindow = 0;
    bool _doPadBHData = false;
};

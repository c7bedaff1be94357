// The latest contact test of each electrode of one task, with resistance statistics and spread axes.
#pragma once

#include "common/RIP_Types.h"

#include <vector>

class TElectrodeContactTestData {
public:
    // nValues electrodes; arrays empty, statistics 0, axis flags off.
    explicit TElectrodeContactTestData(int nValues);

    int nDataValues() const { return _nData; }

    // Takes the positions over (no copy).
    void setElectrodePositions(TPositionArray positions);
    // Copies the values and recomputes mean, standard deviation and variation coefficient.
    void setResistanceValues(const std::vector<double>& values);
    void setCurrentValues(const std::vector<double>& values);

    // (-1, -1, -1) / -1 for an index outside the arrays.
    TPosition getElectrodePosition(int index) const;
    double getResistanceValue(int index) const;
    double getCurrentValue(int index) const;

    // 1.0 on each axis along which the electrodes spread, else 0.0.
    TPosition getDimensions() const;
    // The number of such axes (0 to 3).
    int getNumberDimension() const;

    long double averageResistance() const { return _avgResistance; }
    // Standard deviation / mean x 100 (percent); 0 when the mean is 0.
    long double variationCoefficient() const { return _variationCoeff; }
    // Sample standard deviation; a single value gives the value itself.
    long double standardDeviation() const { return _standardDeviation; }

    bool hasXValues() const { return _hasXValues; }
    bool hasYValues() const { return _hasYValues; }
    bool hasZValues() const { return _hasZValues; }
    void setHasXValues(bool v) { _hasXValues = v; }
    void setHasYValues(bool v) { _hasYValues = v; }
    void setHasZValues(bool v) { _hasZValues = v; }

private:
    int _nData = 0;
    TPositionArray _electrodePositions;
    std::vector<double> _resistanceValues;
    std::vector<double> _currentValues;
    long double _avgResistance = 0;
    long double _variationCoeff = 0;
    long double _standardDeviation = 0;
    bool _hasXValues = false;
    bool _hasYValues = false;
    bool _hasZValues = false;
};

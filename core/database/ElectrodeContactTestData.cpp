#include "core/database/ElectrodeContactTestData.h"

#include <cmath>
#include <utility>

TElectrodeContactTestData::TElectrodeContactTestData(int nValues)
    : _nData(nValues)
{
}

void TElectrodeContactTestData::setElectrodePositions(TPositionArray positions)
{
    _electrodePositions = std::move(positions);
}

void TElectrodeContactTestData::setResistanceValues(const std::vector<double>& values)
{
    _resistanceValues = values;
    _avgResistance = 0;
    _standardDeviation = 0;
    _variationCoeff = 0;
    const size_t m = values.size();
    if (m == 0)
        return;
    if (m == 1) {
        // One electrode: the instrument's convention reports the value itself as its spread.
        _avgResistance = values[0];
        _standardDeviation = values[0];
    } else {
        long double sum = 0;
        for (const double v : values)
            sum += v;
        _avgResistance = sum / static_cast<long double>(m);
        long double squares = 0;
        for (const double v : values) {
            const long double d = _avgResistance - v;
            squares += d * d;
        }
        _standardDeviation = std::sqrt(squares / static_cast<long double>(m - 1));
    }
    if (_avgResistance != 0)
        _variationCoeff = _standardDeviation / _avgResistance * 100;
}

void TElectrodeContactTestData::setCurrentValues(const std::vector<double>& values)
{
    _currentValues = values;
}

TPosition TElectrodeContactTestData::getElectrodePosition(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= _electrodePositions.size())
        return TPosition{-1, -1, -1};
    return _electrodePositions[static_cast<size_t>(index)];
}

double TElectrodeContactTestData::getResistanceValue(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= _resistanceValues.size())
        return -1;
    return _resistanceValues[static_cast<size_t>(index)];
}

double TElectrodeContactTestData::getCurrentValue(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= _currentValues.size())
        return -1;
    return _currentValues[static_cast<size_t>(index)];
}

TPosition TElectrodeContactTestData::getDimensions() const
{
    return TPosition{_hasXValues ? 1.0 : 0.0, _hasYValues ? 1.0 : 0.0, _hasZValues ? 1.0 : 0.0};
}

int TElectrodeContactTestData::getNumberDimension() const
{
    return (_hasXValues ? 1 : 0) + (_hasYValues ? 1 : 0) + (_hasZValues ? 1 : 0);
}

/*
 * Writes the electrode contact test as TAB-separated text. Each resistance is rounded to five
 * significant digits by printing it in exponent form and parsing it back.
 */
#include "core/export/ContactTestExport.h"

#include "core/database/ElectrodeContactTestData.h"
#include "core/export/ExportText.h"

#include <charconv>
#include <cmath>

namespace ContactTestExport {

double roundedSignificant(double value, int digits)
{
    if (value == 0 || !std::isfinite(value) || digits < 1)
        return value;
    char buffer[64];
    // With digits - 1 fraction digits in scientific form, the mantissa keeps exactly `digits`
    // significant figures: 123.456 with 5 digits prints as 1.2346e+02.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
    if (written.ec != std::errc())
        return value;
    // from_chars leaves result untouched when parsing fails, so the unrounded value is returned
    // then.
    double result = value;
    std::from_chars(buffer, written.ptr, result);
    return result;
}

std::string contactTestText(const TElectrodeContactTestData& data)
{
    std::string out = "X[m]\tY[m]\tZ[m]\tRc[ohm]\tItest[A]\r\n";
    for (int i = 0; i < data.nDataValues(); ++i) {
        const TPosition p = data.getElectrodePosition(i);
        ExportText::appendGeneral(out, p.X);
        out += '\t';
        ExportText::appendGeneral(out, p.Y);
        out += '\t';
        ExportText::appendGeneral(out, p.Z);
        out += '\t';
        ExportText::appendGeneral(out, roundedSignificant(data.getResistanceValue(i), 5));
        out += '\t';
        ExportText::appendGeneral(out, data.getCurrentValue(i));
        out += "\r\n";
    }
    return out;
}

} // namespace ContactTestExport

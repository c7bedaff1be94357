// The electrode contact test as a TAB-separated text file, and the rounding its numbers use.
#pragma once

#include <string>

class TElectrodeContactTestData;

namespace ContactTestExport {

// The value written in exponent form with `digits` significant digits and read back (123.456 with
// 5 digits: 123.46; 456.7 with 3 digits: 457). Zero and non-finite values stay as they are.
double roundedSignificant(double value, int digits);

// Header "X[m]\tY[m]\tZ[m]\tRc[ohm]\tItest[A]", then one CR LF line per electrode: its position,
// its resistance rounded to 5 significant digits, its test current; numbers in the general form.
std::string contactTestText(const TElectrodeContactTestData& data);

} // namespace ContactTestExport

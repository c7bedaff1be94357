// Number text in the fixed formats the files and views rely on ("." always, Delphi-style general form).
#pragma once

#include <QString>
#include <optional>

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The value in the given format with `precision` significant digits and `digits` decimals or
// exponent digits (as the format uses them). General: trailing zeros removed; fixed notation when
// the value is 0, or |v| >= 1e-5 and the integer part has at most `precision` digits; otherwise
// mantissa + "E" + exponent with the sign only when negative, padded to min(digits, 4) digits.
QString formatFloat(double value, TFloatFormat format, int precision, int digits);

// The shortest general text with up to 15 significant digits ("1.5", "1E20", "1.5E-7").
QString floatToStr(double value);

// Strict parse of a decimal number in "." syntax (blanks around allowed, as StrToFloat);
// nullopt when the text is not a number.
std::optional<double> tryStrToFloat(const QString& text);
// Strict parse of a whole number (optional blanks before, optional sign); nullopt otherwise.
std::optional<int> tryStrToInt(const QString& text);
// As above, but raise ConvertException with "'<text>' is not a valid integer/floating point value".
int strToInt(const QString& text);
double strToFloat(const QString& text);

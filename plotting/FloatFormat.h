// A float formatted by a user-supplied format string, Delphi Format style, without printf.
#pragma once

#include <QString>

// Whether the format holds only literal text, "%%" and at most one float directive
// %[-][width][.precision](g|f|e|n) (letters in either case). Format strings come from settings
// files, so anything else (%s, %n of printf, *, index specifiers) is refused.
bool IsSafeFloatFormat(const QString& format);

// The value formatted by the format: %g general with 15 significant digits unless a precision is
// given, %f fixed with 2 decimals, %e scientific, %n fixed with thousands separators. A refused
// format formats as "%g".
QString FormatFloatText(const QString& format, double value);

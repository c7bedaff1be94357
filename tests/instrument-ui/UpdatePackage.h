// Update packages for the tests of the update window: a tar whose kxupdate.sh prints its argument.
#pragma once

#include <QString>

class TempFolder;

// A package `name` in `temp` whose kxupdate.sh prints its argument and ends with `status`; without
// the script the package holds only a readme.
QString makeUpdatePackage(const TempFolder& temp, const QString& name, int status = 0, bool withScript = true);

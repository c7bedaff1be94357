// Update packages for the tests of the update window (a tar whose kxupdate.sh prints its argument),
// and the settings those tests change, put back.
#pragma once

#include <QString>

class TempFolder;

// A package `name` in `temp` whose kxupdate.sh prints its argument and ends with `status`; without
// the script the package holds only a readme.
QString makeUpdatePackage(const TempFolder& temp, const QString& name, int status = 0, bool withScript = true);

// Puts back what an update test changes: the passwords, the trusted-keys file and the folder the
// update window proposes.
class UpdateSettingsScope {
public:
    UpdateSettingsScope();
    ~UpdateSettingsScope();
    UpdateSettingsScope(const UpdateSettingsScope&) = delete;
    UpdateSettingsScope& operator=(const UpdateSettingsScope&) = delete;

private:
    QString _updateDirectory;
};

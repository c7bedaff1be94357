#include "instrument/ui/ProjectDownloadFiles.h"

#include "common/MM_Common.h"
#include "common/PathSafety.h"
#include "instrument/KX_DataTransfer.h"

#include <QDir>

QString RefusedProjectNameReason(const QString& name, bool nameTooLong)
{
    if (nameTooLong)
        return QStringLiteral("Its name is longer than %1 bytes.").arg(KXClass::MaxProjectNameBytes);
    if (name.isEmpty())
        return QStringLiteral("It has no name.");
    if (!PathSafety::isSafeComponent(name))
        return QStringLiteral("Its name is no plain file name: it may not hold \"/\", \"\\\" or control characters, "
                              "nor be \".\" or \"..\".");
    return {};
}

QString DefaultProjectFileName(const QString& target, const QString& projectName)
{
    // By the same rule as the project's folder name.
    return EnsureTrailingBackslash(target) + PathSafety::toSafeComponent(TrimBlanks(projectName).toString()) +
           QStringLiteral(".brontavane");
}

void RemoveLeftoverPartFiles(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral(".*.part-??????")}, QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
}

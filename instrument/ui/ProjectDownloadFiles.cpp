#include "instrument/ui/ProjectDownloadFiles.h"

#include "common/MM_Common.h"
#include "common/PathSafety.h"
#include "instrument/KX_DataTransfer.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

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

void RemoveLeftoverPartFiles(const QString& folder, const std::function<void()>& keepAnswering)
{
    // Every entry is looked at here, not by a name filter inside the listing: the window must be
    // able to answer between any two of them.
    static const QRegularExpression partName(QRegularExpression::anchoredPattern(QStringLiteral("\\..*\\.part-.{6}")),
                                             QRegularExpression::DotMatchesEverythingOption);
    QDir dir(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    qsizetype seen = 0;
    while (it.hasNext()) {
        it.next();
        if (it.fileName().startsWith(QLatin1Char('.')) && partName.match(it.fileName()).hasMatch())
            dir.remove(it.fileName());
        if (keepAnswering && ++seen % 1024 == 0)
            keepAnswering();
    }
}

#include "common/AtomicFile.h"

#include "common/KXException.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

void writeFileAtomically(const QString& path, const QByteArray& content)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileIOException(QStringLiteral("Cannot create folder %1").arg(folder));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileIOException(QStringLiteral("Cannot create file %1: %2").arg(path, file.errorString()));
    if (file.write(content) != content.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileIOException(QStringLiteral("Cannot write file %1: %2").arg(path, reason));
    }
    if (!file.commit())
        throw FileIOException(QStringLiteral("Cannot write file %1: %2").arg(path, file.errorString()));
}

/*
 * Keeps the storage choice (an option code and an optional other path), derives the application
 * and project folders from the two document folders, and reads and writes them as an XML settings
 * file. assignFolders has to run first, because StorageCurrentPath and settingsFilePath build on
 * the folder strings it sets. readSettingsFile changes the values only after a fully well-formed
 * document with the right root. Otherwise it either raises or returns false with the values
 * untouched. saveSettings writes the same Storage element back through writeFileAtomically.
 */
#include "core/model/ApplicationSettings.h"

#include "common/AtomicFile.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "common/XmlDocumentText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

TApplicationSettins::TApplicationSettins()
{
    setDefaults();
}

void TApplicationSettins::setDefaults()
{
    // Storage option 0 selects the personal projects folder.
    _storage = 0;
    _storageOtherPath.clear();
}

void TApplicationSettins::assignFolders(const QString& personalDocuments, const QString& sharedDocuments)
{
    // For a personal folder D, the application folder is D plus the delimiter plus the application
    // subfolder, and the projects go one level below it in KXprojects/. The shared folder gets the
    // same layout.
    ApplicationPersonalFileDir = AddTrailingPathDelimiter(personalDocuments) + QStringLiteral("BrontavaneKX/");
    ApplicationAllUsersFileDir = AddTrailingPathDelimiter(sharedDocuments) + QStringLiteral("BrontavaneKX/");
    ProjectsPersonalFileDir = ApplicationPersonalFileDir + QStringLiteral("KXprojects/");
    ProjectsAllUsersDir = ApplicationAllUsersFileDir + QStringLiteral("KXprojects/");
}

QString TApplicationSettins::StorageCurrentPath() const
{
    // 0 gives the personal projects folder and 1 the shared one. 2 gives the other path only when
    // it is absolute, so a relative path yields an empty string, as does any other code.
    switch (_storage) {
    case 0:
        return ProjectsPersonalFileDir;
    case 1:
        return ProjectsAllUsersDir;
    case 2:
        return QDir::isAbsolutePath(_storageOtherPath) ? _storageOtherPath : QString();
    default:
        return {};
    }
}

QString TApplicationSettins::settingsFilePath() const
{
    return AddTrailingPathDelimiter(ApplicationPersonalFileDir) + AppSettingsFileName;
}

bool TApplicationSettins::readSettingsFile()
{
    const QString path = settingsFilePath();
    QFile file(path);
    // A missing file gives false with no message, and the current values stay as they are.
    if (!QFileInfo(path).isFile())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw FileIOException(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement()) {
        throw KXException(QStringLiteral("%1 is not a well-formed XML document (line %2: %3)")
                              .arg(path)
                              .arg(xml.lineNumber())
                              .arg(xml.errorString()));
    }
    // A document with the wrong root warns the user and gives false, with the values untouched.
    if (xml.name() != QLatin1String("ApplicationSettings")) {
        prompter().showMessage(QStringLiteral("Malformed settingsfile: ") + path +
                                   QStringLiteral(" Using default settings instead."),
                               MessageKind::Warning);
        return false;
    }
    // Parse the whole document first: values change only when it is well-formed.
    int storage = _storage;
    QString otherPath = _storageOtherPath;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Storage")) {
            const auto attributes = xml.attributes();
            // If several Storage elements are present, the last one wins. A document without any
            // keeps the current values, because the locals start from them.
            storage = strToInt(attributes.value(QStringLiteral("StorageOption")).toString());
            otherPath = attributes.value(QStringLiteral("StorageOtherPath")).toString();
        }
        // Each child is skipped whole, so nested content and other elements are ignored.
        xml.skipCurrentElement();
    }
    if (xml.hasError()) {
        throw KXException(QStringLiteral("%1 is not a well-formed XML document (line %2: %3)")
                              .arg(path)
                              .arg(xml.lineNumber())
                              .arg(xml.errorString()));
    }
    _storage = storage;
    _storageOtherPath = otherPath;
    return true;
}

bool TApplicationSettins::saveSettings()
{
    XmlDocumentText doc;
    QXmlStreamWriter& w = doc.writer();
    w.writeStartElement(QStringLiteral("ApplicationSettings"));
    // The attributes that follow attach to this empty Storage element.
    w.writeEmptyElement(QStringLiteral("Storage"));
    w.writeAttribute(QStringLiteral("StorageOption"), QString::number(_storage));
    w.writeAttribute(QStringLiteral("StorageOtherPath"), xmlSafeText(_storageOtherPath));
    w.writeEndElement();
    // The result is true whenever writeFileAtomically returns.
    writeFileAtomically(settingsFilePath(), doc.bytes());
    return true;
}

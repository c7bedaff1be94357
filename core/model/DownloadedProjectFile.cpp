/*
 * Writes and reads the small project file left beside a downloaded project. The writer builds the
 * XML in memory and hands the bytes to the atomic file writer. The reader streams the file back,
 * keeps the first "ProjectFileDir" under "Project", and reports problems as a status with a reason
 * rather than throwing.
 */
#include "core/model/DownloadedProjectFile.h"

#include "common/AtomicFile.h"
#include "common/KXException.h"
#include "common/PathSafety.h"
#include "common/XmlDocumentText.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

void writeProjectInfoFile(const QString& folderName, const QString& fileName, const QString& serialNumber)
{
    // Checked before any XML is built, so a bad name leaves no file behind.
    if (!PathSafety::isSafeComponent(folderName))
        throw KXException(QStringLiteral("Invalid project folder name: \"%1\"").arg(folderName));
    XmlDocumentText doc;
    QXmlStreamWriter& w = doc.writer();
    w.writeStartElement(QStringLiteral("Project"));
    w.writeTextElement(QStringLiteral("Version"), QStringLiteral("1.0"));
    w.writeTextElement(QStringLiteral("ProjectFileDir"), xmlSafeText(folderName));
    w.writeEmptyElement(QStringLiteral("Instrument"));
    w.writeAttribute(QStringLiteral("TypeOfInstrument"), QStringLiteral("QEVA Brontavane KX"));
    w.writeAttribute(QStringLiteral("Serialnumber"), xmlSafeText(serialNumber));
    // Closes "Project". "Instrument" was opened with writeEmptyElement and needs no end of its
    // own.
    w.writeEndElement();
    writeFileAtomically(fileName, doc.bytes());
}

namespace {
// Trim as the platform's Trim does: blanks and control characters (code <= 32) at both ends.
QString trimControl(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Example: " \tAB\n" gives start 2 and end 4, so the result is "AB". An all-blank text ends
    // with start == end and an empty result.
    while (start < end && text[start].unicode() <= 0x20)
        ++start;
    while (end > start && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}
} // namespace

TProjectFileDirResult readProjectFileDirValue(const QString& path)
{
    TProjectFileDirResult result;
    if (!QFileInfo(path).isFile()) {
        result.status = TProjectFileDirResult::Missing;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = TProjectFileDirResult::Malformed;
        result.reason = file.errorString();
        return result;
    }
    QXmlStreamReader xml(&file);
    // False for an empty or broken file, in which case the reason comes from the reader's error;
    // otherwise the root simply has the wrong name.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("Project")) {
        result.status = TProjectFileDirResult::Malformed;
        result.reason = xml.hasError() ? xml.errorString() : QStringLiteral("the root element is not \"Project\"");
        return result;
    }
    bool found = false;
    QString value;
    while (xml.readNextStartElement()) {
        // Later "ProjectFileDir" elements and all other children are skipped whole.
        if (!found && xml.name() == QLatin1String("ProjectFileDir")) {
            value = trimControl(xml.readElementText(QXmlStreamReader::IncludeChildElements));
            found = true;
        } else {
            xml.skipCurrentElement();
        }
    }
    // An error after the value was found still gives Malformed, and the value is dropped.
    if (xml.hasError()) {
        result.status = TProjectFileDirResult::Malformed;
        result.reason = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        return result;
    }
    result.status = TProjectFileDirResult::Ok;
    result.value = value;
    return result;
}

/*
 * Converts between the project-group list records and their XML text. Writing emits one
 * Projectgroup element per record with its Project children in vector order; reading walks the
 * same shape back, skips unknown elements, and reports a wrong root or a parse error through the
 * result's status instead of throwing. The isLinked and hasRawData attributes stay as text in the
 * records, and listFileBoolean turns such a text into a boolean for the caller.
 */
#include "core/model/ProjectGroupsFile.h"

#include "common/FloatText.h"
#include "common/XmlDocumentText.h"

#include <QXmlStreamReader>

QByteArray writeProjectGroupsXml(const std::vector<TProjectGroupListEntry>& groups)
{
    XmlDocumentText doc;
    QXmlStreamWriter& w = doc.writer();
    w.writeStartElement(QStringLiteral("Projectgroups"));
    for (const TProjectGroupListEntry& g : groups) {
        // The attributes follow their start element directly, because QXmlStreamWriter accepts
        // attributes only before any child is written.
        w.writeStartElement(QStringLiteral("Projectgroup"));
        w.writeAttribute(QStringLiteral("groupname"), xmlSafeText(g.groupname));
        w.writeAttribute(QStringLiteral("path"), xmlSafeText(g.path));
        for (const TProjectListEntry& p : g.projects) {
            // The empty element stays open for the attribute calls that follow and is closed by
            // the next write.
            w.writeEmptyElement(QStringLiteral("Project"));
            w.writeAttribute(QStringLiteral("name"), xmlSafeText(p.name));
            w.writeAttribute(QStringLiteral("filePath"), xmlSafeText(p.filePath));
            w.writeAttribute(QStringLiteral("workDir"), xmlSafeText(p.workDir));
            w.writeAttribute(QStringLiteral("folderName"), xmlSafeText(p.folderName));
            w.writeAttribute(QStringLiteral("isLinked"), xmlSafeText(p.isLinked));
            w.writeAttribute(QStringLiteral("hasRawData"), xmlSafeText(p.hasRawData));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    return doc.bytes();
}

TProjectGroupsXml parseProjectGroupsXml(const QByteArray& content)
{
    TProjectGroupsXml result;
    QXmlStreamReader xml(content);
    // Marks the result NotWellFormed with the parser's line and message and drops any groups
    // already read, so a caller never gets a partial list.
    const auto notWellFormed = [&]() {
        result.status = TProjectGroupsXml::NotWellFormed;
        result.reason = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        result.groups.clear();
        return result;
    };
    // Content with no start element at all, such as an empty file, ends here as NotWellFormed.
    if (!xml.readNextStartElement())
        return notWellFormed();
    // A root of another name gives WrongRoot with no groups; the rest of the document is not
    // parsed then.
    if (xml.name() != QLatin1String("Projectgroups")) {
        result.status = TProjectGroupsXml::WrongRoot;
        return result;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Projectgroup")) {
            xml.skipCurrentElement();
            continue;
        }
        TProjectGroupListEntry group;
        group.groupname = xml.attributes().value(QStringLiteral("groupname")).toString();
        group.path = xml.attributes().value(QStringLiteral("path")).toString();
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Project")) {
                const QXmlStreamAttributes a = xml.attributes();
                TProjectListEntry p;
                p.name = a.value(QStringLiteral("name")).toString();
                p.filePath = a.value(QStringLiteral("filePath")).toString();
                p.workDir = a.value(QStringLiteral("workDir")).toString();
                // Only a missing attribute falls back to name; folderName="" stays empty.
                p.folderName = a.hasAttribute(QStringLiteral("folderName"))
                                   ? a.value(QStringLiteral("folderName")).toString()
                                   : p.name;
                p.isLinked = a.value(QStringLiteral("isLinked")).toString();
                p.hasRawData = a.value(QStringLiteral("hasRawData")).toString();
                group.projects.push_back(std::move(p));
            }
            // Moves the reader past the end of this child whether it was a Project or not, so the
            // next readNextStartElement finds the next sibling or ends the group.
            xml.skipCurrentElement();
        }
        result.groups.push_back(std::move(group));
    }
    // Anything after the root (a second root, broken trailing text) is a parse error as well.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    if (xml.hasError())
        return notWellFormed();
    return result;
}

std::optional<bool> listFileBoolean(const QString& text)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // E.g. "TRUE" gives true and "0" false, any other number tryStrToInt reads gives true, and
    // "yes" gives nullopt.
    if (const auto n = tryStrToInt(text))
        return *n != 0;
    return std::nullopt;
}

/*
 * Converts between the instrument list's XML and a vector of entries. writeInstrumentsXml emits
 * one empty Instrument element per entry inside the Instruments root, passing each attribute
 * through xmlSafeText first. parseInstrumentsXml reads it back and classifies the result as Ok,
 * WrongRoot or NotWellFormed.
 */
#include "instrument/InstrumentsFile.h"

#include "common/XmlDocumentText.h"

#include <QXmlStreamReader>

QByteArray writeInstrumentsXml(const std::vector<TInstrumentListEntry>& instruments)
{
    XmlDocumentText doc;
    QXmlStreamWriter& w = doc.writer();
    w.writeStartElement(QStringLiteral("Instruments"));
    for (const TInstrumentListEntry& i : instruments) {
        w.writeEmptyElement(QStringLiteral("Instrument"));
        w.writeAttribute(QStringLiteral("serialnumber"), xmlSafeText(i.serialnumber));
        w.writeAttribute(QStringLiteral("lastUsedIP"), xmlSafeText(i.lastUsedIP));
    }
    w.writeEndElement();
    return doc.bytes();
}

TInstrumentsXml parseInstrumentsXml(const QByteArray& content)
{
    TInstrumentsXml result;
    QXmlStreamReader xml(content);
    // Every parse error goes through here, so a NotWellFormed result never carries entries read
    // before the error. The reason quotes the reader's line and message.
    const auto notWellFormed = [&]() {
        result.status = TInstrumentsXml::NotWellFormed;
        result.reason = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        result.instruments.clear();
        return result;
    };
    if (!xml.readNextStartElement())
        return notWellFormed();
    if (xml.name() != QLatin1String("Instruments")) {
        result.status = TInstrumentsXml::WrongRoot;
        return result;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Instrument")) {
            const QXmlStreamAttributes a = xml.attributes();
            result.instruments.push_back({a.value(QStringLiteral("serialnumber")).toString(),
                                          a.value(QStringLiteral("lastUsedIP")).toString()});
        }
        // Skipping to the element's end keeps the loop at the root's children, so nested elements
        // are never read as entries.
        xml.skipCurrentElement();
    }
    // Anything after the root (a second root, broken trailing text) is a parse error as well.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    if (xml.hasError())
        return notWellFormed();
    return result;
}

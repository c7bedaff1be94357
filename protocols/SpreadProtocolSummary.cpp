/*
 * Reads just enough of a spread or protocol XML file on the PC to fill a summary's name,
 * description and used spreads, and turns a summary into analysis text. readSpreadProtocolXml
 * checks the path, resets the summary and lets readHeader stream the top of the file; anything
 * short of a complete header is logged as a malformed file. FileAnalysisLines only formats fields
 * already in the summary.
 */
#include "protocols/SpreadProtocolSummary.h"

#include "common/FloatText.h"
#include "common/MM_Common.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

// Cap on the joined spread names; the text is cut after each append, while the count still goes
// up.
constexpr int MaxUsedSpreadsText = 255;

// The caller treats Incomplete and Malformed alike; they differ only inside this file.
enum class HeaderRead { Complete, Incomplete, Malformed };

HeaderRead readHeader(QFile& file, TKXData& s)
{
    QXmlStreamReader r(&file);
    // Spread and protocol files never carry a document type; refusing one keeps entity tricks out.
    while (!r.atEnd()) {
        r.readNext();
        if (r.tokenType() == QXmlStreamReader::DTD)
            return HeaderRead::Malformed;
        if (r.isStartElement())
            break;
    }
    if (!r.isStartElement())
        return HeaderRead::Malformed;
    if (r.name() == QLatin1String("Spread")) {
        s.isSpread = true;
    } else if (r.name() == QLatin1String("Protocol")) {
        s.isProtocol = true;
    } else {
        return HeaderRead::Malformed;
    }
    bool haveName = false;
    bool haveDescription = false;
    // Tracks the run of SpreadFile elements: Before means none seen, InRun means inside
    // consecutive ones, and After means another element followed them; SpreadFile elements after
    // the run fall to the else branch and are skipped.
    enum { Before, InRun, After } spreadFiles = Before;
    while (r.readNextStartElement()) {
        const QStringView name = r.name();
        if (name == QLatin1String("SpreadFile") && s.isProtocol && spreadFiles != After) {
            const QString text = TrimBlanks(r.readElementText(QXmlStreamReader::IncludeChildElements)).toString();
            // Two elements A.xml and B.xml give "A.xml, B.xml" and a count of 2.
            s.usedSpreads = spreadFiles == Before ? text : s.usedSpreads + QStringLiteral(", ") + text;
            s.usedSpreads.truncate(MaxUsedSpreadsText);
            ++s.numberOfUsedSpreads;
            spreadFiles = InRun;
        } else {
            if (spreadFiles == InRun)
                spreadFiles = After;
            // The header is whole once the run of SpreadFile elements has ended: the rest (a long
            // measuring sequence) is not read.
            if (haveName && haveDescription && s.isProtocol && spreadFiles == After)
                return HeaderRead::Complete;
            // Only the first Name and Description count; later ones are skipped.
            if (name == QLatin1String("Name") && !haveName) {
                s.Name = TrimBlanks(r.readElementText(QXmlStreamReader::IncludeChildElements)).toString();
                haveName = true;
            } else if (name == QLatin1String("Description") && !haveDescription) {
                s.Description = TrimBlanks(r.readElementText(QXmlStreamReader::IncludeChildElements)).toString();
                haveDescription = true;
            } else {
                r.skipCurrentElement();
            }
        }
        if (r.hasError())
            return HeaderRead::Malformed;
        // A spread is complete once it has a name and a description; a protocol also needs its
        // SpreadFile run to be over.
        if (haveName && haveDescription && (s.isSpread || spreadFiles == After))
            return HeaderRead::Complete;
    }
    if (r.hasError())
        return HeaderRead::Malformed;
    // At the end of the root, a protocol whose SpreadFile run reached it still counts as complete,
    // but one with no SpreadFile is Incomplete.
    return haveName && haveDescription && (s.isSpread || spreadFiles != Before) ? HeaderRead::Complete
                                                                                 : HeaderRead::Incomplete;
}

} // namespace

bool readSpreadProtocolXml(const QString& path, TKXData& summary)
{
    // Returns before the reset, so after a missing file the summary keeps its old contents.
    if (!QFileInfo(path).isFile()) {
        LogError(QStringLiteral("Attempted to read a non-existant file: ") + path, ErrorCode::MissingFile, true, false);
        return false;
    }
    // Cleared so that nothing from an earlier file survives; a malformed file leaves it partly
    // filled.
    summary = TKXData{};
    summary.Filename = QFileInfo(path).fileName();
    summary.FullPath = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || readHeader(file, summary) != HeaderRead::Complete) {
        LogError(QStringLiteral("Malformed xmlfile: ") + path, ErrorCode::MalformedFile, true, false);
        return false;
    }
    return true;
}

QStringList FileAnalysisLines(const TKXData& s)
{
    QStringList l;
    if (s.isSpread) {
        l << QStringLiteral("Spread  ") + s.Name + QStringLiteral(" in ") + s.Filename
          << QStringLiteral("Number of cables: ") + QString::number(s.numberOfCables)
          << QStringLiteral("Number of Electrodes: ") + QString::number(s.numberOfElectrodes)
          << QStringLiteral("Roll along X,Y: ") + floatToStr(s.rollAlongX) + QStringLiteral(", ") + floatToStr(s.rollAlongY)
          << QStringLiteral("Min/Max switch address: %1, %2").arg(s.minSwitchAddress).arg(s.maxSwitchAddress)
          << QStringLiteral("Min/Max ID: %1, %2").arg(s.minId).arg(s.maxId)
          << QStringLiteral("Cable configuration: ") + s.cableConfig;
    } else if (s.isProtocol) {
        l << QStringLiteral("Protocol  ") + s.Name + QStringLiteral(" in ") + s.Filename
          << QStringLiteral("Depends on spread(s) ") + s.usedSpreads
          << QStringLiteral("No of TX pairs: ") + QString::number(s.numberOfTX)
          << QStringLiteral("Min TX: %1, MaxTX: %2").arg(s.minTX).arg(s.maxTX);
        if (s.TXHas0)
            l << QStringLiteral("TX remote electrode used");
        l << QStringLiteral("No of RX pairs: ") + QString::number(s.numberOfRX)
          << QStringLiteral("Min RX: %1, MaxRX: %2").arg(s.minRX).arg(s.maxRX);
        if (s.RXHas0)
            l << QStringLiteral("RX remote electrode used");
    } else {
        // A summary with neither flag set gives only this line.
        l << QStringLiteral("ERROR: This is not an KX file!");
    }
    return l;
}

// Summary of one spread or protocol XML file (kind, name, used spreads, electrode ranges).
#pragma once

#include "instrument/XmlComponent.h"

#include <QString>
#include <QStringList>
#include <memory>

struct TKXData {
    QString Filename;
    QString FullPath;
    QString Name;
    QString Description;
    QString Datatype; // "Protocol", "Spread" or ""
    bool isSpread = false;
    bool isProtocol = false;
    int numberOfUsedSpreads = 0;
    QString usedSpreads; // joined with ", ", at most 255 characters
    int numberOfTX = 0;
    int numberOfRX = 0;
    int minTX = 0;
    int maxTX = 0;
    int minRX = 0;
    int maxRX = 0;
    bool RXHas0 = false;
    bool TXHas0 = false;
    int numberOfCables = 0;
    int numberOfElectrodes = 0;
    double rollAlongX = 0;
    double rollAlongY = 0;
    int minSwitchAddress = 0;
    int maxSwitchAddress = 0;
    int minId = 0;
    int maxId = 0;
    QString cableConfig;

    bool operator==(const TKXData&) const = default;
};

class KXXMLClass {
public:
    KXXMLClass() = default;

    // Reads xmlString into parsed; always true. Raises ConvertException for a number that does not
    // convert (only with the full analysis on); the record is then partly filled.
    bool parse();
    static TKXData Emptyrecord() { return {}; }

    QString KXCXML_Version() const { return prVersion; }
    void setXmlString(const QString& text) { prXML = text; }
    const TKXData& parsed() const { return prCurrent; }
    bool isValidKXData() const { return prValidData; }
    void setFullProtocol(bool on) { analyzeProtocol = on; }
    void setFullSpread(bool on) { analyzeSpread = on; }
    // Callers that analyse files on the PC keep the path here; parse keeps it.
    void setFullPath(const QString& path) { prCurrent.FullPath = path; }

    // Public for their tests: the splitter and the number pair of Tx/Rx texts.
    static int splitText(const QString& separator, const QString& text, QStringList& parts, int limit);
    static void readNumberPair(int& low, int& high, const QString& text);

private:
    bool analyzeProtocolFile();
    bool analyzeSpreadFile();
    static void clearRecord(TKXData& record);

    QString prVersion = QStringLiteral("0.2BETA");
    QString prXML;
    TKXData prCurrent;
    bool prValidData = false;
    bool analyzeProtocol = false;
    bool analyzeSpread = false;
    std::unique_ptr<XmlComponent> myXML;
};

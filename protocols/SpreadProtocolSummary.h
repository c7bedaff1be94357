// The summary of one spread or protocol XML file, as the manager shows and analyses it.
#pragma once

#include <QString>
#include <QStringList>

// The fields of the instrument's summary reader that the manager copies and shows.
struct TKXFileSummary {
    QString Filename;
    QString FullPath;
    QString Name;
    QString Description;
    bool isSpread = false;
    bool isProtocol = false;
    int numberOfUsedSpreads = 0;
    QString usedSpreads;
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
    double rollAlongX = 0.0;
    double rollAlongY = 0.0;
    int minSwitchAddress = 0;
    int maxSwitchAddress = 0;
    int minId = 0;
    int maxId = 0;
    QString cableConfig;
};

// Reads the name, description and used spreads of a spread or protocol file on the PC. Only the
// top of the file is read (those elements come first), so a fault further down is not seen here.
// A missing file is logged with code 4, anything else unusable with code 5 ("Malformed xmlfile: ").
bool readSpreadProtocolXml(const QString& path, TKXFileSummary& summary);

// The lines of a file's analysis: a spread's cables and addresses, a protocol's electrode ranges.
QStringList FileAnalysisLines(const TKXFileSummary& summary);

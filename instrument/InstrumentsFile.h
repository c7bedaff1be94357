// The instrument list file "instruments.qevainstr": its XML form as plain records, read and written.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

inline const QString InstrumentListFileName = QStringLiteral("instruments.qevainstr");

// One "Instrument" element; attributes in file order.
struct TInstrumentListEntry {
    QString serialnumber;
    QString lastUsedIP;
};

// "<?xml version="1.0"?>", root "Instruments", one empty "Instrument" per instrument with
// "serialnumber" then "lastUsedIP", two-space indentation, CR LF line ends. Nothing else.
QByteArray writeInstrumentsXml(const std::vector<TInstrumentListEntry>& instruments);

struct TInstrumentsXml {
    enum Status { Ok, WrongRoot, NotWellFormed };
    Status status = Ok;
    QString reason; // for NotWellFormed: the parser's line and message
    std::vector<TInstrumentListEntry> instruments;
};

// Reads the document: children of the root other than "Instrument" are skipped with everything in
// them; a missing attribute reads as empty text.
TInstrumentsXml parseInstrumentsXml(const QByteArray& content);

// One run of the ADR reader or the ORG converter over files in a temporary folder, with what it
// returned, logged, showed and wrote.
#pragma once

#include "protocols/RIP_ConvertORGtoXML.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

struct AdrRead {
    bool ok = false;
    QStringList log;
    QStringList messages;
    QString error; // a conversion error raised out of the reader
};

// Reads `adr` as the converters do; the result and every message box.
AdrRead readAdr(const QByteArray& adr, const char* fileName = "test.ADR");

struct OrgRun {
    bool ok = false;
    TOrgConversionLog log;
    QStringList messages;
    QByteArray xml;
    bool written = false;
    QString orgPath;
    QString folder;
};

// Files put beside the ORG file, by name.
using FilesBeside = std::vector<std::pair<QString, QByteArray>>;

// Converts `org` (saved as in/run.org beside the address files demo.adr, line16.adr and `beside`)
// into out/run.xml.
OrgRun convertOrg(const QByteArray& org, const TOrgConversionOptions& options = {}, const FilesBeside& beside = {});

/*
 * Runs the address-file reader or the ORG converter on bytes saved in a fresh temporary folder,
 * with a FakePrompter collecting the message boxes, and gathers return value, log, boxes and
 * output into AdrRead or OrgRun. The reader works on global state, so readAdr clears the address
 * table and sets AddressFileFolder and AddressFileName before reading; convertOrg lays demo.adr
 * and line16.adr beside the ORG so titles can name them.
 */
#include "tests/protocols/ConverterRuns.h"

#include "common/KXException.h"
#include "protocols/RIP_ConvertADRtoXML.h"
#include "tests/protocols/ProtocolFixtures.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QFileInfo>

AdrRead readAdr(const QByteArray& adr, const char* fileName)
{
    FakePrompter prompter;
    TempFolder tmp;
    tmp.write(QString::fromLatin1(fileName), adr);
    AdrRead r;
    ClearAddressTable();
    AddressFileFolder = tmp.path() + QLatin1Char('/');
    // Base name before the first dot, "test" for "test.ADR".
    AddressFileName = QString::fromLatin1(fileName).section(QLatin1Char('.'), 0, 0);
    try {
        r.ok = ReadAddressFile(r.log);
    } catch (const KXException& e) {
        // A thrown KXException is kept as text, so tests see it next to any boxes.
        r.error = e.message();
    }
    r.messages = prompter.messages;
    return r;
}

OrgRun convertOrg(const QByteArray& org, const TOrgConversionOptions& options, const FilesBeside& beside)
{
    FakePrompter prompter;
    TempFolder tmp;
    tmp.write(QStringLiteral("in/demo.adr"), protofix::namedLineAdr());
    tmp.write(QStringLiteral("in/line16.adr"), protofix::lineAdr(16));
    for (const auto& [name, bytes] : beside)
        tmp.write(QStringLiteral("in/") + name, bytes);
    OrgRun r;
    r.orgPath = tmp.write(QStringLiteral("in/run.org"), org);
    r.folder = tmp.path() + QStringLiteral("/in/");
    const QString out = tmp.file(QStringLiteral("out/run.xml"));
    r.ok = ConvertOrgFileToProtocol(r.orgPath, out, options, r.log);
    r.messages = prompter.messages;
    r.written = QFileInfo::exists(out);
    r.xml = readFileBytes(out);
    return r;
}

/*
 * Reads an ADR address file into the shared CurrentSpread and CurrentSpreadIs2D, then renders that
 * state as spread XML. ConvertAddressFileToSpread drives the run: it clears the address table,
 * sets AddressFileName and AddressFileFolder from the chosen path and calls ReadAddressFile. Only
 * when the read succeeds does it build the XML in memory with SpreadXmlOfCurrentSpread and write
 * it atomically. The XML writer reads nothing but these globals, so it must follow a successful
 * read.
 */
#include "protocols/RIP_ConvertADRtoXML.h"

#include "common/AtomicFile.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/TD_Utils.h"
#include "common/UserPrompter.h"
#include "protocols/LegacyText.h"
#include "protocols/RIP_ReadWriteXML.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <optional>

TSpread CurrentSpread;
// True when the roll-along X value read is 0; only then does the file carry a Y roll-along, and
// the XML lays the electrodes out in rows of nOneLine.
bool CurrentSpreadIs2D = false;
QString AddressFileFolder;
QString AddressFileName;

void ClearAddressTable()
{
    // Only the addresses are reset; Location keeps its old names until a read overwrites them.
    CurrentSpread.Addr.fill(-1);
}

int CableNumberOfName(const QString& name)
{
    // Example: "3-12" gives 3; a name whose part before the dash is no integer gives 0, as does
    // one without a dash.
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return 0;
    return tryStrToInt(name.left(dash)).value_or(0);
}

QString FindAddressFile(const QString& folder, const QString& name)
{
    const QString exact = AddTrailingPathDelimiter(folder) + name + QStringLiteral(".ADR");
    if (QFileInfo(exact).isFile())
        return exact;
    const QString wanted = (name + QStringLiteral(".adr")).toLower();
    const QDir dir(folder);
    // Entries come sorted by name, so among several case variants the first in that order is
    // returned; hidden files are included.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& entry : entries)
        if (entry.toLower() == wanted)
            return dir.filePath(entry);
    return {};
}

namespace {

const QString DefaultSpreadDescription = QStringLiteral("A description string can be entered here ...");

// The leading numeric part of a text ("12abc" 12, "-3" -3), 0 when there is none; kept within a
// range no switch address reaches so that later arithmetic cannot overflow.
int leadingInteger(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    qint64 value = 0;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        // Example: "99999999999" stops growing at 1000000000 instead of overflowing the int cast.
        value = std::min<qint64>(value * 10 + (text[i].unicode() - '0'), 1'000'000'000);
        ++i;
    }
    return static_cast<int>(negative ? -value : value);
}

qsizetype firstBlankOrTab(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))
            return i;
    return -1;
}

QString trimmed(const QString& text)
{
    return TrimBlanks(text).toString();
}

// A named-form electrode line: "number address name"; False when the name holds no "-".
bool parseNamedLine(const QString& line, int& address, QString& name)
{
    // Trace: "  5  17  2-3 x" trims to "5  17  2-3 x", drops the leading field to "17  2-3 x",
    // takes address 17, leaves "2-3 x" and returns name "2-3".
    QString rest = trimmed(line);
    qsizetype cut = firstBlankOrTab(rest);
    rest = cut < 0 ? QString() : trimmed(rest.mid(cut + 1));
    cut = firstBlankOrTab(rest);
    address = leadingInteger(cut < 0 ? rest : rest.left(cut));
    rest = cut < 0 ? QString() : trimmed(rest.mid(cut + 1));
    if (!rest.contains(QLatin1Char('-')))
        return false;
    cut = firstBlankOrTab(rest);
    name = cut < 0 ? rest : rest.left(cut);
    return true;
}

QString descriptionOf(const QString& line)
{
    // Example: "12 24 {North line}" gives "North line"; an unclosed "{" takes everything after it.
    const qsizetype brace = line.indexOf(QLatin1Char('{'));
    if (brace >= 0) {
        QString text = trimmed(line.mid(brace + 1));
        const qsizetype close = text.indexOf(QLatin1Char('}'));
        if (close >= 0)
            text = trimmed(text.left(close));
        return text;
    }
    const qsizetype slashes = line.indexOf(QStringLiteral("//"));
    if (slashes >= 0)
        return trimmed(line.mid(slashes + 2));
    return DefaultSpreadDescription;
}

// A value of the sections line as a whole count: a missing value ("*"), one beyond the integers
// or a cable without take-outs makes the line unusable.
bool sectionCount(double value, int& count)
{
    // Values at or below half of MissingRealValue count as missing; the 1e9 bound keeps the int
    // conversion in range.
    if (!std::isfinite(value) || value <= MissingRealValue / 2 || std::fabs(value) > 1e9)
        return false;
    count = static_cast<int>(std::nearbyint(value));
    return true;
}

} // namespace

bool ReadAddressFile(QStringList& log, const QString& preferredPath)
{
    const QString fileLabel = AddressFileName + QStringLiteral(".ADR");
    log << QStringLiteral("Reading address file: ") + fileLabel;
    QString path = preferredPath;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        path = FindAddressFile(AddressFileFolder, AddressFileName);
    std::optional<TDTextFile> opened;
    try {
        if (!path.isEmpty())
            opened.emplace(openLegacyTextFile(path));
    } catch (const FileIOException& e) {
        prompter().showMessage(e.message(), MessageKind::Error);
        return false;
    }
    if (!opened) {
        prompter().showMessage(QStringLiteral("ERROR: The address file ") + fileLabel + QStringLiteral(" not found!"));
        return false;
    }
    TDTextFile& f = *opened;
    auto formatError = [&] {
        prompter().showMessage(QStringLiteral("ERROR: Address file format error in ") + fileLabel + QStringLiteral("!"));
        return false;
    };

    TRealValues values;
    QString line;
    // When the first line does not yield the two header values it is passed over and the next line
    // is tried once; only that second line is echoed to the log.
    bool ok = ReadRealsFromText(f, 2, values, line);
    if (!ok) {
        ok = ReadRealsFromText(f, 2, values, line);
        if (ok)
            log << line;
    }
    TSpread& s = CurrentSpread;
    // The header must give both counts and at least one take-out per cable; nSections has no lower
    // bound here.
    if (!ok || !sectionCount(values[0], s.nSections) || !sectionCount(values[1], s.nEach) || s.nEach < 1)
        return formatError();
    s.DescritionStr = descriptionOf(line);
    s.nOneLine = s.nEach;
    log << QStringLiteral("No of cables: %1  Take-outs per cable: %2").arg(s.nSections).arg(s.nEach);

    s.a_mult = f.readInteger();
    s.RollalongX = f.readInteger();
    // A roll-along X of 0 marks the 2-D layout, and only then is a Y value read; otherwise
    // RollalongY is 0.
    CurrentSpreadIs2D = s.RollalongX == 0;
    s.RollalongY = CurrentSpreadIs2D ? f.readInteger() : 0;
    f.skipLine();
    log << QStringLiteral("Electrode spacing step factor: ") + floatToStr(s.a_mult) + QStringLiteral("   Roll-along move: ")
            + floatToStr(s.RollalongX) + QStringLiteral(", ") + floatToStr(s.RollalongY);

    s.Addr[0] = 0;
    s.Location[0] = QStringLiteral("0-0");
    s.nElec = f.readInteger();
    log << QStringLiteral("Total no of electrodes: ") + IntToText(s.nElec);
    if (s.nElec > MaxAddressFileElectrodes) {
        prompter().showMessage(QStringLiteral("The number of electrodes exceed the maximum %1!").arg(MaxAddressFileElectrodes));
        return false;
    }
    // A negative count reads no electrodes; counts above the maximum were refused just before, so
    // slots 1..n stay inside Addr.
    const int n = std::max(s.nElec, 0);
    // 2-D rows hold nEach electrodes; otherwise all electrodes lie on one line, so a borehole
    // column holds nElec.
    s.nOneLine = CurrentSpreadIs2D ? s.nEach : s.nElec;
    f.skipLine();
    const QString first = f.readLine();
    // The form is chosen from the first electrode line alone: a dash means every line carries
    // number, address and name; otherwise all addresses come first and the names follow, one line
    // each.
    const bool named = first.contains(QLatin1Char('-'));
    auto checkAddress = [&](int i) {
        // Accepts addresses from 0 to MaxAddressFileElectrodes; the message names the electrode
        // index.
        if (s.Addr[i] >= 0 && s.Addr[i] <= MaxAddressFileElectrodes)
            return true;
        prompter().showMessage(QStringLiteral("Address file error!  Check address ") + IntToText(i));
        return false;
    };
    if (named) {
        for (int i = 1; i <= n; ++i) {
            const QString text = i == 1 ? first : f.readLine();
            if (!parseNamedLine(text, s.Addr[i], s.Location[i]))
                return false;
            if (i > 1 && !checkAddress(i))
                return false;
        }
    } else {
        const qsizetype blank = first.indexOf(QLatin1Char(' '));
        if (n >= 1)
            s.Addr[1] = leadingInteger(trimmed(blank < 0 ? first : first.left(blank)));
        for (int i = 2; i <= n; ++i) {
            s.Addr[i] = f.readInteger();
            f.skipLine();
            if (!checkAddress(i))
                return false;
        }
        for (int i = 1; i <= n; ++i)
            s.Location[i] = f.readLine();
    }
    return true;
}

QByteArray SpreadXmlOfCurrentSpread(const QString& outputFileName, const TSpreadLayoutOptions& options, QStringList& log)
{
    const TSpread& s = CurrentSpread;
    const int n = std::clamp(s.nElec, 0, MaxAddressFileElectrodes);
    const bool layered = options.borehole || CurrentSpreadIs2D;
    // nOneLine divides the electrode index below in these layouts; a zero would divide by zero.
    if (layered && n > 0 && s.nOneLine < 1)
        throw KXException(QStringLiteral("The address file gives no electrodes per line (take-outs per cable 0)."));
    QByteArray x;
    x.reserve(256 + n * 160);
    WriteXmlLine(x, XmlDeclarationLine);
    WriteXmlOpenTag(x, "Spread");
    // The last four characters are dropped as the extension: "LINE1.xml" gives "LINE1", a shorter
    // name gives an empty one.
    WriteXmlStringElement(x, "Name", outputFileName.left(std::max<qsizetype>(outputFileName.size() - 4, 0)));
    WriteXmlStringElement(x, "Description", s.DescritionStr);
    WriteXmlEmptyLine(x);
    if (!options.borehole) {
        WriteXmlOpenTag(x, "Rollalong");
        WriteXmlIntElement(x, "X", s.RollalongX);
        WriteXmlIntElement(x, "Y", s.RollalongY);
        WriteXmlCloseTag(x, "Rollalong");
    }
    int cable = 0;
    bool cableOpen = false;
    for (int i = 1; i <= n; ++i) {
        const QString& name = s.Location[static_cast<size_t>(i)];
        const int address = s.Addr[static_cast<size_t>(i)];
        const int number = CableNumberOfName(name);
        // A Cable element opens whenever the cable number differs from the previous electrode's:
        // names 1-1, 1-2, 2-1 give two cables. Since cable starts at 0, leading electrodes whose
        // names give 0 stand outside any Cable element.
        if (number != cable) {
            if (cableOpen) {
                WriteXmlEmptyLine(x);
                WriteXmlCloseTag(x, "Cable");
            }
            WriteXmlEmptyLine(x);
            WriteXmlOpenTag(x, "Cable");
            WriteXmlIntElement(x, "Name", number);
            cable = number;
            cableOpen = true;
        }
        WriteXmlEmptyLine(x);
        WriteXmlOpenTag(x, "Electrode");
        WriteXmlIntElement(x, "Id", i);
        const int c = i - 1;
        if (options.borehole) {
            // Borehole: each column of nOneLine electrodes gets its own X and descends from Z0.
            // With nOneLine 8 and i 10, c is 9, so X = 1 + X0 and Z = Z0 - 1.
            WriteXmlIntElement(x, "X", c / s.nOneLine + options.X0);
            WriteXmlIntElement(x, "Y", options.Y0);
            WriteXmlIntElement(x, "Z", options.Z0 - c % s.nOneLine);
        } else if (CurrentSpreadIs2D) {
            // 2-D: rows of nOneLine along X, one row per Y step; the same example gives X = 1 +
            // X0, Y = 1 + Y0.
            WriteXmlIntElement(x, "X", c % s.nOneLine + options.X0);
            WriteXmlIntElement(x, "Y", c / s.nOneLine + options.Y0);
        } else {
            WriteXmlIntElement(x, "X", c + options.X0);
        }
        WriteXmlStringElement(x, "Name", name);
        // Addresses up to 64 go without a SwitchId; higher ones belong to switch 2 and are counted
        // from there: 70 becomes SwitchId 2, SwitchAddress 6.
        if (address <= 64) {
            WriteXmlIntElement(x, "SwitchAddress", address);
        } else {
            WriteXmlIntElement(x, "SwitchId", 2);
            WriteXmlIntElement(x, "SwitchAddress", address - 64);
        }
        WriteXmlCloseTag(x, "Electrode");
        log << QStringLiteral("%1 %2 %3").arg(i).arg(address).arg(name);
    }
    if (cableOpen) {
        WriteXmlEmptyLine(x);
        WriteXmlCloseTag(x, "Cable");
    }
    WriteXmlEmptyLine(x);
    WriteXmlCloseTag(x, "Spread");
    return x;
}

bool ConvertAddressFileToSpread(const QString& adrPath, const QString& outputPath, const TSpreadLayoutOptions& options,
                                QStringList& log)
{
    const QFileInfo adr(adrPath);
    const QString fileName = adr.fileName();
    ClearAddressTable();
    // Drops the four-character extension: "LINE1.ADR" becomes "LINE1", used in messages and in the
    // fallback search.
    AddressFileName = fileName.left(std::max<qsizetype>(fileName.size() - 4, 0));
    AddressFileFolder = AddTrailingPathDelimiter(adr.absolutePath());
    bool read = false;
    try {
        // The absolute path is passed as the preferred file, so the picked file is opened even
        // when its extension's case differs.
        read = ReadAddressFile(log, adr.absoluteFilePath());
    } catch (const ConvertException& e) {
        // A word where a number belongs is an input error of its own: it ends the conversion
        // with that error alone, as any other input error would.
        prompter().showMessage(e.message(), MessageKind::Error);
        return false;
    }
    if (!read) {
        prompter().showMessage(QStringLiteral("ERROR: Failed to read ") + AddressFileFolder + AddressFileName + QStringLiteral(".ADR"));
        return false;
    }
    try {
        // The XML is built whole in memory before anything is written, so a layout refusal leaves
        // outputPath untouched.
        const QByteArray xml = SpreadXmlOfCurrentSpread(QFileInfo(outputPath).fileName(), options, log);
        writeFileAtomically(outputPath, xml);
    } catch (const KXException& e) {
        prompter().showMessage(e.message(), MessageKind::Error);
        return false;
    }
    return true;
}

/*
 * Converts an older system's ORG protocol into an XML protocol or a tab-separated table of
 * position, depth and misfit. run reads the header and title, then reads the address file the
 * title names. It checks each data line's current pair and potential pairs and writes accepted
 * receivers into _out, which is flushed to the file in chunks; commit writes the rest. In XML,
 * consecutive lines with one current pair share a Measure element, which is opened only when a
 * receiver is written.
 */
#include "protocols/OrgConverter.h"

#include "common/Cp1252.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/UserPrompter.h"
#include "protocols/LegacyText.h"
#include "protocols/OrgDataLineReader.h"
#include "protocols/RIP_PseudoPoint.h"
#include "protocols/RIP_ReadWriteXML.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cstring>

namespace {

// Used when the title holds nothing after its first word.
const QString DefaultProtocolDescription = QStringLiteral("A description of the protocol can be written here");

// Keeps tab, blank, digits, ASCII letters and + , - . : ; only, so an underscore, a CR or any byte
// above 127 is dropped.
bool keptTitleCharacter(char c)
{
    return c == '\t' || c == ' ' || c == '+' || c == ',' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == ':'
           || c == ';' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reads up to and including the line feed, keeping only the characters `keep` accepts.
QString readFilteredLine(TDTextFile& f, bool (*keep)(char))
{
    // CR is not kept, so a CR LF line comes back without it.
    QString kept;
    while (!f.eof()) {
        const char c = f.readChar();
        if (c == '\n')
            break;
        if (keep(c))
            kept += QLatin1Char(c);
    }
    return kept;
}

qsizetype firstBlankOrTab(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))
            return i;
    return -1;
}

// The general float text of a position that is no whole number of quarters; at most 25
// characters (15 digits, sign, point and exponent).
char* putPositionText(char* at, double x)
{
    // Writes no terminator: the caller must have reserved the room, and it continues from the
    // returned end.
    const QByteArray text = floatToStr(x).toLatin1();
    std::memcpy(at, text.constData(), static_cast<size_t>(text.size()));
    return at + text.size();
}

} // namespace

OrgConverter::OrgConverter(const QString& orgPath, const QString& outputPath, const TOrgConversionOptions& options,
                           TOrgConversionLog& log)
    : _orgPath(orgPath), _outputPath(outputPath), _outputFileName(QFileInfo(outputPath).fileName()), _options(options),
      _log(log)
{
}

bool OrgConverter::reportOutOfRange(int a, int b)
{
    bool ok = true;
    // Checks both numbers and logs each one that falls outside 0 to nElec.
    for (const int n : {a, b})
        if (n < 0 || n > CurrentSpread.nElec) {
            _log.input << QStringLiteral("ERROR: Electrode no out of range (") + IntToText(n) + QStringLiteral(")!");
            invalidElectrodes = true;
            ok = false;
        }
    return ok;
}

void OrgConverter::reportDuplicate(const QString& end)
{
    // Counted as a log error and in duplicateUses; `end` finishes the message with where the line
    // was.
    ++_log.errors;
    ++duplicateUses;
    _log.output << QStringLiteral("ERROR: En electrode is used for more than one function on line ") + lineText() + end;
}

void OrgConverter::openMeasureFor(int C1, int C2)
{
    // The same pair as the last one keeps its Measure going; any other pair first closes the
    // previous Measure or reports it as left out.
    if (_txKnown && C1 == _txC1 && C2 == _txC2)
        return;
    finishMeasure();
    _txKnown = true;
    _txC1 = C1;
    _txC2 = C2;
    _txLine = _lineNumber;
    // Pending, not open: only writeReceiver writes the Measure tag, so a pair whose receivers are
    // all refused leaves no empty element.
    _measurePending = true;
}

void OrgConverter::finishMeasure()
{
    // Still pending means no receiver was written, so the pair is counted in measuresLeftOut and
    // warned about.
    if (_measureOpen) {
        _out.append("</Measure>\r\n", 12);
        _measureOpen = false;
    } else if (_measurePending) {
        ++measuresLeftOut;
        _log.output << QStringLiteral("WARNING: Transmitter pair ") + IntToText(_txC1) + QLatin1Char(' ')
                           + IntToText(_txC2) + QStringLiteral(" on line ") + IntToText(_txLine)
                           + QStringLiteral(" has no valid receiver and was left out!");
    }
    _measurePending = false;
}

void OrgConverter::writeReceiver(int C1, int C2, int P1, int P2, const NumberText& p1, const NumberText& p2, bool focus,
                                 const QString* note, QByteArrayView rawNote)
{
    // The receiver is written straight into the output: with its Measure and focus point it takes
    // under 200 bytes besides its note.
    char* at = _out.room(256);
    if (_measurePending) {
        at = putText(at, "\r\n<Measure>\r\n");
        // Array codes 14 and 255 get their Measure without a Tx element.
        if (_code != 14 && _code != 255) {
            at = putText(at, "<Tx> ");
            at = putInt(at, _txC1);
            *at++ = ' ';
            at = putInt(at, _txC2);
            at = putText(at, " </Tx>\r\n");
        }
        _measurePending = false;
        _measureOpen = true;
    }
    at = putText(at, "<Rx>\r\n");
    at = p1.putInto(at);
    *at++ = ' ';
    at = p2.putInto(at);
    at = putText(at, "\r\n");
    if (focus) {
        at = putText(at, "<Focus>\r\n<X> ");
        // Electrodes on the line give a position of whole quarters; one without any centre (two
        // remote current electrodes) takes the general rule.
        const auto quarters = PseudoPointQuarters(C1, C2, P1, P2);
        // Quarters from 0 to below 4,000,000,000 are written by putQuarters; a missing or
        // out-of-range result goes through the general float text.
        if (quarters && *quarters >= 0 && *quarters < 4'000'000'000LL) {
            at = putQuarters(at, *quarters);
        } else {
            double x = 0.0;
            const int numbers[4] = {C1, C2, P1, P2};
            double X[4];
            // An electrode numbered below 1 is given the position 1e38 for PseudoPointPosition.
            for (int i = 0; i < 4; ++i)
                X[i] = numbers[i] >= 1 ? numbers[i] : 1e38;
            PseudoPointPosition(X[0], 0.0, X[1], 0.0, X[2], 0.0, X[3], 0.0, x);
            at = putPositionText(at, x);
        }
        // The depth is searched once per electrode shape; the reference is used at once, before
        // any later depthOf could grow the cache.
        const FocusDepth& d = _depths.depthOf(C1, C2, P1, P2);
        at = putText(at, " </X>\r\n<Z> ");
        // All 32 bytes are copied but the cursor moves by zLength only, so the closing tags then
        // overwrite the rest.
        std::memcpy(at, d.zText, sizeof d.zText);
        at = putText(at + d.zLength, " </Z>\r\n</Focus>\r\n");
    }
    // Commits everything written through the cursor since room(256).
    _out.advance(at);
    // Note bytes that isPlainXmlText accepts go in as they stand. Other raw bytes are decoded as
    // Cp1252 and go through WriteXmlStringElement, and so does a QString note when there are no
    // raw bytes.
    if (!rawNote.isEmpty() && isPlainXmlText(rawNote)) {
        at = _out.room(rawNote.size() + 32);
        at = putText(at, "<Note> ");
        std::memcpy(at, rawNote.data(), static_cast<size_t>(rawNote.size()));
        at = putText(at + rawNote.size(), " </Note>\r\n");
        _out.advance(at);
    } else if (!rawNote.isEmpty() || (note && !note->isEmpty())) {
        QByteArray element;
        // rawNote is empty here only when note is set and not empty.
        WriteXmlStringElement(element, "Note", rawNote.isEmpty() ? *note : Cp1252::decode(rawNote.toByteArray()));
        _out.append(element);
    }
    _out.append("</Rx>\r\n", 7);
}

void OrgConverter::writeTextLine(int C1, int C2, int P1, int P2)
{
    double x = 0.0, depth = 0.0, misfit = 0.0;
    // One row per receiver: position, depth and misfit, separated by tabs and ended by CR LF.
    ComputePseudoPoint(C1, C2, P1, P2, x, depth, misfit);
    _out.append((floatToStr(x) + QLatin1Char('\t') + floatToStr(depth) + QLatin1Char('\t') + floatToStr(misfit)).toLatin1());
    _out.append("\r\n", 2);
}

void OrgConverter::usedPair(const TxText& tx, const NumberText& p1, const NumberText& p2, bool written)
{
    // The log line reads C1 C2 P1 P2; the whole pair text is copied, then the cursor is set at its
    // length.
    char* at = _log.output.asciiLineRoom(sizeof tx.text + 2 * (NumberText::Size + 1));
    std::memcpy(at, tx.text, sizeof tx.text);
    at = p1.putInto(at + tx.length);
    *at++ = ' ';
    at = p2.putInto(at);
    _log.output.endAsciiLine(at);
    // The count says how many receivers the file holds, so left-out ones are not counted.
    if (written)
        ++_log.measurements;
}

void OrgConverter::flushOutput()
{
    if (!_file)
        _file.emplace(_outputPath);
    _file->write(_out.data(), _out.size());
    _out.clear();
}

void OrgConverter::commit()
{
    // Must follow run: it writes what _out still holds, with flushOutput making sure the file
    // exists, then commits the file.
    flushOutput();
    _file->commit();
}

void OrgConverter::echo(const NumberText& number)
{
    // Gathers the line's numbers, tab-separated, for the input log; run resets the echo for each
    // line.
    if (_echoLength > 0)
        _echo[_echoLength++] = '\t';
    _echoLength = number.putInto(_echo + _echoLength) - _echo;
}

bool OrgConverter::run(const QByteArray& bytes)
{
    TDTextFile f(bytes);
    // Header: array code and channel counts, or, without them, the counts from the first data line.
    std::array<int, 3> header{0, 0, 0};
    QString headerLine;
    int relay = 0;
    int measuring = 0;
    // With three integers at the start, they are the array code and the relay and measuring
    // channel counts.
    if (ReadIntegersFromText(f, 3, header, headerLine)) {
        _code = header[0];
        relay = header[1];
        measuring = header[2];
        _log.input << headerLine;
    } else {
        // Otherwise the integers ReadIntegerFromText yields until it reports the end are counted:
        // 10 of them give relay 10 and measuring 4. The text is then reopened with only the header
        // line skipped.
        _code = header[0];
        f.readLine();
        int count = 0;
        int value = 0;
        bool atEnd = false;
        do {
            if (ReadIntegerFromText(f, value, atEnd))
                ++count;
        } while (!atEnd);
        relay = count;
        measuring = (count - 2) / 2;
        f = TDTextFile(bytes);
        f.skipLine();
        _log.input << headerLine;
    }
    const int outputCode = OutputArrayCode(_code);
    _log.output << QStringLiteral("Input array code (old Vorn Imaging System): ") + IntToText(_code)
                << QStringLiteral("Relay channels: ") + IntToText(relay)
                << QStringLiteral("Measuring channels: ") + IntToText(measuring)
                << QStringLiteral("Output array code (Res2dinv compatible): ") + IntToText(outputCode);
    // Only 1, 2, 3, 4 or 7 measuring channels are handled; any other count stops here, before
    // anything is put into the output.
    if (measuring != 1 && measuring != 2 && measuring != 3 && measuring != 4 && measuring != 7) {
        prompter().showMessage(QStringLiteral("ERROR: No of channels in input protocol file not supported!"));
        return false;
    }

    // Title: the address file's name and the protocol's description.
    const QString title = TrimBlanks(readFilteredLine(f, keptTitleCharacter)).toString();
    _log.input << title;
    // For the title "LINE1.ADR Survey 3" the name is LINE1 (the first word, cut at its first dot)
    // and the description is "Survey 3".
    const qsizetype sep = firstBlankOrTab(title);
    QString name = sep < 0 ? title : title.left(sep);
    const QString titleDescription = sep < 0 ? QString() : title.mid(sep + 1);
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0)
        name = name.left(dot);
    const QString description = titleDescription.isEmpty() ? DefaultProtocolDescription : titleDescription;

    AddressFileName = name;
    // A word where the address file holds a number ends the run with "Invalid numeric input"
    // (ConvertException): the file is there, it is broken, and the user must hear which.
    QStringList addressLog;
    bool read = false;
    {
        // The guard moves the address file's log lines into the input log even if ReadAddressFile
        // throws.
        const auto keepLog = qScopeGuard([&] { _log.input << addressLog; });
        read = !name.isEmpty() && ReadAddressFile(addressLog);
    }
    if (!read) {
        prompter().showMessage(QStringLiteral("ERROR: Failed to read ") + AddressFileFolder + name + QStringLiteral(".ADR")
                               + QStringLiteral("! Cannot check that protocol matches address file!"));
        addressFileMissing = true;
        // With no spread read, the electrode limit nElec becomes 9999.
        CurrentSpread.nElec = 9999;
    }

    // The log gets a line of about fourteen characters per receiver, some five characters of the
    // input each, and a line per input line.
    const qsizetype receiversAbout = std::min<qsizetype>(bytes.size() / 5, 8 * 1024 * 1024);
    // A 1 MiB file expects 209,715 receivers and 3,145,725 bytes of output log; the input log
    // takes a quarter as many lines.
    _log.output.reserve(receiversAbout, receiversAbout * 15);
    _log.input.reserve(receiversAbout / 4, std::min<qsizetype>(bytes.size(), 32 * 1024 * 1024));
    QByteArray head;
    // XML gets the declaration and Protocol with Name, Description, Arraycode and SpreadFile, with
    // Sequence left open for the receivers; text gets one quoted header row.
    if (_options.xmlFormat) {
        WriteXmlLine(head, XmlDeclarationLine);
        WriteXmlOpenTag(head, "Protocol");
        WriteXmlStringElement(head, "Name", _outputFileName.section(QLatin1Char('.'), 0, 0));
        WriteXmlStringElement(head, "Description", description);
        WriteXmlIntElement(head, "Arraycode", outputCode);
        WriteXmlStringElement(head, "SpreadFile", name + QStringLiteral(".xml"));
        WriteXmlOpenTag(head, "Sequence");
    } else {
        head = "\"x_plot\"\t\"z_plot\"\t\"Sensitivity\"\r\n";
    }
    _out.append(head);
    _log.output << QStringLiteral("AddressFile: ") + name;

    OrgDataLineReader in(bytes, f.position());
    const QString inputFileEnd = QStringLiteral(" in input file ") + _orgPath;
    const QString sevenChannelEnd = QStringLiteral(" in input file!");
    int counter = 0;
    while (!in.eof()) {
        ++counter;
        // Counts the header and title lines too, and every data line read, empty ones included.
        _lineNumber = counter + 2;
        // Reset for each line; a line left by continue before the loop's end is neither echoed nor
        // followed by a flush check.
        _echoLength = 0;
        int C1 = 0, C2 = 0;
        bool atEnd = false;
        // A line without its current pair (an empty or trailing line) holds no measurement.
        if (!in.readIntegerRun(C1, atEnd))
            continue;
        const NumberText c1Text(C1);
        echo(c1Text);
        if (!in.readIntegerRun(C2, atEnd)) {
            if (!atEnd)
                in.dropRestOfLine();
            continue;
        }
        const NumberText c2Text(C2);
        echo(c2Text);
        // C1 and C2, each followed by a blank: the start of every log line for this line's pairs.
        TxText txText;
        {
            char* at = c1Text.putInto(txText.text);
            *at++ = ' ';
            at = c2Text.putInto(at);
            *at++ = ' ';
            txText.length = static_cast<int>(at - txText.text);
        }
        const bool txValid = checkElectrodeRange(C1, C2);
        // An invalid current pair is logged, yet its potentials are still read and logged; in XML
        // none of them is written.
        if (!txValid) {
            ++_log.errors;
            _log.output << QStringLiteral("ERROR: Invalid current electrode on line ") + lineText()
                               + QStringLiteral(" in input file!");
        }
        if (_options.xmlFormat && txValid)
            openMeasureFor(C1, C2);

        if (measuring != 7) {
            for (int i = 1; i <= measuring; ++i) {
                int P1 = 0, P2 = 0;
                if (!in.readIntegerRun(P1, atEnd))
                    continue;
                const NumberText p1Text(P1);
                echo(p1Text);
                if (!in.readIntegerRun(P2, atEnd))
                    continue;
                const NumberText p2Text(P2);
                echo(p2Text);
                QString comment;
                // With line comments on, the rest of the line after the last channel becomes the
                // comment. If it holds "//", only the text from three characters past that
                // marker's start is kept, at most 255 characters.
                if (_options.readLineComments && i == measuring) {
                    if (!atEnd && !in.eoln()) {
                        comment = TrimBlanks(in.readLine()).toString();
                        atEnd = true;
                    }
                    if (const qsizetype at = comment.indexOf(QStringLiteral("//")); at >= 0)
                        comment = comment.mid(at + 3, 255);
                }
                // A channel with no positive electrode is unused: it is not checked, written or
                // logged.
                if (P1 <= 0 && P2 <= 0)
                    continue;
                bool written = false;
                if (!checkElectrodeRange(P1, P2)) {
                    ++_log.errors;
                    _log.output << QStringLiteral("ERROR: Invalid potential electrode on line ") + lineText()
                                       + QStringLiteral(" in input file!");
                } else if (_options.xmlFormat && txValid) {
                    // A combination that usedTwice reports is logged as a duplicate and left out.
                    if (usedTwice(C1, C2, P1, P2, false)) {
                        reportDuplicate(inputFileEnd);
                    } else {
                        writeReceiver(C1, C2, P1, P2, p1Text, p2Text, false, &comment);
                        written = true;
                    }
                }
                if (!_options.xmlFormat) {
                    writeTextLine(C1, C2, P1, P2);
                    written = true;
                }
                usedPair(txText, p1Text, p2Text, written);
            }
            if (!atEnd)
                in.dropRestOfLine();
        } else {
            // Seven channels hold eight electrode numbers, each adjacent two forming a pair, so 5
            // 6 7 gives the pairs 5 6 and 6 7, up to the seventh pair.
            std::array<int, 8> p{};
            std::array<NumberText, 8> pText;
            p[0] = in.readInteger();
            pText[0].set(p[0]);
            echo(pText[0]);
            QByteArrayView comment;
            for (int k = 1; k <= 7; ++k) {
                const size_t at = static_cast<size_t>(k);
                p[at] = in.readInteger();
                pText[at].set(p[at]);
                echo(pText[at]);
                // After the eighth number, the rest of the line, if any, becomes the raw note of
                // the seventh pair only.
                if (k == 7) {
                    if (!in.eoln())
                        comment = in.readLineBytes();
                    else
                        in.skipLine();
                }
                const int P1 = p[at - 1];
                const int P2 = p[at];
                // P1 must be positive; P2 may be 0 or below only under array code 4.
                if (!(P1 > 0 && (P2 > 0 || _code == 4)))
                    continue;
                bool written = false;
                if (_options.xmlFormat) {
                    if (checkElectrodeRange(P1, P2) && txValid) {
                        // For codes 1 to 11 and 15, a repeated combination is reported and left
                        // out, and every other pair gets a focus point; other codes write every
                        // pair, without a focus point.
                        const bool reported = (_code >= 1 && _code <= 11) || _code == 15;
                        const bool twice = usedTwice(C1, C2, P1, P2, true);
                        if (twice && reported) {
                            reportDuplicate(sevenChannelEnd);
                        } else {
                            writeReceiver(C1, C2, P1, P2, pText[at - 1], pText[at], !twice && reported, nullptr,
                                          k == 7 ? comment : QByteArrayView());
                            written = true;
                        }
                    }
                } else {
                    writeTextLine(C1, C2, P1, P2);
                    written = true;
                }
                usedPair(txText, pText[at - 1], pText[at], written);
            }
        }
        // The echo is digits, signs and tabs: ASCII as it stands.
        char* echoLine = _log.input.asciiLineRoom(_echoLength);
        std::memcpy(echoLine, _echo, static_cast<size_t>(_echoLength));
        _log.input.endAsciiLine(echoLine + _echoLength);
        // Flushing each time a chunk fills keeps _out near OutputChunkBytes whatever the file's
        // size.
        if (_out.size() >= OutputChunkBytes)
            flushOutput();
    }

    if (_options.xmlFormat) {
        // Closes or reports the last pair's Measure, then Sequence and Protocol; the file itself
        // is written only through flushes and commit.
        finishMeasure();
        QByteArray tail;
        WriteXmlEmptyLine(tail);
        WriteXmlCloseTag(tail, "Sequence");
        WriteXmlCloseTag(tail, "Protocol");
        _out.append(tail);
    }
    return true;
}


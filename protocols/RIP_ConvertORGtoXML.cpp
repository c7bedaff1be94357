#include "protocols/RIP_ConvertORGtoXML.h"

#include "common/AtomicFile.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/TD_Utils.h"
#include "common/UserPrompter.h"
#include "protocols/LegacyText.h"
#include "protocols/OrgDataLineReader.h"
#include "protocols/RIP_ConvertADRtoXML.h"
#include "protocols/RIP_PseudoPoint.h"
#include "protocols/RIP_ReadWriteXML.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <sys/stat.h>

int OutputArrayCode(int oldCode)
{
    static constexpr std::array<int, 16> codes = {0, 1, 0, 0, 2, 3, 6, 0, 0, 0, 7, 11, 0, 0, 0, 15};
    // Codes beyond the table (the older system also used 255) have no output code.
    if (oldCode < 0 || oldCode >= static_cast<int>(codes.size()))
        return 0;
    return codes[static_cast<size_t>(oldCode)];
}

QStringList OrgConversionNote()
{
    return {QStringLiteral("NOTE:"),
            QStringLiteral("This conversion routine can be used for single channel or four channel ORG"),
            QStringLiteral("protocol files. It assumes the same number of channels on each input line. "),
            QStringLiteral("If all channels are not used the remaining electrode numbers must be "),
            QStringLiteral("entered as zero."),
            QStringLiteral("In order to make use of the multi-channel capability measurements using the"),
            QStringLiteral("same transmitter electrode pair should follow immediately after each other."),
            QStringLiteral("Given that the measurements are written in the right order a single channel"),
            QStringLiteral("ORG file will thus convert into a multi-channel XML protocol file.")};
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

namespace {

const QString DefaultProtocolDescription = QStringLiteral("A description of the protocol can be written here");

bool keptTitleCharacter(char c)
{
    return c == '\t' || c == ' ' || c == '+' || c == ',' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == ':'
           || c == ';' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reads up to and including the line feed, keeping only the characters `keep` accepts.
QString readFilteredLine(TDTextFile& f, bool (*keep)(char))
{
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

// Depth and misfit depend only on the distances between the electrodes, so an array shifted along
// the line gives the very same numbers: they are computed once per shape.
struct ShapeKey {
    int c2, p1, p2; // offsets from C1; Missing for a remote electrode
    bool c1Missing;
    bool operator==(const ShapeKey&) const = default;
};

struct ShapeKeyHash {
    size_t operator()(const ShapeKey& k) const
    {
        size_t h = static_cast<size_t>(static_cast<unsigned>(k.c2));
        h = h * 1000003u + static_cast<unsigned>(k.p1);
        h = h * 1000003u + static_cast<unsigned>(k.p2);
        return h * 2u + static_cast<size_t>(k.c1Missing);
    }
};

struct FocusDepth {
    QByteArray zText; // the Z element's value
    double depth;
    double misfit;
};

// Numbers go straight into the buffers: a temporary text per number would cost more than the
// conversion itself on a large protocol.
char* putInt(char* at, int value)
{
    return std::to_chars(at, at + 12, value).ptr;
}

void appendInt(QByteArray& out, int value)
{
    char buffer[12];
    out.append(buffer, putInt(buffer, value) - buffer);
}

// An electrode number's decimal text, made once per line and copied into the protocol, the log
// and the echo of the input.
struct NumberText {
    char text[12];
    int length = 0;
    explicit NumberText(int value = 0)
        : length(static_cast<int>(putInt(text, value) - text))
    {
    }
    char* putInto(char* at) const
    {
        std::memcpy(at, text, static_cast<size_t>(length));
        return at + length;
    }
};

template <size_t N>
char* putText(char* at, const char (&text)[N])
{
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

char* putBytes(char* at, const QByteArray& bytes)
{
    std::memcpy(at, bytes.constData(), static_cast<size_t>(bytes.size()));
    return at + bytes.size();
}

// The general float text, taking a short way for the quarter steps pseudo positions fall on; the
// text is the same. At most 25 characters (15 digits, sign, point and exponent).
char* putPositionText(char* at, double x)
{
    const double q = x * 4.0;
    if (!(std::fabs(x) < 1e9) || q != std::floor(q))
        return putBytes(at, floatToStr(x).toLatin1());
    const long long quarters = static_cast<long long>(q);
    const long long whole = quarters / 4;
    const int frac = static_cast<int>(std::llabs(quarters % 4));
    if (quarters < 0 && whole == 0)
        *at++ = '-';
    at = std::to_chars(at, at + 20, whole).ptr;
    switch (frac) {
    case 1: return putText(at, ".25");
    case 2: return putText(at, ".5");
    case 3: return putText(at, ".75");
    default: return at;
    }
}

class OrgConverter {
public:
    OrgConverter(const QString& orgPath, const QString& outputFileName, const TOrgConversionOptions& options,
                 TOrgConversionLog& log)
        : _orgPath(orgPath), _outputFileName(outputFileName), _options(options), _log(log)
    {
    }

    // Runs the conversion of the file's bytes into `_out`; False when the run stops before the
    // output is made.
    bool run(const QByteArray& bytes);
    const QByteArray& output() const { return _out; }
    bool invalidElectrodes = false;
    bool addressFileMissing = false;
    int duplicateUses = 0;
    int measuresLeftOut = 0;

private:
    bool checkElectrodeRange(int a, int b);
    bool usedTwice(int C1, int C2, int P1, int P2, bool sevenChannels) const;
    void reportDuplicate(const QString& end);
    void writeReceiver(int C1, int C2, int P1, int P2, const NumberText& p1, const NumberText& p2, bool focus,
                       const QString& note);
    void writeTextLine(int C1, int C2, int P1, int P2);
    void openMeasureFor(int C1, int C2);
    void finishMeasure();
    void usedPair(const NumberText& c1, const NumberText& c2, const NumberText& p1, const NumberText& p2, bool written);
    void echo(const NumberText& number);
    QString lineText() const { return IntToText(_lineNumber); }
    const FocusDepth& focusDepth(int C1, int C2, int P1, int P2);

    QString _orgPath;
    QString _outputFileName;
    TOrgConversionOptions _options;
    TOrgConversionLog& _log;
    QByteArray _out;
    std::string _echo; // the numbers of the current line, separated by tabs
    int _code = 0;
    int _lineNumber = 0;
    // The transmitter of the current measurement. Its Measure is written with its first receiver,
    // so that a transmitter whose receivers were all left out leaves no empty Measure behind.
    bool _txKnown = false;
    int _txC1 = 0;
    int _txC2 = 0;
    int _txLine = 0;
    bool _measurePending = false;
    bool _measureOpen = false;
    std::unordered_map<ShapeKey, FocusDepth, ShapeKeyHash> _depths;
};

const FocusDepth& OrgConverter::focusDepth(int C1, int C2, int P1, int P2)
{
    constexpr int Missing = 1 << 30;
    const int ref = C1 >= 1 ? C1 : 0;
    auto offset = [&](int n) { return n >= 1 ? n - ref : Missing; };
    const ShapeKey key{offset(C2), offset(P1), offset(P2), C1 < 1};
    auto found = _depths.find(key);
    if (found == _depths.end()) {
        double x = 0.0, depth = 0.0, misfit = 0.0;
        ComputePseudoPoint(C1, C2, P1, P2, x, depth, misfit);
        found = _depths.emplace(key, FocusDepth{floatToStr(depth).toLatin1(), depth, misfit}).first;
    }
    return found->second;
}

bool OrgConverter::checkElectrodeRange(int a, int b)
{
    bool ok = true;
    for (const int n : {a, b})
        if (n < 0 || n > CurrentSpread.nElec) {
            _log.input << QStringLiteral("ERROR: Electrode no out of range (") + IntToText(n) + QStringLiteral(")!");
            invalidElectrodes = true;
            ok = false;
        }
    return ok;
}

bool OrgConverter::usedTwice(int C1, int C2, int P1, int P2, bool sevenChannels) const
{
    const std::array<int, 4> e = {C1, C2, P1, P2};
    auto anyTwoEqual = [&](bool remotesMayRepeat) {
        for (size_t i = 0; i < 4; ++i)
            for (size_t j = i + 1; j < 4; ++j)
                if (e[i] == e[j] && !(remotesMayRepeat && e[i] == 0))
                    return true;
        return false;
    };
    if (sevenChannels)
        // A pole-pole line has both remote electrodes at 0; they are two electrodes, not one used twice.
        return anyTwoEqual(_code == 4);
    if (_code == 0)
        return false;
    if (_code == 4)
        return (C1 == P1 && C1 != 0) || (C2 == P2 && C2 != 0);
    if (_code >= 1 && _code <= 15)
        return anyTwoEqual(false);
    return false;
}

void OrgConverter::reportDuplicate(const QString& end)
{
    ++_log.errors;
    ++duplicateUses;
    _log.output << QStringLiteral("ERROR: En electrode is used for more than one function on line ") + lineText() + end;
}

void OrgConverter::openMeasureFor(int C1, int C2)
{
    if (_txKnown && C1 == _txC1 && C2 == _txC2)
        return;
    finishMeasure();
    _txKnown = true;
    _txC1 = C1;
    _txC2 = C2;
    _txLine = _lineNumber;
    _measurePending = true;
}

void OrgConverter::finishMeasure()
{
    if (_measureOpen) {
        WriteXmlCloseTag(_out, "Measure");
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
                                 const QString& note)
{
    if (_measurePending) {
        _out += "\r\n<Measure>\r\n";
        if (_code != 14 && _code != 255) {
            _out += "<Tx> ";
            appendInt(_out, _txC1);
            _out += ' ';
            appendInt(_out, _txC2);
            _out += " </Tx>\r\n";
        }
        _measurePending = false;
        _measureOpen = true;
    }
    // The receiver is put together on the stack and appended in one step.
    char text[256];
    char* at = putText(text, "<Rx>\r\n");
    at = p1.putInto(at);
    *at++ = ' ';
    at = p2.putInto(at);
    at = putText(at, "\r\n");
    if (focus) {
        double x = 0.0;
        const int numbers[4] = {C1, C2, P1, P2};
        double X[4];
        for (int i = 0; i < 4; ++i)
            X[i] = numbers[i] >= 1 ? numbers[i] : 1e38;
        PseudoPointPosition(X[0], 0.0, X[1], 0.0, X[2], 0.0, X[3], 0.0, x);
        const FocusDepth& d = focusDepth(C1, C2, P1, P2);
        at = putText(at, "<Focus>\r\n<X> ");
        at = putPositionText(at, x);
        at = putText(at, " </X>\r\n<Z> ");
        at = putBytes(at, d.zText);
        at = putText(at, " </Z>\r\n</Focus>\r\n");
    }
    if (!note.isEmpty()) {
        _out.append(text, at - text);
        WriteXmlStringElement(_out, "Note", note);
        at = text;
    }
    at = putText(at, "</Rx>\r\n");
    _out.append(text, at - text);
}

void OrgConverter::writeTextLine(int C1, int C2, int P1, int P2)
{
    double x = 0.0, depth = 0.0, misfit = 0.0;
    ComputePseudoPoint(C1, C2, P1, P2, x, depth, misfit);
    _out += (floatToStr(x) + QLatin1Char('\t') + floatToStr(depth) + QLatin1Char('\t') + floatToStr(misfit)).toLatin1();
    _out += "\r\n";
}

void OrgConverter::usedPair(const NumberText& c1, const NumberText& c2, const NumberText& p1, const NumberText& p2,
                            bool written)
{
    char line[4 * 12];
    char* at = c1.putInto(line);
    *at++ = ' ';
    at = c2.putInto(at);
    *at++ = ' ';
    at = p1.putInto(at);
    *at++ = ' ';
    at = p2.putInto(at);
    _log.output.appendLatin1(line, at - line);
    // The count says how many receivers the file holds, so left-out ones are not counted.
    if (written)
        ++_log.measurements;
}

void OrgConverter::echo(const NumberText& number)
{
    if (!_echo.empty())
        _echo += '\t';
    _echo.append(number.text, static_cast<size_t>(number.length));
}

bool OrgConverter::run(const QByteArray& bytes)
{
    TDTextFile f(bytes);
    // Header: array code and channel counts, or, without them, the counts from the first data line.
    std::array<int, 3> header{0, 0, 0};
    QString headerLine;
    int relay = 0;
    int measuring = 0;
    if (ReadIntegersFromText(f, 3, header, headerLine)) {
        _code = header[0];
        relay = header[1];
        measuring = header[2];
        _log.input << headerLine;
    } else {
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
    if (measuring != 1 && measuring != 2 && measuring != 3 && measuring != 4 && measuring != 7) {
        prompter().showMessage(QStringLiteral("ERROR: No of channels in input protocol file not supported!"));
        return false;
    }

    // Title: the address file's name and the protocol's description.
    const QString title = TrimBlanks(readFilteredLine(f, keptTitleCharacter)).toString();
    _log.input << title;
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
        const auto keepLog = qScopeGuard([&] { _log.input << addressLog; });
        read = !name.isEmpty() && ReadAddressFile(addressLog);
    }
    if (!read) {
        prompter().showMessage(QStringLiteral("ERROR: Failed to read ") + AddressFileFolder + name + QStringLiteral(".ADR")
                               + QStringLiteral("! Cannot check that protocol matches address file!"));
        addressFileMissing = true;
        CurrentSpread.nElec = 9999;
    }

    // A seven-channel line grows about fifteen-fold (receivers with focus points); the log gets a
    // line of about fourteen characters per receiver, some five characters of the input each.
    _out.reserve(std::min<qsizetype>(bytes.size() * (measuring == 7 ? 20 : 4), 256LL * 1024 * 1024));
    const qsizetype receiversAbout = std::min<qsizetype>(bytes.size() / 5, 8 * 1024 * 1024);
    _log.output.reserve(receiversAbout, receiversAbout * 15);
    _log.input.reserve(receiversAbout / 4, std::min<qsizetype>(bytes.size(), 32 * 1024 * 1024));
    if (_options.xmlFormat) {
        WriteXmlLine(_out, XmlDeclarationLine);
        WriteXmlOpenTag(_out, "Protocol");
        WriteXmlStringElement(_out, "Name", _outputFileName.section(QLatin1Char('.'), 0, 0));
        WriteXmlStringElement(_out, "Description", description);
        WriteXmlIntElement(_out, "Arraycode", outputCode);
        WriteXmlStringElement(_out, "SpreadFile", name + QStringLiteral(".xml"));
        WriteXmlOpenTag(_out, "Sequence");
    } else {
        _out += "\"x_plot\"\t\"z_plot\"\t\"Sensitivity\"\r\n";
    }
    _log.output << QStringLiteral("AddressFile: ") + name;

    OrgDataLineReader in(bytes, f.position());
    const QString inputFileEnd = QStringLiteral(" in input file ") + _orgPath;
    const QString sevenChannelEnd = QStringLiteral(" in input file!");
    int counter = 0;
    while (!in.eof()) {
        ++counter;
        _lineNumber = counter + 2;
        _echo.clear();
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
        const bool txValid = checkElectrodeRange(C1, C2);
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
                if (_options.readLineComments && i == measuring) {
                    if (!atEnd && !in.eoln()) {
                        comment = TrimBlanks(in.readLine()).toString();
                        atEnd = true;
                    }
                    if (const qsizetype at = comment.indexOf(QStringLiteral("//")); at >= 0)
                        comment = comment.mid(at + 3, 255);
                }
                if (P1 <= 0 && P2 <= 0)
                    continue;
                bool written = false;
                if (!checkElectrodeRange(P1, P2)) {
                    ++_log.errors;
                    _log.output << QStringLiteral("ERROR: Invalid potential electrode on line ") + lineText()
                                       + QStringLiteral(" in input file!");
                } else if (_options.xmlFormat && txValid) {
                    if (usedTwice(C1, C2, P1, P2, false)) {
                        reportDuplicate(inputFileEnd);
                    } else {
                        writeReceiver(C1, C2, P1, P2, p1Text, p2Text, false, comment);
                        written = true;
                    }
                }
                if (!_options.xmlFormat) {
                    writeTextLine(C1, C2, P1, P2);
                    written = true;
                }
                usedPair(c1Text, c2Text, p1Text, p2Text, written);
            }
            if (!atEnd)
                in.dropRestOfLine();
        } else {
            std::array<int, 8> p{};
            std::array<NumberText, 8> pText;
            p[0] = in.readInteger();
            pText[0] = NumberText(p[0]);
            echo(pText[0]);
            QString comment;
            for (int k = 1; k <= 7; ++k) {
                const size_t at = static_cast<size_t>(k);
                p[at] = in.readInteger();
                pText[at] = NumberText(p[at]);
                echo(pText[at]);
                if (k == 7) {
                    if (!in.eoln())
                        comment = in.readLine();
                    else
                        in.skipLine();
                }
                const int P1 = p[at - 1];
                const int P2 = p[at];
                if (!(P1 > 0 && (P2 > 0 || _code == 4)))
                    continue;
                bool written = false;
                if (_options.xmlFormat) {
                    if (checkElectrodeRange(P1, P2) && txValid) {
                        const bool reported = (_code >= 1 && _code <= 11) || _code == 15;
                        const bool twice = usedTwice(C1, C2, P1, P2, true);
                        if (twice && reported) {
                            reportDuplicate(sevenChannelEnd);
                        } else {
                            writeReceiver(C1, C2, P1, P2, pText[at - 1], pText[at], !twice && reported,
                                          k == 7 ? comment : QString());
                            written = true;
                        }
                    }
                } else {
                    writeTextLine(C1, C2, P1, P2);
                    written = true;
                }
                usedPair(c1Text, c2Text, pText[at - 1], pText[at], written);
            }
        }
        _log.input.appendLatin1(_echo.data(), static_cast<qsizetype>(_echo.size()));
    }

    if (_options.xmlFormat) {
        finishMeasure();
        WriteXmlEmptyLine(_out);
        WriteXmlCloseTag(_out, "Sequence");
        WriteXmlCloseTag(_out, "Protocol");
    }
    return true;
}

} // namespace

bool ConvertOrgFileToProtocol(const QString& orgPath, const QString& outputPath, const TOrgConversionOptions& options,
                              TOrgConversionLog& log)
{
    if (SameFile(orgPath, outputPath)) {
        prompter().showMessage(QStringLiteral("ERROR: Output protocol name cannot be same as input protocol name!"));
        return false;
    }
    log = TOrgConversionLog{};
    log.input << orgPath;
    log.output << outputPath;
    AddressFileFolder = AddTrailingPathDelimiter(QFileInfo(orgPath).absolutePath());
    OrgConverter converter(orgPath, QFileInfo(outputPath).fileName(), options, log);
    try {
        if (!converter.run(readLegacyTextFile(orgPath)))
            return false;
        writeFileAtomically(outputPath, converter.output());
    } catch (const KXException& e) {
        // Nothing was written: the file is made only from a complete run.
        prompter().showMessage(e.message(), MessageKind::Error);
        return false;
    }
    log.output << QStringLiteral("No of measurements in created protocol file = ") + IntToText(log.measurements)
               << QStringLiteral("No of errors detected in protocol file = ") + IntToText(log.errors);
    if (converter.invalidElectrodes)
        prompter().showMessage(QStringLiteral("ERROR: One or more invalid electrode number(s) were detected!\n"
                                              "Invalid electrode numbers were excluded from the XML-format protocol."));
    // Duplicate use is told even when invalid numbers were found too: each box names what was left out.
    if (converter.duplicateUses > 0)
        prompter().showMessage(QStringLiteral("ERROR: One or more cases of duplicate use electrodes were detected!\n"
                                              "Invalid electrode combinations were excluded from the XML-format protocol."));
    if (converter.measuresLeftOut > 0)
        prompter().showMessage(QStringLiteral("WARNING: %1 transmitter pair(s) had no valid receiver!\n"
                                              "Transmitter pairs without receivers were excluded from the XML-format protocol.")
                                   .arg(converter.measuresLeftOut));
    if (converter.addressFileMissing)
        prompter().showMessage(QStringLiteral("WARNING: Associated address file not found, cannot check that electrode "
                                              "numbers are within range. Check for errors!"));
    return true;
}

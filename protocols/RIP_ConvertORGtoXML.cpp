#include "protocols/RIP_ConvertORGtoXML.h"

#include "common/AtomicFile.h"
#include "common/FloatText.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/TD_Utils.h"
#include "common/UserPrompter.h"
#include "protocols/LegacyText.h"
#include "protocols/RIP_ConvertADRtoXML.h"
#include "protocols/RIP_PseudoPoint.h"
#include "protocols/RIP_ReadWriteXML.h"

#include <QFileInfo>

#include <array>
#include <cmath>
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

void dropRestOfLine(TDTextFile& f)
{
    while (!f.eof() && f.readChar() != '\n') {
    }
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

// The general float text, taking a short way for the quarter steps pseudo positions fall on; the
// text is the same.
QByteArray positionText(double x)
{
    const double q = x * 4.0;
    if (!(std::fabs(x) < 1e9) || q != std::floor(q))
        return floatToStr(x).toLatin1();
    const long long quarters = static_cast<long long>(q);
    const long long whole = quarters / 4;
    const int frac = static_cast<int>(std::llabs(quarters % 4));
    static const char* const fractions[] = {"", ".25", ".5", ".75"};
    QByteArray text = quarters < 0 && whole == 0 ? QByteArray("-0") : QByteArray::number(whole);
    return text + fractions[frac];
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

private:
    bool checkElectrodeRange(int a, int b);
    bool usedTwice(int C1, int C2, int P1, int P2, bool sevenChannels) const;
    void writeReceiver(int C1, int C2, int P1, int P2, bool focus, const QString& note);
    void writeTextLine(int C1, int C2, int P1, int P2);
    void openMeasureFor(int C1, int C2);
    void usedPair(int C1, int C2, int P1, int P2, bool written);

    QString _orgPath;
    QString _outputFileName;
    TOrgConversionOptions _options;
    TOrgConversionLog& _log;
    QByteArray _out;
    int _code = 0;
    int _lineNumber = 0;
    bool _measureOpen = false;
    QString _currentTx;
    std::unordered_map<ShapeKey, FocusDepth, ShapeKeyHash> _depths;
    const FocusDepth& focusDepth(int C1, int C2, int P1, int P2);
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

void OrgConverter::openMeasureFor(int C1, int C2)
{
    const QString tx = IntToText(C1) + QLatin1Char(' ') + IntToText(C2);
    if (tx == _currentTx)
        return;
    if (_measureOpen)
        WriteXmlCloseTag(_out, "Measure");
    WriteXmlEmptyLine(_out);
    WriteXmlOpenTag(_out, "Measure");
    if (_code != 14 && _code != 255)
        WriteXmlStringElement(_out, "Tx", tx);
    _measureOpen = true;
    _currentTx = tx;
}

void OrgConverter::writeReceiver(int C1, int C2, int P1, int P2, bool focus, const QString& note)
{
    _out += "<Rx>\r\n";
    _out += QByteArray::number(P1);
    _out += ' ';
    _out += QByteArray::number(P2);
    _out += "\r\n";
    if (focus) {
        double x = 0.0;
        const int numbers[4] = {C1, C2, P1, P2};
        double X[4];
        for (int i = 0; i < 4; ++i)
            X[i] = numbers[i] >= 1 ? numbers[i] : 1e38;
        PseudoPointPosition(X[0], 0.0, X[1], 0.0, X[2], 0.0, X[3], 0.0, x);
        const FocusDepth& d = focusDepth(C1, C2, P1, P2);
        _out += "<Focus>\r\n<X> ";
        _out += positionText(x);
        _out += " </X>\r\n<Z> ";
        _out += d.zText;
        _out += " </Z>\r\n</Focus>\r\n";
    }
    if (!note.isEmpty())
        WriteXmlStringElement(_out, "Note", note);
    WriteXmlCloseTag(_out, "Rx");
}

void OrgConverter::writeTextLine(int C1, int C2, int P1, int P2)
{
    double x = 0.0, depth = 0.0, misfit = 0.0;
    ComputePseudoPoint(C1, C2, P1, P2, x, depth, misfit);
    _out += (floatToStr(x) + QLatin1Char('\t') + floatToStr(depth) + QLatin1Char('\t') + floatToStr(misfit)).toLatin1();
    _out += "\r\n";
}

void OrgConverter::usedPair(int C1, int C2, int P1, int P2, bool written)
{
    const QLatin1Char blank(' ');
    _log.output << QString::number(C1) + blank + QString::number(C2) + blank + QString::number(P1) + blank
                       + QString::number(P2);
    // The count says how many receivers the file holds, so left-out ones are not counted.
    if (written)
        ++_log.measurements;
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
    bool read = false;
    try {
        read = !name.isEmpty() && ReadAddressFile(_log.input);
    } catch (const ConvertException& e) {
        _log.input << e.message();
    }
    if (!read) {
        prompter().showMessage(QStringLiteral("ERROR: Failed to read ") + AddressFileFolder + name + QStringLiteral(".ADR")
                               + QStringLiteral("! Cannot check that protocol matches address file!"));
        addressFileMissing = true;
        CurrentSpread.nElec = 9999;
    }

    // A seven-channel line grows about fifteen-fold (receivers with focus points).
    _out.reserve(std::min<qsizetype>(bytes.size() * (measuring == 7 ? 20 : 4), 256LL * 1024 * 1024));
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

    int counter = 0;
    while (!f.eof()) {
        ++counter;
        _lineNumber = counter + 2;
        const QString n = IntToText(_lineNumber);
        QStringList echo;
        int C1 = 0, C2 = 0;
        bool atEnd = false;
        // A line without its current pair (an empty or trailing line) holds no measurement.
        if (!ReadIntegerFromText(f, C1, atEnd))
            continue;
        echo << IntToText(C1);
        if (!ReadIntegerFromText(f, C2, atEnd)) {
            if (!atEnd)
                dropRestOfLine(f);
            continue;
        }
        echo << IntToText(C2);
        const bool txValid = checkElectrodeRange(C1, C2);
        if (!txValid) {
            ++_log.errors;
            _log.output << QStringLiteral("ERROR: Invalid current electrode on line ") + n + QStringLiteral(" in input file!");
        }
        if (_options.xmlFormat && txValid)
            openMeasureFor(C1, C2);

        if (measuring != 7) {
            for (int i = 1; i <= measuring; ++i) {
                int P1 = 0, P2 = 0;
                if (!ReadIntegerFromText(f, P1, atEnd))
                    continue;
                echo << IntToText(P1);
                if (!ReadIntegerFromText(f, P2, atEnd))
                    continue;
                echo << IntToText(P2);
                QString comment;
                if (_options.readLineComments && i == measuring) {
                    if (!atEnd && !f.eoln()) {
                        comment = TrimBlanks(f.readLine()).toString();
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
                    _log.output << QStringLiteral("ERROR: Invalid potential electrode on line ") + n
                                       + QStringLiteral(" in input file!");
                } else if (_options.xmlFormat && txValid) {
                    if (usedTwice(C1, C2, P1, P2, false)) {
                        ++_log.errors;
                        _log.output << QStringLiteral("ERROR: En electrode is used for more than one function on line ") + n
                                           + QStringLiteral(" in input file ") + _orgPath;
                    } else {
                        writeReceiver(C1, C2, P1, P2, false, comment);
                        written = true;
                    }
                }
                if (!_options.xmlFormat) {
                    writeTextLine(C1, C2, P1, P2);
                    written = true;
                }
                usedPair(C1, C2, P1, P2, written);
            }
            if (!atEnd)
                dropRestOfLine(f);
        } else {
            std::array<int, 8> p{};
            p[0] = f.readInteger();
            echo << IntToText(p[0]);
            QString comment;
            for (int k = 1; k <= 7; ++k) {
                p[static_cast<size_t>(k)] = f.readInteger();
                echo << IntToText(p[static_cast<size_t>(k)]);
                if (k == 7) {
                    if (!f.eoln())
                        comment = f.readLine();
                    else
                        f.skipLine();
                }
                const int P1 = p[static_cast<size_t>(k - 1)];
                const int P2 = p[static_cast<size_t>(k)];
                if (!(P1 > 0 && (P2 > 0 || _code == 4)))
                    continue;
                bool written = false;
                if (_options.xmlFormat) {
                    if (checkElectrodeRange(P1, P2) && txValid) {
                        const bool reported = (_code >= 1 && _code <= 11) || _code == 15;
                        const bool twice = usedTwice(C1, C2, P1, P2, true);
                        if (twice && reported) {
                            ++_log.errors;
                            _log.output << QStringLiteral("ERROR: En electrode is used for more than one function on line ")
                                               + n + QStringLiteral(" in input file!");
                        } else {
                            writeReceiver(C1, C2, P1, P2, !twice && reported, k == 7 ? comment : QString());
                            written = true;
                        }
                    }
                } else {
                    writeTextLine(C1, C2, P1, P2);
                    written = true;
                }
                usedPair(C1, C2, P1, P2, written);
            }
        }
        _log.input << echo.join(QLatin1Char('\t'));
    }

    if (_options.xmlFormat) {
        if (_measureOpen)
            WriteXmlCloseTag(_out, "Measure");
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
    if (log.errors > 0 && !converter.invalidElectrodes)
        prompter().showMessage(QStringLiteral("ERROR: One or more cases of duplicate use electrodes were detected!\n"
                                              "Invalid electrode combinations were excluded from the XML-format protocol."));
    if (converter.addressFileMissing)
        prompter().showMessage(QStringLiteral("WARNING: Associated address file not found, cannot check that electrode "
                                              "numbers are within range. Check for errors!"));
    return true;
}

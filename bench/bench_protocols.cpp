// Spreads and protocols: a 20,000-line seven-channel ORG file converted against a 1024-electrode
// ADR file, against a floor of reading the same input and writing the same XML bytes; the log put
// into the window's memo; and the manager's PC tree over 500 spread and protocol files, some of
// 10 MB; and the instrument's summary of protocols whose one measure holds 40,000 and 300,000
// transmitter elements, against a floor of reading the same XML once. Prints "name: value" lines
// (milliseconds, best of several runs).
#include "common/AtomicFile.h"
#include "common/UserPrompter.h"
#include "instrument/KXXML.h"
#include "protocols/RIP_ConvertORGtoXML.h"
#include "protocols/RIP_ProtocolHandling.h"
#include "protocols/ui/ConverterLogView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

constexpr int OrgLines = 20000;
constexpr int Electrodes = 1024;
constexpr int Runs = 5;

double bestMs(const std::function<void()>& run, int runs = Runs)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

QByteArray adrFile()
{
    QByteArray a = "16 64 {Benchmark line}\r\n1 16\r\n1024\r\n";
    for (int i = 1; i <= Electrodes; ++i)
        a += QByteArray::number(i) + ' ' + QByteArray::number(i) + ' ' + QByteArray::number((i - 1) / 64 + 1) + '-'
             + QByteArray::number((i - 1) % 64 + 1) + "\r\n";
    return a;
}

// Gradient-like lines: five lines per transmitter pair, eight potential electrodes between.
QByteArray orgFile()
{
    QByteArray o = "15 8 7\r\nbench.adr Benchmark gradient\r\n";
    for (int i = 0; i < OrgLines; ++i) {
        const int base = 1 + (i / 5) % 1000;
        o += QByteArray::number(base) + ' ' + QByteArray::number(base + 21);
        for (int j = 0; j < 8; ++j)
            o += ' ' + QByteArray::number(base + 1 + i % 5 + 2 * j);
        o += i % 3 == 0 ? " line note\r\n" : "\r\n";
    }
    return o;
}

QByteArray spreadXml(int n, int padding)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Spread>\r\n<Name> s" + QByteArray::number(n)
                   + " </Name>\r\n<Description> Spread " + QByteArray::number(n) + " </Description>\r\n";
    x += "<Cable>\r\n<Name> 1 </Name>\r\n";
    const QByteArray electrode = "<Electrode>\r\n<Id> 1 </Id>\r\n<X> 0 </X>\r\n<SwitchAddress> 1 </SwitchAddress>\r\n</Electrode>\r\n";
    while (x.size() < padding)
        x += electrode;
    return x + "</Cable>\r\n</Spread>\r\n";
}

QByteArray protocolXml(int n, int spread, int padding)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Protocol>\r\n<Name> p" + QByteArray::number(n)
                   + " </Name>\r\n<Description> Protocol </Description>\r\n<Arraycode> 15 </Arraycode>\r\n<SpreadFile> s"
                   + QByteArray::number(spread) + ".xml </SpreadFile>\r\n<Sequence>\r\n";
    const QByteArray measure = "<Measure>\r\n<Tx> 1 20 </Tx>\r\n<Rx>\r\n2 3\r\n<Focus>\r\n<X> 2.5 </X>\r\n<Z> 0.53 </Z>\r\n"
                               "</Focus>\r\n</Rx>\r\n</Measure>\r\n";
    while (x.size() < padding)
        x += measure;
    return x + "</Sequence>\r\n</Protocol>\r\n";
}

// One measure holding `children` transmitter elements (`tx` each) between the protocol's head
// and tail: the shape a hostile or broken file takes to make the analysis slow.
QString oneMeasureProtocol(int children, const QByteArray& tx)
{
    QByteArray x = "<Protocol><Name>wide</Name><SpreadFile>s.xml</SpreadFile><Sequence><Measure>";
    x.reserve(x.size() + qsizetype(children) * tx.size() + 64);
    for (int i = 0; i < children; ++i)
        x += tx;
    return QString::fromUtf8(x + "<Rx>2 3</Rx></Measure></Sequence></Protocol>");
}

// The fully analysed summary of the protocol against reading its XML once with no work per element.
void summaryOfOneWideMeasure(const char* label, int children, const QByteArray& tx)
{
    const QString text = oneMeasureProtocol(children, tx);
    KXXMLClass reader;
    reader.setFullProtocol(true);
    reader.setXmlString(text);
    const double summary = bestMs([&] { reader.parse(); }, 3);
    const double floor = bestMs(
        [&] {
            QXmlStreamReader xml(text);
            qint64 elements = 0;
            while (!xml.atEnd())
                elements += xml.readNext() == QXmlStreamReader::StartElement ? 1 : 0;
            if (elements == 0)
                std::fprintf(stderr, "no elements\n");
        },
        3);
    std::printf("protocol_summary_%s_tx_counted: %d\n", label, reader.parsed().numberOfTX);
    std::printf("protocol_summary_%s_xml_mb: %.2f\n", label, double(text.size()) / (1024.0 * 1024.0));
    std::printf("protocol_summary_%s_ms: %.2f\n", label, summary);
    std::printf("protocol_summary_%s_floor_read_xml_ms: %.2f\n", label, floor);
    std::printf("protocol_summary_%s_over_floor: %.2f\n", label, summary / floor);
}

// The ORG conversion against its floor: reading the same input and writing the same XML bytes the
// same atomic way. The two alternate, so that a busy disk or processor weighs on both alike; the
// best of each counts. Each writes a new file: a file replaced is freed in the rename, which takes
// as long as the write again and came only to rounds after the first.
void benchOrgConversion(const QString& folder)
{
    write(folder + "/bench.adr", adrFile());
    write(folder + "/run.org", orgFile());
    const QString out = folder + "/out/run.xml";
    constexpr int Rounds = 15;

    TOrgConversionLog log;
    QByteArray xml;
    double convert = 1e300;
    double floor = 1e300;
    for (int round = 0; round < Rounds; ++round) {
        QFile::remove(out);
        convert = std::min(convert, bestMs([&] { ConvertOrgFileToProtocol(folder + "/run.org", out, {}, log); }, 1));
        if (xml.isEmpty()) {
            QFile f(out);
            xml = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
        QFile::remove(folder + "/out/floor.xml");
        floor = std::min(floor, bestMs(
                                    [&] {
                                        QFile in(folder + "/run.org");
                                        if (in.open(QIODevice::ReadOnly)) {
                                            const QByteArray bytes = in.readAll();
                                            writeFileAtomically(folder + "/out/floor.xml", xml);
                                            if (bytes.isEmpty())
                                                std::fprintf(stderr, "empty input\n");
                                        }
                                    },
                                    1));
    }
    std::printf("org_7ch_20000_lines_receivers: %d\n", log.measurements);
    std::printf("org_7ch_xml_bytes: %lld\n", static_cast<long long>(xml.size()));
    std::printf("org_7ch_convert_ms: %.2f\n", convert);
    std::printf("org_7ch_floor_read_and_write_ms: %.2f\n", floor);
    std::printf("org_7ch_convert_over_floor: %.2f\n", convert / floor);

    // The window's memo takes the whole log in one block.
    const double memo = bestMs(
        [&] {
            QPlainTextEdit edit;
            appendConverterLog(&edit, log.output.text());
        },
        3);
    std::printf("org_7ch_log_lines: %lld\n", static_cast<long long>(log.output.size()));
    std::printf("org_7ch_log_into_memo_ms: %.2f\n", memo);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path();
    benchOrgConversion(folder);

    // The manager's PC tree: 100 spreads and 400 protocols, one file in ten of 10 MB.
    const QString pc = folder + "/pc";
    QDir().mkpath(pc + "/sub");
    qint64 total = 0;
    for (int i = 0; i < 500; ++i) {
        const int size = i % 10 == 0 ? 10 * 1024 * 1024 : 4096;
        const QByteArray bytes = i < 100 ? spreadXml(i, size) : protocolXml(i, i % 100, size);
        total += bytes.size();
        write((i % 2 ? pc + "/sub/" : pc + "/") + (i < 100 ? "s" : "p") + QString::number(i) + ".xml", bytes);
    }
    TProtocolHandlingModel model;
    const double tree = bestMs([&] { model.buildComputerTree(pc); }, 3);
    std::printf("manager_pc_tree_files: 500\n");
    std::printf("manager_pc_tree_folder_mb: %.1f\n", static_cast<double>(total) / (1024.0 * 1024.0));
    std::printf("manager_pc_tree_ms: %.2f\n", tree);

    summaryOfOneWideMeasure("40000_empty", 40000, "<Tx/>");
    summaryOfOneWideMeasure("300000_empty", 300000, "<Tx/>");
    summaryOfOneWideMeasure("300000_pairs", 300000, "<Tx> 1 20 </Tx>");
    return 0;
}

// Raw-data files on the simulated instrument and their names in the flat raw-data folder on the PC:
// bytes that are no UTF-8 and control characters escaped, names that differ only in case, the same
// name in two folders, names already on the PC from an earlier download, and a folder whose names
// change between downloads.
#include "instrument/KX_DataTransfer.h"
#include "instrument/RawFileLocalNames.h"
#include "instrument/link/SftpWire.h"
#include "instrument/link/LibsshSftp.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument/SimulatorClientSupport.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <unistd.h>

namespace {

const QByteArray Projects = "/media/hda1/projects/";

class SimulatorRawNames : public SimulatorLinkTest {
protected:
    // A client of `sim` with its link made, for a run of downloads; null when it could not log in.
    std::unique_ptr<KXClass> loggedIn(InstrumentSim& sim)
    {
        auto kx = simulatorClient(sim, &_sftp, temp.file(QStringLiteral("known_hosts")), false);
        return kx->KXComm_initComm() == 1 ? std::move(kx) : nullptr;
    }

private:
    LibsshSftp _sftp;
};

// Name -> content, of the instrument (below RawData/, as bytes) or of the raw-data folder on the PC.
using Files = std::map<QByteArray, QByteArray>;

// The files as lines "name: content", for a readable comparison.
std::string shown(const Files& files)
{
    std::string text;
    for (const auto& [name, content] : files)
        text += name.toStdString() + ": " + content.toStdString() + "\n";
    return text;
}

Files filesIn(const QString& folder)
{
    Files files;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        files[name.toUtf8()] = readFileBytes(folder + QLatin1Char('/') + name);
    return files;
}

TEST_F(SimulatorRawNames, EveryFileArrivesUnderANameOfItsOwnOrTheDownloadIsNotComplete)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    struct Case {
        const char* project;
        Files remote;       // below RawData/: the files RawData/ holds itself are listed before its folders
        Files present;      // on the PC before the download
        Files arrived;      // on the PC after it
        bool complete;
        QStringList log;    // sorted; %1 stands for the project's RawData/ folder
    };
    const QString tooLong = QStringLiteral("\\xFF").repeated(100);
    const std::vector<Case> cases = {
        {"NotUtf8",
         {{"s1/a\xff.txt", "FF"}, {"s1/a\xfe.txt", "FE"}, {"s1/a_.txt", "underscore"}},
         {},
         {{"a_.txt", "underscore"}, {"a%FE.txt", "FE"}, {"a%FF.txt", "FF"}},
         true,
         {"The raw file \"a\\xFE.txt\" is stored as \"a%FE.txt\".", "The raw file \"a\\xFF.txt\" is stored as \"a%FF.txt\"."}},
        {"Control",
         {{"s1/tab\tx.raw", "tab"}, {"s1/tab_x.raw", "underscore"}, {"s1/nl\n.raw", "line feed"}, {"s1/b\\s.raw", "back"}},
         {},
         {{"tab_x.raw", "underscore"}, {"tab%09x.raw", "tab"}, {"nl%0A.raw", "line feed"}, {"b%5Cs.raw", "back"}},
         true,
         {"The raw file \"b\\s.raw\" is stored as \"b%5Cs.raw\".", "The raw file \"nl\\x0A.raw\" is stored as \"nl%0A.raw\".",
          "The raw file \"tab\\x09x.raw\" is stored as \"tab%09x.raw\"."}},
        // A name the escaped form of another would be is escaped itself.
        {"EscapeTaken",
         {{"c\xff.txt", "FF"}, {"c%FF.txt", "literal"}, {"c_.txt", "plain"}, {"c%ff.txt", "lower"}},
         {},
         {{"c%FF.txt", "FF"}, {"c%25FF.txt", "literal"}, {"c_.txt", "plain"}, {"c%ff.txt", "lower"}},
         true,
         {"The raw file \"c%FF.txt\" is stored as \"c%25FF.txt\".", "The raw file \"c\\xFF.txt\" is stored as \"c%FF.txt\"."}},
        // A second download finds the names it gave before, when they have the listed size: a file
        // of another size (one stopped half-way, one the instrument rewrote) is fetched again.
        {"Again",
         {{"s1/a\xff.txt", "FF"}, {"s1/a_.txt", "underscore"}, {"s1/d.dat", "dat"}},
         {{"a%FF.txt", "ff"}, {"a_.txt", "old"}, {"d.dat", "dat"}},
         {{"a%FF.txt", "ff"}, {"a_.txt", "underscore"}, {"d.dat", "dat"}},
         true,
         {}},
        // The PC tells names apart by case: a file there is the one of exactly its name.
        {"Case",
         {{"s1/A.txt", "upper"}, {"s1/a.txt", "lower"}},
         {{"A.txt", "UPPER"}},
         {{"A.txt", "UPPER"}, {"a.txt", "lower"}},
         true,
         {}},
        // A name that cannot be kept one to one within 255 bytes is not fetched.
        {"TooLong",
         {{"s1/" + QByteArray(100, '\xff'), "long"}, {"s1/short.raw", "short"}},
         {},
         {{"short.raw", "short"}},
         false,
         {"The raw file \"%1s1/" + tooLong + "\" is not downloaded: its name cannot be kept on the PC within 255 bytes."}},
        // The folder on the PC is flat: the file listed later (RawData/'s own files come first) is kept.
        {"TwoFolders",
         {{"x.raw", "top"}, {"s1/x.raw", "s1"}, {"s1/y.raw", "y"}},
         {},
         {{"x.raw", "s1"}, {"y.raw", "y"}},
         false,
         {"The raw file \"%1x.raw\" is not kept: \"%1s1/x.raw\" has the same name \"x.raw\" on the PC, and the one listed "
          "later is kept."}},
        {"TwoFoldersPresent",
         {{"x.raw", "top"}, {"s1/x.raw", "s1"}},
         {{"x.raw", "before"}},
         {{"x.raw", "s1"}},
         false,
         {"The raw file \"%1x.raw\" is not kept: \"%1s1/x.raw\" has the same name \"x.raw\" on the PC, and the one listed "
          "later is kept."}},
    };
    for (const Case& c : cases)
        for (const auto& [name, content] : c.remote)
            ASSERT_TRUE(sim.writeFileBytes(Projects + c.project + "/RawData/" + name, content)) << name.toStdString();
    LibsshSftp sftp;
    auto kx = simulatorClient(sim, &sftp, temp.file(QStringLiteral("known_hosts")), false);
    QStringList log;
    kx->LinkNotice = [&](KXClass*, const QString& line) { log << line; };
    ASSERT_EQ(kx->KXComm_initComm(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        const QString target = temp.file(QLatin1String(c.project) + QStringLiteral("/Rawdata"));
        QDir().mkpath(target);
        QStringList present;
        for (const auto& [name, content] : c.present) {
            QFile file(target + QLatin1Char('/') + QString::fromUtf8(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
            present << QString::fromUtf8(name);
        }
        log.clear();
        EXPECT_EQ(kx->KXDATA_downloadNewRawDataFromProject(target, QLatin1String(c.project), present), c.complete);
        EXPECT_EQ(shown(filesIn(target)), shown(c.arrived));
        QStringList expectedLog;
        for (const QString& line : c.log)
            expectedLog << (line.contains(QLatin1String("%1")) ? line.arg(QString::fromLatin1(Projects + c.project + "/RawData/"))
                                                               : line);
        log.sort();
        EXPECT_EQ(log.join(QLatin1Char('\n')).toStdString(), expectedLog.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(everythingBelow(target).size(), qsizetype(c.arrived.size())) << "no temporary file stays";
    }
}

// One folder of the instrument downloaded again and again, as the download window does it: the
// ".txt" and ".raw" files already in the raw-data folder on the PC are offered as present. After
// every download each file of the instrument is on the PC, with its bytes, under the name its own
// name gives.
class RepeatedDownloads {
public:
    RepeatedDownloads(InstrumentSim& sim, KXClass& kx, const QString& target, const QByteArray& project)
        : _sim(sim), _kx(kx), _target(target), _folder(Projects + project + "/RawData/s1/"), _project(project)
    {
        QDir().mkpath(_target);
    }

    // Makes the instrument's folder hold `files` (writing the new and changed ones, removing the
    // others), downloads it, and checks what the PC holds.
    void downloadAndCheck(const Files& files)
    {
        for (const auto& [name, content] : _remote) {
            if (files.find(name) == files.end()) {
                const QByteArray path = QFile::encodeName(_sim.path(QStringLiteral("/"))) + _folder.mid(1) + name;
                ASSERT_EQ(::unlink(path.constData()), 0);
            }
        }
        for (const auto& [name, content] : files) {
            const auto was = _remote.find(name);
            if (was == _remote.end() || was->second != content) {
                ASSERT_TRUE(_sim.writeFileBytes(_folder + name, content));
            }
        }
        _remote = files;
        QStringList present;
        for (const QString& name : QDir(_target).entryList(QDir::Files))
            if (name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) || name.endsWith(QLatin1String(".raw"), Qt::CaseInsensitive))
                present << name;
        ASSERT_TRUE(_kx.KXDATA_downloadNewRawDataFromProject(_target, QString::fromLatin1(_project), present))
            << _kx.KXComm_lastErrorText().toStdString();
        for (const auto& [name, content] : files) {
            const QString local = RawFileLocalNames::localName(sftpwire::nameText(name));
            ASSERT_FALSE(local.isEmpty());
            EXPECT_EQ(readFileBytes(_target + QLatin1Char('/') + local), content)
                << sftpwire::shownName(sftpwire::nameText(name)).toStdString() << " as " << local.toStdString();
        }
    }

private:
    InstrumentSim& _sim;
    KXClass& _kx;
    QString _target;
    QByteArray _folder;
    QByteArray _project;
    Files _remote;
};

TEST_F(SimulatorRawNames, NamesTheInstrumentGainsNeverMoveAFileAlreadyOnThePC)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    const auto kx = loggedIn(sim);
    ASSERT_NE(kx, nullptr);
    // The folder as it is at each download.
    struct Sequence {
        const char* project;
        std::vector<Files> downloads;
    };
    const std::vector<Sequence> sequences = {
        // A name that escapes like another gains a neighbour.
        {"Gains", {{{"a\xff.txt", "FF"}, {"a_.txt", "underscore"}}, {{"a\xff.txt", "FF"}, {"a_.txt", "underscore"}, {"a\xfe.txt", "FE"}}}},
        // The name another's changed form would have had appears.
        {"Plain", {{{"a\xff.txt", "FF"}}, {{"a\xff.txt", "FF"}, {"a_.txt", "underscore"}, {"a%FF.txt", "escape"}}}},
        // A file rewritten with another size is fetched again.
        {"Resized", {{{"r.raw", "short"}}, {{"r.raw", "longer now"}}}},
        // A name taken away and one that comes back.
        {"Removed", {{{"a\xff.txt", "FF"}, {"b.txt", "b"}}, {{"b.txt", "b"}}, {{"a\xff.txt", "FF again"}, {"b.txt", "b"}}}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.project);
        RepeatedDownloads downloads(sim, *kx, temp.file(QLatin1String(sequence.project)), sequence.project);
        for (const Files& files : sequence.downloads)
            downloads.downloadAndCheck(files);
    }
}

TEST_F(SimulatorRawNames, AGeneratedRunOfChangesNeverMovesAFileAlreadyOnThePC)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    const auto kx = loggedIn(sim);
    ASSERT_NE(kx, nullptr);
    // Generated: names from pieces that meet when names are changed (bytes that are no UTF-8,
    // "%", hex digits, "_", "\", control characters, "~2"), and each name's own changed form.
    const std::vector<QByteArray> pieces = {"a", "\xff", "\xfe", "_", "%", "FF", "FE", "25", "\\", "\t", "\x01", "~2", "%25"};
    const std::vector<QByteArray> extensions = {".txt", ".raw", ".TXT", ".dat"};
    std::mt19937 random(1213);
    const auto pick = [&](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); };
    Files files;
    int version = 0;
    // New bytes for a name: never the size it had, so a changed file is told by its size.
    const auto contentFor = [&](const QByteArray& name) {
        const auto was = files.find(name);
        QByteArray content;
        do {
            content = "v" + QByteArray::number(++version) + ":" + name + QByteArray(qsizetype(pick(40)), '.');
        } while (was != files.end() && was->second.size() == content.size());
        return content;
    };
    RepeatedDownloads downloads(sim, *kx, temp.file(QStringLiteral("Generated")), "Generated");
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        for (size_t change = 0, changes = 1 + pick(3); change < changes; ++change) {
            const size_t what = pick(files.empty() ? 1 : 4);
            auto some = files.begin();
            if (!files.empty())
                std::advance(some, pick(files.size()));
            if (what == 0) { // a new name
                QByteArray name;
                for (size_t k = 0, n = 1 + pick(3); k < n; ++k)
                    name += pieces[pick(pieces.size())];
                name += extensions[pick(extensions.size())];
                files[name] = contentFor(name);
            } else if (what == 1) { // a name that is another's changed form
                const QByteArray name = RawFileLocalNames::localName(sftpwire::nameText(some->first)).toUtf8();
                files[name] = contentFor(name);
            } else if (what == 2) {
                files.erase(some);
            } else {
                some->second = contentFor(some->first);
            }
        }
        downloads.downloadAndCheck(files);
        if (HasFailure())
            return; // the first step that fails is the one to read
    }
}

} // namespace

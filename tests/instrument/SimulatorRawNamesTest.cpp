// Raw-data files on the simulated instrument whose names meet in the flat raw-data folder on the PC:
// bytes that are no UTF-8 and control characters that become "_", names that differ only in case,
// the same name in two folders, and names already on the PC from an earlier download.
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/LibsshSftp.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument/SimulatorClientSupport.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <map>

namespace {

const QByteArray Projects = "/media/hda1/projects/";

class SimulatorRawNames : public SimulatorLinkTest {};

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
    const std::vector<Case> cases = {
        {"NotUtf8",
         {{"s1/a\xff.txt", "FF"}, {"s1/a\xfe.txt", "FE"}, {"s1/a_.txt", "underscore"}},
         {},
         {{"a_.txt", "underscore"}, {"a_~2.txt", "FE"}, {"a_~3.txt", "FF"}},
         true,
         {"The raw file \"a\\xFE.txt\" is stored as \"a_~2.txt\": \"a_.txt\" on the PC is the raw file \"a_.txt\".",
          "The raw file \"a\\xFF.txt\" is stored as \"a_~3.txt\": \"a_.txt\" on the PC is the raw file \"a_.txt\"."}},
        // Neither name is the plain one: the order of the names decides, not that of the listing.
        {"TwoNotUtf8",
         {{"s1/b\xff.raw", "FF"}, {"s1/b\xfe.raw", "FE"}},
         {},
         {{"b_.raw", "FE"}, {"b_~2.raw", "FF"}},
         true,
         {"The raw file \"b\\xFE.raw\" is stored as \"b_.raw\".",
          "The raw file \"b\\xFF.raw\" is stored as \"b_~2.raw\": \"b_.raw\" on the PC is the raw file \"b\\xFE.raw\"."}},
        {"Control",
         {{"s1/tab\tx.raw", "tab"}, {"s1/tab_x.raw", "underscore"}, {"s1/nl\n.raw", "line feed"}},
         {},
         {{"tab_x.raw", "underscore"}, {"tab_x~2.raw", "tab"}, {"nl_.raw", "line feed"}},
         true,
         {"The raw file \"nl\\x0A.raw\" is stored as \"nl_.raw\".",
          "The raw file \"tab\\x09x.raw\" is stored as \"tab_x~2.raw\": \"tab_x.raw\" on the PC is the raw file \"tab_x.raw\"."}},
        // A name another file asks for as it is is never given as a numbered name.
        {"NumberTaken",
         {{"c\xff.txt", "FF"}, {"c_.txt", "plain"}, {"c_~2.txt", "two"}},
         {},
         {{"c_.txt", "plain"}, {"c_~2.txt", "two"}, {"c_~3.txt", "FF"}},
         true,
         {"The raw file \"c\\xFF.txt\" is stored as \"c_~3.txt\": \"c_.txt\" on the PC is the raw file \"c_.txt\"."}},
        // A second download finds the numbered names it gave before.
        {"Again",
         {{"s1/a\xff.txt", "FF"}, {"s1/a_.txt", "underscore"}},
         {{"a_.txt", "kept"}, {"a_~2.txt", "kept too"}},
         {{"a_.txt", "kept"}, {"a_~2.txt", "kept too"}},
         true,
         {}},
        // The PC tells names apart by case: a file there is the one of exactly its name.
        {"Case",
         {{"s1/A.txt", "upper"}, {"s1/a.txt", "lower"}},
         {{"A.txt", "upper before"}},
         {{"A.txt", "upper before"}, {"a.txt", "lower"}},
         true,
         {}},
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

} // namespace

// Names a hostile instrument lists that are no file names ("../x", "/", "", one with a NUL): never
// joined into a remote path, and shown whole in the log.
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/KX_DataTransfer.h"
#include "tests/instrument-sim/FakeInstrument.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

const QString Projects = QStringLiteral("/media/hda1/projects/");

// The lines as one text, for a readable comparison.
std::string lines(const QStringList& list) { return list.join(QLatin1Char('\n')).toStdString(); }
const QString Raw = Projects + QStringLiteral("P/RawData");

class PeerNames : public ::testing::Test {
protected:
    void SetUp() override { InstrumentLinkSettings::setRootPassword(QStringLiteral("vesk")); }
    void TearDown() override { InstrumentLinkSettings::setRootPassword({}); }

    // A client that raises nothing and shows no box, with its log lines kept.
    std::unique_ptr<KXClass> client()
    {
        auto c = std::make_unique<KXClass>(&sftp, &ssh);
        c->setKXError_reportError(false);
        c->setKXError_raiseExceptionOnError(false);
        c->setHostname(kx.host);
        c->LinkNotice = [this](KXClass*, const QString& line) { log << line; };
        c->RawDataFileIsupdated = [this](KXClass*, const QString& text, int) { lastEvent = text; };
        return c;
    }
    void addProject(const QString& folder)
    {
        kx.addFile(Projects + folder + QStringLiteral("/project_name.txt"), folder.toLatin1() + "\r\n");
        kx.addFile(Projects + folder + QStringLiteral("/project.db"), "the database");
    }
    // The component calls that named a path with the given part.
    QStringList callsWith(const QString& part) const
    {
        QStringList found;
        for (const QString& call : kx.calls)
            if (call.contains(part))
                found << call;
        return found;
    }

    FakePrompter prompter;
    FakeInstrument kx;
    FakeSftp sftp{kx};
    FakeSsh ssh{kx};
    QStringList log;
    QString lastEvent;
    TempFolder temp;
};

TEST_F(PeerNames, ARawDataFolderThatListsANameThatIsNoFileNameIsRefused)
{
    struct Case {
        const char* what;
        QString folder; // where the name is listed
        SftpDirEntry entry;
        QString shown;  // the name in the log
    };
    const std::vector<Case> cases = {
        {"up", Raw + QStringLiteral("/s1"), {QStringLiteral("../../project.db"), QStringLiteral("file"), 12, {}}, QStringLiteral("../../project.db")},
        {"slash", Raw + QStringLiteral("/s1"), {QStringLiteral("/"), QStringLiteral("directory"), 4096, {}}, QStringLiteral("/")},
        {"empty", Raw, {QString(), QStringLiteral("directory"), 4096, {}}, QString()},
        {"inner", Raw, {QStringLiteral("s1/x.raw"), QStringLiteral("file"), 1, {}}, QStringLiteral("s1/x.raw")},
        {"nul", Raw + QStringLiteral("/s1"), {QStringLiteral("pipe") + QChar(0) + QStringLiteral("x"), QStringLiteral("special"), 0, {}},
         QStringLiteral("pipe\\x00x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kx = FakeInstrument();
        addProject(QStringLiteral("P"));
        kx.addFile(Raw + QStringLiteral("/s1/x.raw"), "x");
        kx.extraEntries[c.folder] = {c.entry};
        log.clear();
        lastEvent.clear();
        auto kxc = client();
        const QString target = temp.file(QLatin1String(c.what));
        QStringList present;
        EXPECT_FALSE(kxc->KXDATA_downloadNewRawDataFromProject(target, QStringLiteral("P"), present));
        EXPECT_EQ(lines(log), lines({QStringLiteral("Refused the raw-data folder %1: it lists \"%2\", which is no file name")
                                         .arg(c.folder, c.shown)}));
        EXPECT_EQ(lastEvent.toStdString(), "FAILED: Could not read the rawdata folder");
        // Nothing was asked for by that name, and nothing arrived.
        EXPECT_EQ(lines(callsWith(QStringLiteral("DownloadFileByName"))), "");
        EXPECT_EQ(lines(callsWith(QStringLiteral("RawData//"))), "");
        EXPECT_EQ(lines(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)), "");
    }
}

TEST_F(PeerNames, ListingsLeaveOutNamesThatAreNoFileNames)
{
    addProject(QStringLiteral("P"));
    kx.extraEntries[QStringLiteral("/media/hda1/projects")] = {{QStringLiteral("x/../P"), QStringLiteral("directory"), 4096, {}},
                                                               {QString(), QStringLiteral("directory"), 4096, {}}};
    kx.addFile(QStringLiteral("/home/root/protocols/s.xml"), "<Spread><Name>s</Name><Cable/></Spread>");
    kx.addFile(QStringLiteral("/etc/other.xml"), "<Spread><Name>other</Name><Cable/></Spread>");
    kx.extraEntries[QStringLiteral("/home/root/protocols")] = {{QStringLiteral("../../../etc/other.xml"), QStringLiteral("file"), 40, {}}};
    auto kxc = client();
    // The project folder listed once by a name of its own is one project, not two.
    EXPECT_EQ(kxc->KXProject_updateProjectList(false), 1);
    EXPECT_EQ(kxc->KXProject_getProjectListRecord(0).pathInKX.toStdString(), (Projects + QStringLiteral("P/")).toStdString());
    EXPECT_EQ(lines(callsWith(QStringLiteral("/x/"))), "");
    EXPECT_EQ(lines(callsWith(QStringLiteral("projects//"))), "");
    // Only the spread file of the protocol folder is read.
    EXPECT_EQ(kxc->KXXML_updateXMLList(), 1);
    EXPECT_EQ(lines(callsWith(QStringLiteral("etc"))), "");
    EXPECT_EQ(lines(log), lines({QStringLiteral("Left out \"x/../P\" listed in %1: it is no file name").arg(Projects),
                                QStringLiteral("Left out \"\" listed in %1: it is no file name").arg(Projects),
                                QStringLiteral("Left out \"../../../etc/other.xml\" listed in /home/root/protocols/: it is no file name")}));
}

} // namespace

// The download window at the edges of a run: "Stop" pressed just as a project's name file arrived
// (before its raw files were asked for), and a log line holding a line break written LF CR.
#include "app/mainwindow/MainForm.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "instrument/InternalInstrument.h"
#include "instrument/link/LibsshSftp.h"
#include "instrument/ui/InstrumentLogView.h"
#include "instrument/ui/KX_DataTransferForm.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument-ui/SimulatorWindowSupport.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

const QString Projects = QStringLiteral("/media/hda1/projects/");

// The real client, with a call after each project name file it fetched whole.
class NameFileWatchingSftp : public LibsshSftp {
public:
    std::function<void()> nameFileArrived;

    void DownloadFiles(const std::vector<SftpDownload>& files, const DownloadDoneEvent& done) override
    {
        LibsshSftp::DownloadFiles(files, [&](size_t index, int status) {
            done(index, status);
            if (status == 1 && files[index].remotePath.endsWith(QLatin1String("/project_name.txt")) && nameFileArrived)
                nameFileArrived();
        });
    }
};

// The download window whose user presses "Stop" as soon as a project's name file arrived.
class StoppedAtTheNameFileWindow : public TfrmDataTransferKX {
public:
    StoppedAtTheNameFileWindow()
    {
        auto sftp = std::make_unique<NameFileWatchingSftp>();
        sftp->OnAbortCheck = sftpComponent->OnAbortCheck;
        sftp->nameFileArrived = [this] {
            if (stopArmed && btnStop->isEnabled()) {
                stopArmed = false;
                stopped = true;
                QTest::mouseClick(btnStop, Qt::LeftButton);
            }
        };
        sftpComponent = std::move(sftp);
    }
    bool stopArmed = false;
    bool stopped = false;
};

class DownloadWindowEdges : public SimulatorWindowTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(start(sim));
        instrument = std::make_shared<TInternalInstrument>(sim.serial());
        instrument->setConnectedIP(sim.host());
    }
    static InstrumentSim::Options at()
    {
        InstrumentSim::Options options;
        options.address = QStringLiteral("127.0.0.6");
        return options;
    }
    // Lists `window` (raw data included) and ticks every row.
    static void listAndTickAll(TfrmDataTransferKX& window)
    {
        window.show();
        window.cbIncludeRaw->setChecked(true);
        window.btnListProjectsClick();
        for (int r = 0; r < window.lvwProjectList->topLevelItemCount(); ++r)
            window.lvwProjectList->topLevelItem(r)->setCheckState(0, Qt::Checked);
    }
    static QString text(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }

    FakePrompter prompter;
    InstrumentSim sim{at()};
    std::shared_ptr<TInternalInstrument> instrument;
};

// With raw data asked for, a project whose run was stopped after its name file is not complete:
// it is neither marked nor registered, and the log says the download was stopped.
TEST_F(DownloadWindowEdges, AStopJustAsTheNameFileArrivedRegistersNothing)
{
    sim.addProject(QStringLiteral("P1"), QStringLiteral("Line 1"));
    sim.addRawMeasurement(QStringLiteral("P1"), QStringLiteral("s1"), 1, 1);
    TfBrontavaneUtilitySoftwareMain main;
    TProjectHandler* handler = main.getProjectHandler();
    ASSERT_NE(handler->createNewProjectGroup(), nullptr);
    const QString group = handler->ProjectGroups()[0]->Path();
    StoppedAtTheNameFileWindow window;
    window.initData(handler, instrument);
    listAndTickAll(window);
    ASSERT_EQ(window.lvwProjectList->topLevelItemCount(), 1) << text(window.logLines()).toStdString();
    window.stopArmed = true;
    window.btnGetProjectsClick();

    const QStringList log = window.logLines();
    ASSERT_TRUE(window.stopped) << "the name file never arrived\n" << text(log).toStdString();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("Could not transfer \"Line 1\" completely: the download was stopped."));
    })) << text(log).toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("- Transfer stopped.")) << text(log).toStdString();
    EXPECT_TRUE(handler->ProjectGroups()[0]->ProjectsList().empty());
    EXPECT_FALSE(QFileInfo::exists(group + QStringLiteral("/Line 1.brontavane")));
    // What arrived stays (the database and the name file); no raw file was asked for.
    QDirIterator raw(group, QStringList{QStringLiteral("*.raw"), QStringLiteral("*.txt")}, QDir::Files,
                     QDirIterator::Subdirectories);
    QStringList arrived;
    while (raw.hasNext())
        arrived << QDir(group).relativeFilePath(raw.next());
    EXPECT_EQ(arrived, QStringList{QStringLiteral("Line 1_1234_2026-05-04_09-28-12/project_name.txt")});
    EXPECT_FALSE(window.isTransferring());
    main.close();
}

// A project name that holds control characters (a line break, a NUL) is shown with them as "\xHH"
// in the list and in the log: each log line stays one line, and nothing of the name is hidden.
TEST_F(DownloadWindowEdges, ControlCharactersOfAProjectNameAreShownAsHexInTheListAndTheLog)
{
    sim.addProject(QStringLiteral("P2"), QStringLiteral("P2"));
    ASSERT_TRUE(sim.writeFile(Projects + QStringLiteral("P2/project_name.txt"), QByteArray("Two\n\rlines\0x\r\n", 15)));
    const QString target = home.file(QStringLiteral("downloads"));
    QDir().mkpath(target);
    TfrmDataTransferKX window;
    window.initData(nullptr, instrument);
    listAndTickAll(window);
    ASSERT_EQ(window.lvwProjectList->topLevelItemCount(), 1) << text(window.logLines()).toStdString();
    const QString shown = QStringLiteral("Two\\x0A\\x0Dlines\\x00x");
    EXPECT_EQ(window.lvwProjectList->topLevelItem(0)->text(0), shown);
    window.rbTargetFolder->setChecked(true);
    window.edtProjectPathPC->setText(target);
    window.chbBatchMode->setChecked(true);
    window.btnGetProjectsClick();

    // The name is refused (it is no plain file name), and said so on one line.
    const QStringList log = window.logLines();
    const QStringList refused = log.filter(QStringLiteral("Could not transfer \"%1\".").arg(shown));
    ASSERT_EQ(refused.size(), 1) << text(log).toStdString();
    for (const QString& line : log)
        for (const QChar c : line)
            EXPECT_FALSE(c.unicode() < 0x20 || c == QChar::LineSeparator) << "a control character in: " << line.toStdString();
    EXPECT_EQ(window.Memo1->document()->blockCount(), log.size()) << "one block per log line";
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

} // namespace

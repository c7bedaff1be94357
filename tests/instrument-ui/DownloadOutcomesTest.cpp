// The project download window says what really happened: an SFTP start the instrument refuses
// shows its reason, "completed" is written only when every project asked for arrived whole (a
// project skipped at a question says so), a listing says DONE only over a whole list, the save
// dialog's filter matches the name it offers, and the log never breaks a line inside a path.
#include "instrument/InternalInstrument.h"
#include "instrument/ui/InstrumentLogView.h"
#include "instrument/ui/KX_DataTransferForm.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument-ui/HostileSftp.h"
#include "tests/instrument-ui/SimulatorWindowSupport.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

std::string text(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

bool anyLineStartsWith(const QStringList& lines, const QString& start)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); });
}

// The line breaks the view took inside the path, in the block that holds it (-1: no block does).
int breaksInside(const QPlainTextEdit& view, const QString& path)
{
    for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
        const QString shown = block.text();
        const qsizetype at = InstrumentLogView::asWritten(shown).indexOf(path);
        if (at < 0)
            continue;
        // The path's first and last character where the view holds them (joiners between them).
        qsizetype first = -1;
        qsizetype last = -1;
        qsizetype written = 0;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown.at(i) == QChar(0x2060))
                continue;
            if (written == at)
                first = i;
            if (written == at + path.size() - 1)
                last = i;
            ++written;
        }
        int inside = 0;
        const QTextLayout* layout = block.layout();
        for (int l = 1; l < layout->lineCount(); ++l)
            if (const int start = layout->lineAt(l).textStart(); start > first && start <= last)
                ++inside;
        return inside;
    }
    return -1;
}

class DownloadOutcomes : public SimulatorWindowTest {
protected:
    void prepare() override
    {
        QDir().mkpath(target());
    }
    // Starts the instrument (with its hostile SFTP relay when it has one) with two projects.
    void start(InstrumentSim& sim, bool hostile)
    {
        ASSERT_NO_FATAL_FAILURE(SimulatorWindowTest::start(sim, hostile));
        sim.addProject(QStringLiteral("P1"), QStringLiteral("Line 1"));
        sim.addProject(QStringLiteral("P2"), QStringLiteral("Line 2"));
    }
    // The window on the instrument, shown; on an instrument that falls silent its waits are
    // bounded by 2 s (on one that answers, a loaded machine's slow answer is not taken for silence).
    std::unique_ptr<TfrmDataTransferKX> window(const InstrumentSim& sim, bool fallsSilent = false)
    {
        auto instrument = std::make_shared<TInternalInstrument>(sim.serial());
        instrument->setConnectedIP(sim.host());
        auto w = std::make_unique<TfrmDataTransferKX>();
        w->initData(nullptr, instrument);
        if (fallsSilent)
            w->setIdleTimeout(2000);
        w->show();
        return w;
    }
    // Lists the projects, ticks them all and downloads them into the target folder (no dialogs);
    // the download's waits for silence bounded by `idleTimeoutMs` when it is above 0.
    static void getAll(TfrmDataTransferKX& w, const QString& target, int idleTimeoutMs = 0)
    {
        w.btnListProjectsClick();
        if (idleTimeoutMs > 0)
            w.setIdleTimeout(idleTimeoutMs);
        for (int r = 0; r < w.lvwProjectList->topLevelItemCount(); ++r)
            w.lvwProjectList->topLevelItem(r)->setCheckState(0, Qt::Checked);
        w.rbTargetFolder->setChecked(true);
        w.edtProjectPathPC->setText(target);
        w.chbBatchMode->setChecked(true);
        w.btnGetProjectsClick();
    }
    QString target() const { return home.file(QStringLiteral("downloads")); }

    FakePrompter prompter;
};

} // namespace

// An SFTP start the instrument refuses (or never answers) says its reason in the window's log and
// in its box, not only that the communication could not be initialised.
TEST_F(DownloadOutcomes, AnSftpStartThatIsRefusedShowsItsReasonInTheWindow)
{
    struct Case {
        const char* what;
        HostileSftp mode;
        const char* address;
    };
    const Case cases[] = {
        {"never answered", HostileSftp::Silent, "127.0.0.31"},
        {"a version message of 65,537 bytes", HostileSftp::HugeVersion, "127.0.0.32"},
        {"a length of 2^31", HostileSftp::HugeLength, "127.0.0.33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstrumentSim sim(hostileSftpOptions(c.mode, QString::fromLatin1(c.address)));
        start(sim, true);
        prompter.messages.clear();
        auto w = window(sim, c.mode == HostileSftp::Silent);
        w->btnListProjectsClick();
        const QStringList log = w->logLines();
        const qsizetype error = log.indexOf(QStringLiteral("ERROR: Could not initialise communication with Brontavane KX!"));
        ASSERT_GE(error, 0) << text(log);
        ASSERT_GT(log.size(), error + 1) << text(log);
        const QString reason = log[error + 1];
        EXPECT_TRUE(reason.startsWith(QStringLiteral("Could not start SFTP: "))) << text(log);
        EXPECT_GT(reason.size(), QStringLiteral("Could not start SFTP: ").size()) << text(log);
        ASSERT_EQ(prompter.messages.size(), 1) << text(prompter.messages);
        EXPECT_TRUE(prompter.messages[0].contains(reason)) << prompter.messages[0].toStdString();
        w.reset();
        sim.killSessions();
    }
}

// An answer that breaks the protocol (one request answered twice) gives the link up and ends the
// command: the listing and the download each end at the first such answer, say so, and connect
// again only when the user starts the next command, not once for each project.
TEST_F(DownloadOutcomes, AnAnswerThatIsRefusedEndsTheCommandInsteadOfConnectingAgainPerProject)
{
    struct Case {
        const char* what;
        const char* pattern; // the requests answered twice
        bool listed;         // the listing still lists the projects
    };
    const Case cases[] = {
        {"while listing", "project_name.txt", false},
        {"while downloading", "/RawData", true},
    };
    const char* address = "127.0.0.34";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstrumentSim sim(hostileSftpOptions(HostileSftp::AnswerTwice, QString::fromLatin1(address), c.pattern));
        start(sim, true);
        for (int p = 3; p <= 5; ++p)
            sim.addProject(QStringLiteral("P%1").arg(p), QStringLiteral("Line %1").arg(p));
        auto w = window(sim);
        w->btnListProjectsClick();
        const QString listing = w->logLines().join(QLatin1Char('\n'));
        EXPECT_EQ(loginsAccepted(sim), 1) << listing.toStdString();
        if (!c.listed) {
            EXPECT_TRUE(listing.contains(QLatin1String("answered a request that was not made"))) << listing.toStdString();
            EXPECT_EQ(w->lvwProjectList->topLevelItemCount(), 0) << listing.toStdString();
            EXPECT_FALSE(listing.contains(QLatin1String("connecting again"))) << listing.toStdString();
            continue;
        }
        // The listing left the raw data out: it is whole. The download's first look at a raw-data
        // folder is answered twice.
        ASSERT_EQ(w->lvwProjectList->topLevelItemCount(), 5) << listing.toStdString();
        for (int r = 0; r < w->lvwProjectList->topLevelItemCount(); ++r)
            w->lvwProjectList->topLevelItem(r)->setCheckState(0, Qt::Checked);
        w->cbIncludeRaw->setChecked(true);
        w->rbTargetFolder->setChecked(true);
        w->edtProjectPathPC->setText(target());
        w->chbBatchMode->setChecked(true);
        w->btnGetProjectsClick();
        const QStringList log = w->logLines();
        EXPECT_EQ(loginsAccepted(sim), 1) << "the listing's link served the download, and none was made again\n" << text(log);
        EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QLatin1String("answered a request that was not made"))) << text(log);
        EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(QLatin1String("connecting again"))) << text(log);
        EXPECT_EQ(log.filter(QStringLiteral("The instrument sent an answer that was refused, and the link to it was given up.")).size(),
                  4)
            << "each project after the first says why it did not arrive\n"
            << text(log);
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("- Transfer not complete: 5 of 5 projects did not arrive"))) << text(log);
        EXPECT_EQ(QDir(target()).entryList({QStringLiteral("*.brontavane")}, QDir::Files), QStringList());
    }
}

// "- Transfer completed." only when every project asked for arrived whole; otherwise the last line
// names those that did not, and each has a line of its own that says why (a project skipped at a
// question too).
TEST_F(DownloadOutcomes, CompletedIsWrittenOnlyWhenEveryProjectArrivedWhole)
{
    // The instrument answers everything but the opening of P1's database for its download.
    InstrumentSim stalling(hostileSftpOptions(HostileSftp::HangOn, QStringLiteral("127.0.0.34"), "P1/project.db"));
    start(stalling, true);
    InstrumentSim good(at(QStringLiteral("127.0.0.35")));
    start(good, false);

    {
        SCOPED_TRACE("every project arrives");
        auto w = window(good);
        getAll(*w, target());
        EXPECT_EQ(w->logLines().last(), QStringLiteral("- Transfer completed.")) << text(w->logLines());
    }
    {
        SCOPED_TRACE("the user skips the projects at their questions");
        // Line 1 arrived; its project file goes, so its folder is what an unfinished download left.
        ASSERT_TRUE(QFile::remove(target() + QStringLiteral("/Line 1.brontavane")));
        auto w = window(good);
        prompter.answers = {PromptAnswer::No, PromptAnswer::No}; // neither completed nor replaced
        getAll(*w, target());
        const QStringList log = w->logLines();
        EXPECT_EQ(prompter.questions.filter(QStringLiteral("unfinished download of project Line 1")).size(), 1)
            << text(prompter.questions);
        for (const QString& name : {QStringLiteral("Line 1"), QStringLiteral("Line 2")}) {
            EXPECT_TRUE(anyLineStartsWith(log, QStringLiteral("Skipped \"") + name + QStringLiteral("\": its folder ")))
                << text(log);
            EXPECT_TRUE(log.last().contains(QLatin1Char('"') + name + QLatin1Char('"'))) << text(log);
        }
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("- Transfer not complete: 2 of 2 projects did not arrive: ")))
            << text(log);
    }
    {
        SCOPED_TRACE("the instrument stops answering while a database comes");
        const QString elsewhere = home.file(QStringLiteral("stalled"));
        QDir().mkpath(elsewhere);
        auto w = window(stalling);
        getAll(*w, elsewhere, 2000);
        const QStringList log = w->logLines();
        const QStringList failed = log.filter(QStringLiteral("Could not transfer \"Line 1\". The project database could not be downloaded."));
        ASSERT_EQ(failed.size(), 1) << text(log);
        EXPECT_TRUE(failed[0].contains(QStringLiteral("stopped answering"))) << text(log);
        EXPECT_FALSE(log.contains(QStringLiteral("- Transfer completed."))) << text(log);
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("- Transfer not complete: "))) << text(log);
        EXPECT_TRUE(log.last().contains(QStringLiteral("\"Line 1\""))) << text(log);
        w.reset();
        stalling.killSessions();
    }
}

// A listing says DONE only over a whole list: not when the user stopped it, and not when the
// projects folder could not be read (then its reason is said).
TEST_F(DownloadOutcomes, AListingSaysDoneOnlyOverAWholeList)
{
    InstrumentSim stalling(hostileSftpOptions(HostileSftp::HangOn, QStringLiteral("127.0.0.36"), "P2/project_name.txt"));
    start(stalling, true);
    {
        SCOPED_TRACE("stopped");
        auto w = window(stalling);
        w->setIdleTimeout(60000); // only the Stop ends the wait
        QElapsedTimer sinceLogin;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (loginsAccepted(stalling) == 0 || !w->btnStop->isEnabled())
                return;
            if (!sinceLogin.isValid())
                sinceLogin.start();
            if (sinceLogin.elapsed() > 500) {
                user.stop();
                QTest::mouseClick(w->btnStop, Qt::LeftButton);
            }
        });
        user.start(20);
        w->btnListProjectsClick();
        user.stop();
        const QStringList log = w->logLines();
        EXPECT_TRUE(log.filter(QStringLiteral("DONE")).isEmpty()) << text(log);
        EXPECT_TRUE(log.filter(QStringLiteral("Aborted")).isEmpty()) << text(log);
        EXPECT_TRUE(anyLineStartsWith(log, QStringLiteral("STOPPED: The listing was stopped  "))) << text(log);
        EXPECT_EQ(log.last(), QStringLiteral("The listing was stopped; list the projects again to download them."));
        EXPECT_TRUE(prompter.messages.isEmpty()) << text(prompter.messages);
        w.reset();
        stalling.killSessions();
    }
    InstrumentSim good(at(QStringLiteral("127.0.0.37")));
    start(good, false);
    {
        SCOPED_TRACE("the projects folder cannot be read");
        ASSERT_TRUE(QDir().rename(good.path(QStringLiteral("/media/hda1/projects")),
                                  good.path(QStringLiteral("/media/hda1/projects-away"))));
        auto w = window(good);
        w->btnListProjectsClick();
        const QStringList log = w->logLines();
        EXPECT_TRUE(log.filter(QStringLiteral("DONE")).isEmpty()) << text(log);
        EXPECT_TRUE(anyLineStartsWith(log, QStringLiteral("FAILED: Could not read the list of projects"))) << text(log);
        EXPECT_EQ(log.last(), QStringLiteral("Failed to read list of projects from Brontavane KX!"));
        EXPECT_EQ(log.filter(QStringLiteral("/media/hda1/projects")).size(), 1) << "the reason, once\n" << text(log);

        // Shown narrower than that line, the log breaks it at blanks, never inside its path.
        const QString path = QStringLiteral("/media/hda1/projects");
        const QString line = log.filter(path).first();
        QPlainTextEdit* memo = w->Memo1;
        const QFontMetrics metrics(memo->font());
        const int frame = memo->width() - memo->viewport()->width();
        memo->setFixedWidth(frame + metrics.horizontalAdvance(line) * 2 / 3);
        QCoreApplication::processEvents();
        memo->viewport()->repaint();
        ASSERT_LT(memo->viewport()->width(), metrics.horizontalAdvance(line));
        EXPECT_EQ(breaksInside(*memo, path), 0) << line.toStdString();
    }
}

// A log line that has to wrap breaks at a blank, never inside a path: the view holds it so, and a
// copy gives the text as it was written. A plain memo of the same width breaks inside the path.
TEST(InstrumentLog, ALineThatWrapsKeepsItsPathWholeAndCopiesAsWritten)
{
    const QString path = QStringLiteral("/media/hda1/projects/Survey-north_2024/RawData/s12/0001-000123_1.raw");
    const QString line = QStringLiteral("Could not read ") + path + QStringLiteral(": the instrument stopped answering");
    InstrumentLogView view;
    QPlainTextEdit plain;
    const QFontMetrics metrics(view.font());
    for (QPlainTextEdit* memo : {static_cast<QPlainTextEdit*>(&view), &plain}) {
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->resize(metrics.horizontalAdvance(path) * 11 / 10 + 40, 200);
        memo->show();
    }
    view.appendPlainText(InstrumentLogView::keptWhole(line));
    plain.appendPlainText(line);
    QCoreApplication::processEvents();
    for (QPlainTextEdit* memo : {static_cast<QPlainTextEdit*>(&view), &plain})
        memo->viewport()->repaint();
    // The path fits on a line of its own, not behind "Could not read ".
    ASSERT_GE(view.viewport()->width(), metrics.horizontalAdvance(path));
    ASSERT_GE(view.document()->firstBlock().layout()->lineCount(), 2);
    EXPECT_EQ(breaksInside(view, path), 0);
    EXPECT_GT(breaksInside(plain, path), 0) << "the plain memo broke no line in the path: the width tests nothing";

    view.selectAll();
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), line);
}

namespace {

// The prompter, recording the save dialog's filter and the name it offers, and cancelling it.
class SaveDialogPrompter : public FakePrompter {
public:
    QString saveFile(const QString& caption, const QString& suggestedPath, const QString& filter) override
    {
        filters << filter;
        offered << suggestedPath;
        return FakePrompter::saveFile(caption, suggestedPath, filter);
    }
    QStringList filters;
    QStringList offered;
};

} // namespace

// The save dialog offers the project file's name under a filter that shows it.
TEST_F(DownloadOutcomes, TheSaveDialogsFilterMatchesTheNameItOffers)
{
    InstrumentSim sim(at(QStringLiteral("127.0.0.38")));
    start(sim, false);
    SaveDialogPrompter dialogs;
    auto w = window(sim);
    w->btnListProjectsClick();
    ASSERT_GT(w->lvwProjectList->topLevelItemCount(), 0);
    w->lvwProjectList->topLevelItem(0)->setCheckState(0, Qt::Checked);
    w->rbTargetFolder->setChecked(true);
    w->edtProjectPathPC->setText(target());
    w->btnGetProjectsClick();
    ASSERT_EQ(dialogs.filters.size(), 1);
    const QRegularExpressionMatch patterns = QRegularExpression(QStringLiteral("\\((.*)\\)")).match(dialogs.filters[0]);
    ASSERT_TRUE(patterns.hasMatch()) << dialogs.filters[0].toStdString();
    const QString offered = QFileInfo(dialogs.offered[0]).fileName();
    EXPECT_TRUE(QDir::match(patterns.captured(1).split(QLatin1Char(' ')), offered))
        << offered.toStdString() << " is not shown under " << dialogs.filters[0].toStdString();
}

// ---- pictures for people to look at (under a real X server) ----

TEST_F(DownloadOutcomes, PictureOfADownloadLogWithLongPaths)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "taken under xvfb-run by the ctest entry kx_instrument_ui_pictures";
    InstrumentSim sim(at(QStringLiteral("127.0.0.39")));
    start(sim, false);
    ASSERT_TRUE(QDir().rename(sim.path(QStringLiteral("/media/hda1/projects")),
                              sim.path(QStringLiteral("/media/hda1/projects-away"))));
    auto w = window(sim);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->btnListProjectsClick();
    w->resize(560, w->height()); // narrow: the line with the path wraps
    QCoreApplication::processEvents();
    EXPECT_EQ(breaksInside(*w->Memo1, QStringLiteral("/media/hda1/projects")), 0);
    const QImage picture = w->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    const QString folder = qEnvironmentVariable("KX_TEST_ARTIFACTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        picture.save(folder + QStringLiteral("/project-download-log.png"));
    }
}

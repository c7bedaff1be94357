// A program killed with SIGKILL loses nothing the user made: the instrument list and the project
// groups are written when they change. The killed program is this test program itself, run again
// for one child test that makes an instrument and a group in a real main window and then waits.
#include "tests/app/MainWindowSupport.h"

#include "app/explorer/ProjectExplorerTree.h"
#include "instrument/InstrumentHandler.h"
#include "instrument/InternalInstrument.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Set (to the file the child writes when it is done) only in the child's environment.
const char* const ChildReadyVariable = "KX_LISTS_CHILD_READY";

QStringList childCaptions(const QTreeWidgetItem* node)
{
    QStringList captions;
    for (int i = 0; i < node->childCount(); ++i)
        captions << node->child(i)->text(0);
    return captions;
}

} // namespace

// Runs only as the child of ListsAfterKill.InstrumentAndGroupMadeInTheRunAreFoundAgain.
TEST(ListsAfterKill, ChildMakesAnInstrumentAndAGroupThenWaits)
{
    const QString ready = qEnvironmentVariable(ChildReadyVariable);
    if (ready.isEmpty())
        GTEST_SKIP() << "runs only as the child of the kill test";
    FakePrompter prompter;
    TfBrontavaneUtilitySoftwareMain window;
    window.getInstrumentHandler()->createInstrument(QStringLiteral("KX0777"));
    window.miNewProjectClick();
    QFile done(ready);
    ASSERT_TRUE(done.open(QIODevice::WriteOnly));
    done.close();
    // Killed here; never closed.
    QThread::sleep(120);
    ADD_FAILURE() << "the child was not killed";
}

TEST(ListsAfterKill, InstrumentAndGroupMadeInTheRunAreFoundAgain)
{
    KxHome home;
    const QString ready = home.path() + QStringLiteral("/child-ready");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KX_HOME"), home.path());
    env.insert(QString::fromLatin1(ChildReadyVariable), ready);
    // The killed child cannot clear its temporary folder: it makes it below this test's home, which
    // goes with the test.
    const QString childTemp = home.path() + QStringLiteral("/child-tmp");
    QDir().mkpath(childTemp);
    env.insert(QStringLiteral("TMPDIR"), childTemp);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ListsAfterKill.ChildMakesAnInstrumentAndAGroupThenWaits")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(ready) && child.state() == QProcess::Running && waited.elapsed() < 60000)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(ready)) << child.readAllStandardOutput().toStdString();
    child.kill(); // SIGKILL: nothing of the program runs any more
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    FakePrompter prompter;
    TfBrontavaneUtilitySoftwareMain window;
    EXPECT_EQ(childCaptions(window.getInstrumentsNode()), QStringList({"KX0777"}));
    EXPECT_EQ(childCaptions(window.getProjectGroupsNode()), QStringList({"new project group"}));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
}

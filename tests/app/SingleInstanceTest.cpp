// Real starts of the program: one running copy per executable path, also after a crash.
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

class SingleInstance : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (QProcess* p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
            delete p;
        }
    }

    QProcess* startCopy(const QString& program = QStringLiteral(KX_TOOLBOX_EXE))
    {
        auto* process = new QProcess;
        processes.push_back(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KX_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(program, {});
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // The running copy listens once its endpoint exists in the runtime folder.
    bool waitUntilListening(QProcess* process, int endpoints = 1)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000) {
            if (process->state() == QProcess::NotRunning)
                return false;
            const QStringList sockets = QDir(home.path() + QStringLiteral("/run")).entryList({QStringLiteral("*.socket")}, QDir::System | QDir::Files);
            // The endpoint exists before the window; a request that comes before the window is
            // kept until it exists, so a short pause is enough.
            if (sockets.size() >= endpoints) {
                QThread::msleep(300);
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    TempFolder home;
    TempFolder installation;
    std::vector<QProcess*> processes;
};

} // namespace

TEST_F(SingleInstance, SecondStartEndsAndBringsTheFirstCopyToTheFront)
{
    QProcess* first = startCopy();
    ASSERT_TRUE(waitUntilListening(first));

    QProcess* second = startCopy();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    // The first copy received the request to come to the front.
    QElapsedTimer timer;
    timer.start();
    QByteArray output;
    while (timer.elapsed() < 10000 && !output.contains("Brought to the front by a second start")) {
        first->waitForReadyRead(200);
        output += first->readAllStandardError();
    }
    EXPECT_TRUE(output.contains("Brought to the front by a second start")) << output.toStdString();
}

TEST_F(SingleInstance, CopyKilledWithSigkillDoesNotBlockTheNextStart)
{
    QProcess* first = startCopy();
    ASSERT_TRUE(waitUntilListening(first));
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(10000));

    QProcess* next = startCopy();
    // It runs: it does not end by itself, and it took over the endpoint.
    EXPECT_FALSE(next->waitForFinished(3000));
    EXPECT_EQ(next->state(), QProcess::Running);

    // And it is the one copy now: a further start ends at once.
    QProcess* third = startCopy();
    ASSERT_TRUE(third->waitForFinished(30000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(next->state(), QProcess::Running);
}

TEST_F(SingleInstance, InstallationsInDifferentFoldersRunSideBySide)
{
    // The same program installed a second time in another folder: a hard link where the file
    // system allows one (the path is what counts), else a copy.
    const QString other = installation.path() + QStringLiteral("/brontavane-kx-toolbox");
    if (::link(KX_TOOLBOX_EXE, other.toLocal8Bit().constData()) != 0) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_TOOLBOX_EXE), other));
    }
    ASSERT_TRUE(QFile::setPermissions(other, QFile::permissions(QStringLiteral(KX_TOOLBOX_EXE))));

    QProcess* first = startCopy();
    ASSERT_TRUE(waitUntilListening(first));
    QProcess* second = startCopy(other);
    ASSERT_TRUE(waitUntilListening(second, 2));
    EXPECT_FALSE(second->waitForFinished(2000));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(second->state(), QProcess::Running);

    // Each installation still runs once: a further start of the second one ends at once.
    QProcess* third = startCopy(other);
    ASSERT_TRUE(third->waitForFinished(30000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(second->state(), QProcess::Running);
}

// Real starts of the program: one running copy per executable path, also after a crash.
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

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

    QProcess* startCopy()
    {
        auto* process = new QProcess;
        processes.push_back(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KX_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(QStringLiteral(KX_TOOLBOX_EXE), {});
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // The running copy listens once its endpoint exists in the runtime folder.
    bool waitUntilListening(QProcess* process)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000) {
            if (process->state() == QProcess::NotRunning)
                return false;
            const QStringList sockets = QDir(home.path() + QStringLiteral("/run")).entryList({QStringLiteral("*.socket")}, QDir::System | QDir::Files);
            // The endpoint exists before the window; a request that comes before the window is
            // kept until it exists, so a short pause is enough.
            if (!sockets.isEmpty()) {
                QThread::msleep(300);
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    TempFolder home;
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

#include "tests/support/RunAtScreenSize.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>

namespace {

const QString SizeVariable = QStringLiteral("KX_TEST_SCREEN_SIZE");

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

ChildTestRun runTestsAtScreenSize(const QSize& screen, const QString& gtestFilter)
{
    // The offscreen platform takes its screens from a configuration file.
    TempFolder temp;
    const QString config = temp.write(
        QStringLiteral("screen.json"),
        QStringLiteral(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": %1, "height": %2,)"
                       R"( "logicalDpi": 96, "logicalBase": 96, "dpr": 1}]})")
            .arg(screen.width())
            .arg(screen.height())
            .toUtf8());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    environment.insert(SizeVariable, sizeText(screen));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + gtestFilter});
    ChildTestRun run;
    // A box nobody answers would hold the child: it fails the test instead of hanging it.
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit) {
        child.kill();
        child.waitForFinished();
        run.output = QStringLiteral("the child test program did not end normally: ") + child.errorString() + '\n' +
                     QString::fromLocal8Bit(child.readAll());
        return run;
    }
    run.exitCode = child.exitCode();
    run.output = QString::fromLocal8Bit(child.readAll());
    return run;
}

bool screenSizeAsAsked(QString& seen)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    seen = screen ? sizeText(screen->geometry().size()) : QStringLiteral("no screen");
    return !qEnvironmentVariableIsSet(qPrintable(SizeVariable)) || qEnvironmentVariable(qPrintable(SizeVariable)) == seen;
}

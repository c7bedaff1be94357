// The software update says what really happened: the update password the user typed is the one
// sent, also after the instrument closed the login the user took long over; a login that fails
// for another reason ends the update with that reason; the upload is one progress line, to 100 %.
#include "core/model/GlobalVariables.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InternalInstrument.h"
#include "instrument/ui/InstrumentLogView.h"
#include "instrument/ui/KX_UpdateBrontavane.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument-ui/SimulatorWindowSupport.h"
#include "tests/instrument-ui/UpdatePackage.h"
#include "tests/instrument-ui/UpdateWindowOnAnInstrumentThatGoes.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

std::string text(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

int count(const QString& log, const QString& what) { return int(log.count(what)); }

// A connection of this program to address:22 that the peer has closed (the socket waits for the
// program to close its end): the kernel's table of TCP sockets says so.
bool aConnectionClosedBy(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    quint32 ip = 0;
    for (int i = 0; i < 4; ++i)
        ip |= parts.value(i).toUInt() << (8 * i);
    const QString remote = QStringLiteral("%1:0016").arg(ip, 8, 16, QLatin1Char('0')).toUpper();
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && QString::fromLatin1(fields[2]) == remote && fields[3] == "08") // CLOSE_WAIT
            return true;
    }
    return false;
}

// The prompter of a user who takes long over the second password: it answers once the instrument
// has closed the login that waits for it.
class SlowTypist : public FakePrompter {
public:
    explicit SlowTypist(const InstrumentSim& sim) : _sim(sim) {}
    std::optional<QString> askPassword(const QString& title, const QString& label) override
    {
        if (++_asked == 2) {
            QElapsedTimer waited;
            waited.start();
            while (!aConnectionClosedBy(_sim.host()) && waited.elapsed() < 60000) {
                QCoreApplication::processEvents();
                QThread::msleep(50);
            }
            closedWhileTyping = aConnectionClosedBy(_sim.host());
        }
        return FakePrompter::askPassword(title, label);
    }
    bool closedWhileTyping = false;

private:
    const InstrumentSim& _sim;
    int _asked = 0;
};

class UpdateOutcomes : public SimulatorWindowTest {
protected:
    std::shared_ptr<TInternalInstrument> instrumentAt(const InstrumentSim& sim)
    {
        auto instrument = std::make_shared<TInternalInstrument>(sim.serial());
        instrument->setConnectedIP(sim.host());
        return instrument;
    }

    const UpdateSettingsScope restore;
};

} // namespace

// The stored update password is refused, then a wrong one typed; while the user types the right
// one the instrument closes the login that waits. The password typed goes over a new connection:
// no other password is tried, and the update runs.
TEST_F(UpdateOutcomes, TheUpdatePasswordTypedIsTheOneSentAfterTheInstrumentClosedTheLogin)
{
    InstrumentSim::Options options;
    options.address = QStringLiteral("127.0.0.41");
    options.extraConfig = QStringLiteral("LoginGraceTime 3");
    InstrumentSim sim(options);
    start(sim);
    SlowTypist prompter(sim);
    InstrumentLinkSettings::setUpdatePassword(QStringLiteral("not-the-update-password"));
    const QString package = makeUpdatePackage(home, QStringLiteral("slow.tar"));
    TfrmUpdateBrontavane window;
    window.initData(nullptr, instrumentAt(sim));
    window.show();
    prompter.answers = {PromptAnswer::Yes, PromptAnswer::No}; // proceed; do not remember the password
    prompter.fileAnswers.push_back(package);
    prompter.passwordAnswers = {QStringLiteral("nor-this-one"), sim.password()};
    const int refusedBefore = count(sim.sshdLog(), QStringLiteral("Failed password"));

    EXPECT_TRUE(window.btnUpdateClick()) << text(window.logLines()) << "\n" << text(prompter.messages);

    EXPECT_TRUE(prompter.closedWhileTyping) << "the instrument did not close the login while the user typed";
    // The stored password and the wrong one typed, nothing else.
    EXPECT_EQ(count(sim.sshdLog(), QStringLiteral("Failed password")) - refusedBefore, 2) << sim.sshdLog().toStdString();
    EXPECT_TRUE(sim.exists(QStringLiteral("/updates/slow.tar")));
    EXPECT_EQ(prompter.messages.size(), 1) << text(prompter.messages); // "Update process completed."
    EXPECT_TRUE(prompter.messages.filter(QStringLiteral("refused")).isEmpty()) << text(prompter.messages);
}

// A login that fails for another reason than the password ends the update with that reason, in
// one box, the window's log and the log file; nothing logs in again with another password.
TEST_F(UpdateOutcomes, AnUpdateLoginThatFailsForAnotherReasonEndsTheUpdateWithThatReason)
{
    InstrumentSim sim(at(QStringLiteral("127.0.0.42")));
    start(sim);
    FakePrompter prompter;
    InstrumentLinkSettings::setUpdatePassword(sim.password());
    const QString package = makeUpdatePackage(home, QStringLiteral("gone.tar"));
    UpdateWindowOnAnInstrumentThatGoes window(sim);
    window.initData(nullptr, instrumentAt(sim));
    window.show();
    prompter.answers = {PromptAnswer::Yes};
    prompter.fileAnswers.push_back(package);
    EXPECT_FALSE(window.btnUpdateClick());

    const QString failed = QStringLiteral("Update process failed: could not log in to the instrument: ");
    const QStringList lines = window.logLines().filter(failed);
    ASSERT_EQ(lines.size(), 1) << text(window.logLines());
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Connection refused"))) << lines[0].toStdString();
    ASSERT_EQ(prompter.messages.size(), 1) << text(prompter.messages);
    EXPECT_TRUE(prompter.messages[0].startsWith(lines[0])) << prompter.messages[0].toStdString();
    EXPECT_TRUE(readFileBytes(home.file(QStringLiteral("gone.log"))).contains(lines[0].toLatin1()));
    EXPECT_TRUE(window.btnUpdate->isEnabled());
}

// The upload is one line that follows it and ends at 100 % before the package is unpacked.
TEST_F(UpdateOutcomes, TheUploadIsOneProgressLineThatEndsAt100)
{
    InstrumentSim sim(at(QStringLiteral("127.0.0.43")));
    start(sim);
    FakePrompter prompter;
    InstrumentLinkSettings::setUpdatePassword(sim.password());
    // Large enough to report many percents on its way.
    home.write(QStringLiteral("pkg-big.tar/filler.bin"), QByteArray(4 * 1024 * 1024, 'f'));
    const QString package = makeUpdatePackage(home, QStringLiteral("big.tar"));
    TfrmUpdateBrontavane window;
    window.initData(nullptr, instrumentAt(sim));
    window.show();
    prompter.answers = {PromptAnswer::Yes};
    prompter.fileAnswers.push_back(package);
    ASSERT_TRUE(window.btnUpdateClick()) << text(window.logLines());

    const QStringList log = window.logLines();
    EXPECT_EQ(log.filter(QStringLiteral("Current file ")), QStringList{QStringLiteral("Current file 100% done")}) << text(log);
    EXPECT_LT(log.indexOf(QStringLiteral("Current file 100% done")),
              log.indexOf(QStringLiteral("Unpacking update package in Brontavane KX.")));
    EXPECT_EQ(InstrumentLogView::asWritten(window.Memo1->toPlainText()).split(QLatin1Char('\n')), log);
}

// "Stop" while the package is uploaded is told as a stop: no box, and no line of the window's log
// or of the log file says "Aborted" or calls it a failure.
TEST_F(UpdateOutcomes, AStopDuringTheUploadIsToldAsAStop)
{
    InstrumentSim sim(at(QStringLiteral("127.0.0.44")));
    start(sim);
    FakePrompter prompter;
    InstrumentLinkSettings::setUpdatePassword(sim.password());
    // Large enough to be under way when "Stop" comes.
    const QString package = home.write(QStringLiteral("stopped.tar"), QByteArray(64 * 1024 * 1024, 't'));
    TfrmUpdateBrontavane window;
    window.initData(nullptr, instrumentAt(sim));
    window.show();
    prompter.answers = {PromptAnswer::Yes};
    prompter.fileAnswers.push_back(package);
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!window.logLines().filter(QStringLiteral("Current file ")).isEmpty() && window.btnStop->isEnabled()) {
            user.stop();
            window.btnStop->click();
        }
    });
    user.start(10);
    EXPECT_FALSE(window.btnUpdateClick());
    user.stop();

    const QStringList log = window.logLines();
    const QString file = QString::fromLatin1(readFileBytes(home.file(QStringLiteral("stopped.log"))));
    EXPECT_TRUE(prompter.messages.isEmpty()) << text(prompter.messages);
    EXPECT_TRUE(log.contains(QStringLiteral("Update process stopped. Nothing was installed."))) << text(log);
    EXPECT_TRUE(log.filter(QStringLiteral("Aborted")).isEmpty()) << text(log);
    EXPECT_TRUE(log.filter(QStringLiteral("failed")).isEmpty()) << text(log);
    EXPECT_FALSE(file.contains(QStringLiteral("Aborted"))) << file.toStdString();
    EXPECT_FALSE(file.contains(QStringLiteral("failed"))) << file.toStdString();
}

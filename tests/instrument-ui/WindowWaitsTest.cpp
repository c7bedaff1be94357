// The windows that talk to the instrument keep answering while a hung instrument (it accepts the
// connection and says nothing) is connected, and their "Stop" ends the wait: the update window
// and "Connect new instrument". An update package that did not arrive whole, stopped midway or
// refused by a full disk, is not left on the instrument looking complete.
#include "app/explorer/ProjectExplorerCommands.h"
#include "app/mainwindow/MainForm.h"
#include "core/model/GlobalVariables.h"
#include "instrument/InstrumentHandler.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InternalInstrument.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/SshComponents.h"
#include "instrument/ui/InstrumentIPDialog.h"
#include "instrument/ui/KX_UpdateBrontavane.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument-sim/SilentPeer.h"
#include "tests/instrument-ui/UpdatePackage.h"
#include "tests/support/EventGapMeter.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/KxHomeScope.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A second address of the private network whose port 22 accepts and never answers.
const QString HungAddress = QStringLiteral("127.0.0.2");
constexpr int StopAfterMs = 400;

// How long the connection waits for the hung instrument: left to time out, long enough that a wait
// that does not answer stands out; to be stopped, far longer than "Stop" may take.
int connectTimeoutMs(bool stop)
{
    return stop ? AnsweringWindow::StoppedWaitTimeoutMs : AnsweringWindow::TimedOutWaitMs;
}

// The update window whose connections wait `ms` for the instrument.
class UpdateWindow : public TfrmUpdateBrontavane {
public:
    void connectWithin(int ms)
    {
        if (!myKX)
            FormShow();
        myKX->setConnectTimeout(ms);
        sshComponent->ConnectTimeoutMs = ms;
    }
};

// Clicks the button `find` gives once it exists and is enabled, `afterMs` from now.
void clickLater(int afterMs, const std::function<QPushButton*()>& find)
{
    QTimer::singleShot(afterMs, qApp, [find] {
        if (QPushButton* button = find(); button != nullptr && button->isEnabled())
            button->click();
    });
}

struct WindowWait {
    const char* name;
    // Runs the window's command against the hung address; `stop`: "Stop" is clicked midway.
    // The log or messages that tell what happened.
    std::function<QStringList(const TempFolder&, FakePrompter&, bool stop)> run;
    const char* stoppedLine; // in what run() returns after "Stop"; none: nothing is said
};

QStringList updateWindow(const TempFolder& temp, FakePrompter& prompter, bool stop)
{
    auto instrument = std::make_shared<TInternalInstrument>(QStringLiteral("KX1234"));
    instrument->setConnectedIP(HungAddress);
    UpdateWindow window;
    window.initData(nullptr, instrument);
    window.show();
    window.connectWithin(connectTimeoutMs(stop));
    prompter.answers = {PromptAnswer::Yes};
    prompter.fileAnswers.push_back(makeUpdatePackage(temp, QStringLiteral("hung.tar")));
    if (stop)
        clickLater(StopAfterMs, [&window] { return window.btnStop; });
    const bool updated = window.btnUpdateClick();
    EXPECT_FALSE(updated);
    EXPECT_TRUE(window.btnUpdate->isEnabled());
    EXPECT_FALSE(window.btnStop->isEnabled());
    return window.logLines() + prompter.messages;
}

QStringList connectNewInstrument(const TempFolder&, FakePrompter& prompter, bool stop)
{
    TfBrontavaneUtilitySoftwareMain main;
    main.getInstrumentHandler()->connector().setConnectTimeout(connectTimeoutMs(stop));
    main.explorerCommands()->execInstrumentDialog = [stop](QDialog& dialog) {
        auto& form = dynamic_cast<TInstrumentIPForm&>(dialog);
        form.cmbIPAdress->setEditText(HungAddress);
        form.btnConnectClick();
        if (stop)
            clickLater(StopAfterMs, [&form] { return form.isConnecting() ? form.btnCancel : nullptr; });
        return form.result();
    };
    main.projectExplorer()->setCurrentItem(main.getInstrumentsNode());
    main.explorerCommands()->miConnectNewInstrumentClick();
    EXPECT_EQ(main.getInstrumentsNode()->childCount(), 0);
    main.close();
    return prompter.messages;
}

} // namespace

TEST(WindowWaits, TheWindowsAnswerWhileAHungInstrumentIsConnectedAndStopEndsTheWait)
{
    InstrumentSim sim; // its private network holds the hung address too
    KX_START_SIM_OR_SKIP(sim);
    SilentPeer hung(HungAddress, 22);
    ASSERT_TRUE(hung.listening());
    const UpdateSettingsScope restore;
    const WindowWait cases[] = {
        {"update window", updateWindow, "Update process stopped. Nothing was installed."},
        {"Connect new instrument", connectNewInstrument, nullptr},
    };
    for (const WindowWait& c : cases) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stop ? ", stopped" : ", timed out"));
            TempFolder temp;
            KxHomeScope home(temp.path());
            FakePrompter prompter;
            InstrumentLinkSettings::setRootPassword(sim.password());
            InstrumentLinkSettings::setUpdatePassword(sim.password());
            InstrumentLinkSettings::setKnownHostsFile(temp.file(QStringLiteral("known_hosts")));
            QElapsedTimer running;
            running.start();
            EventGapMeter gaps;
            const QStringList said = c.run(temp, prompter, stop);
            gaps.stop();
            const qint64 took = running.elapsed();
            // A wait that does not answer holds the window for its whole time-out.
            EXPECT_LT(gaps.longestGapMs(), AnsweringWindow::LongestGapMs) << said.join('|').toStdString();
            if (stop) {
                EXPECT_LT(took, AnsweringWindow::StopEndsWithinMs) << "\"Stop\" did not end the wait";
                if (c.stoppedLine != nullptr)
                    EXPECT_TRUE(said.contains(QLatin1String(c.stoppedLine))) << said.join('|').toStdString();
                else
                    EXPECT_TRUE(said.isEmpty()) << said.join('|').toStdString();
                EXPECT_FALSE(said.contains(QStringLiteral("Error"))) << said.join('|').toStdString();
            } else {
                EXPECT_GE(took, connectTimeoutMs(stop)) << said.join('|').toStdString();
            }
        }
    }
}

namespace {

// The update window on `sim`, its host key trusted and its passwords set, with a package of `bytes`
// to upload ("Yes" to the question, the package chosen).
struct UpdateOnSim {
    UpdateOnSim(const InstrumentSim& sim, qsizetype bytes)
    {
        InstrumentLinkSettings::setRootPassword(sim.password());
        InstrumentLinkSettings::setUpdatePassword(sim.password());
        InstrumentLinkSettings::setKnownHostsFile(temp.file(QStringLiteral("known_hosts")));
        trusted = sim.trustHostKey(temp.file(QStringLiteral("known_hosts")));
        // Never unpacked: what matters is how far its upload gets.
        prompter.answers = {PromptAnswer::Yes};
        prompter.fileAnswers.push_back(temp.write("big.tar", QByteArray(bytes, 't')));
        auto instrument = std::make_shared<TInternalInstrument>(sim.serial());
        instrument->setConnectedIP(sim.host());
        window.initData(nullptr, instrument);
        window.show();
    }
    QString log() const { return window.logLines().join('\n'); }

    const UpdateSettingsScope restore;
    TempFolder temp;
    KxHomeScope home{temp.path()};
    FakePrompter prompter;
    bool trusted = false;
    TfrmUpdateBrontavane window;
};

const QString Package = QStringLiteral("/updates/big.tar");
const QString Stayed = QStringLiteral("The incomplete /updates/big.tar stayed on the instrument");

} // namespace

// "Stop" while the update package is uploaded. Where it lands decides what can be done: while a
// write waits, the link is given up with the package half there, and the log says that it stayed;
// between two writes the link is still usable, and the incomplete package is removed. Either is
// sound; an incomplete package left without a word, or said to stay where it is not, is not.
TEST(WindowWaits, AnUploadStoppedMidwayRemovesTheIncompletePackageOrSaysThatItStayed)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    constexpr qsizetype Bytes = 64 * 1024 * 1024; // large enough to be under way when "Stop" comes
    UpdateOnSim update(sim, Bytes);
    ASSERT_TRUE(update.trusted);
    // "Stop" once the upload reports its first progress.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!update.window.logLines().filter(QStringLiteral("Current file")).isEmpty() && update.window.btnStop->isEnabled())
            update.window.btnStop->click();
    });
    watch.start(10);
    EXPECT_FALSE(update.window.btnUpdateClick());
    watch.stop();
    const QString log = update.log();
    EXPECT_TRUE(log.contains(QStringLiteral("Update process stopped. Nothing was installed."))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Unpacking"))) << log.toStdString();
    EXPECT_TRUE(update.prompter.messages.isEmpty()) << update.prompter.messages.join('|').toStdString();
    if (log.contains(Stayed)) {
        EXPECT_TRUE(sim.exists(Package)) << "said to stay, but it is not there";
        EXPECT_LT(sim.readFile(Package).size(), Bytes);
    } else {
        EXPECT_FALSE(sim.exists(Package)) << "the incomplete package stayed without a word: " << log.toStdString();
    }
}

// The instrument's disk fills during the upload: the server refuses the write, the link stays
// usable, and the incomplete package is removed (not said to stay); the failure is shown.
TEST(UpdateUpload, APackageThatDoesNotFitOnTheInstrumentIsRemoved)
{
    InstrumentSim::Options options;
    options.updatesDiskBytes = 1024 * 1024;
    InstrumentSim sim(options);
    KX_START_SIM_OR_SKIP(sim);
    UpdateOnSim update(sim, 4 * 1024 * 1024);
    ASSERT_TRUE(update.trusted);
    EXPECT_FALSE(update.window.btnUpdateClick());
    const QString log = update.log();
    EXPECT_FALSE(sim.exists(Package)) << "the incomplete package stayed on the instrument: " << log.toStdString();
    EXPECT_FALSE(log.contains(Stayed)) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Unpacking"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("completed"))) << log.toStdString();
    EXPECT_EQ(update.prompter.messages.size(), 1) << "the failure is shown: " << update.prompter.messages.join('|').toStdString();
    EXPECT_TRUE(QDir(sim.path(QStringLiteral("/updates"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "nothing else of the upload stayed either";
}

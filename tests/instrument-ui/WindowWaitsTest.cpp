// The windows that talk to the instrument keep answering while a hung instrument (it accepts the
// connection and says nothing) is connected, and their "Stop" ends the wait: the update window
// and "Connect new instrument".
#include "app/explorer/ProjectExplorerCommands.h"
#include "app/mainwindow/MainForm.h"
#include "core/model/GlobalVariables.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InternalInstrument.h"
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
constexpr qint64 MaxGapMs = 200;
constexpr int StopAfterMs = 400;
// The client's connect time-out.
constexpr qint64 ConnectTimeoutMs = 5000;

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
    TfrmUpdateBrontavane window;
    window.initData(nullptr, instrument);
    window.show();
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
            EXPECT_LE(gaps.longestGapMs(), MaxGapMs) << said.join('|').toStdString();
            if (stop) {
                EXPECT_LT(took, ConnectTimeoutMs) << "\"Stop\" did not end the wait";
                if (c.stoppedLine != nullptr)
                    EXPECT_TRUE(said.contains(QLatin1String(c.stoppedLine))) << said.join('|').toStdString();
                else
                    EXPECT_TRUE(said.isEmpty()) << said.join('|').toStdString();
                EXPECT_FALSE(said.contains(QStringLiteral("Error"))) << said.join('|').toStdString();
            } else {
                EXPECT_GE(took, ConnectTimeoutMs) << said.join('|').toStdString();
            }
        }
    }
}

// "Stop" while the update package is uploaded: the link is given up with the package half there,
// and the log says that the incomplete file stayed on the instrument.
TEST(WindowWaits, AnUploadStoppedMidwaySaysThatTheIncompletePackageStayed)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    TempFolder temp;
    KxHomeScope home(temp.path());
    FakePrompter prompter;
    const UpdateSettingsScope restore;
    InstrumentLinkSettings::setRootPassword(sim.password());
    InstrumentLinkSettings::setUpdatePassword(sim.password());
    InstrumentLinkSettings::setKnownHostsFile(temp.file(QStringLiteral("known_hosts")));
    ASSERT_TRUE(sim.trustHostKey(temp.file(QStringLiteral("known_hosts"))));
    // Large enough to be under way when "Stop" comes; never unpacked.
    const QString package = temp.write("big.tar", QByteArray(64 * 1024 * 1024, 't'));
    auto instrument = std::make_shared<TInternalInstrument>(sim.serial());
    instrument->setConnectedIP(sim.host());
    TfrmUpdateBrontavane window;
    window.initData(nullptr, instrument);
    window.show();
    prompter.answers = {PromptAnswer::Yes};
    prompter.fileAnswers.push_back(package);
    // "Stop" once the upload reports its first progress.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!window.logLines().filter(QStringLiteral("Current file")).isEmpty() && window.btnStop->isEnabled())
            window.btnStop->click();
    });
    watch.start(10);
    EXPECT_FALSE(window.btnUpdateClick());
    watch.stop();
    const QString log = window.logLines().join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("The incomplete /updates/big.tar stayed on the instrument"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Update process stopped. Nothing was installed."))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Unpacking"))) << log.toStdString();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    EXPECT_LT(sim.readFile(QStringLiteral("/updates/big.tar")).size(), 64 * 1024 * 1024);
}

// "Connect new instrument" and an instrument's "Connect" say what happened: a connection that fails
// says why in its box, a Stop (while connecting, or while the serial number is read) brings no box
// and the status bar says it stopped, and no instrument is added or marked connected.
#include "app/explorer/ProjectExplorerCommands.h"
#include "app/mainwindow/MainForm.h"
#include "instrument/InstrumentHandler.h"
#include "instrument/InternalInstrument.h"
#include "instrument/ui/InstrumentIPDialog.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/instrument-sim/SilentPeer.h"
#include "tests/instrument-ui/HostileSftp.h"
#include "tests/instrument-ui/SimulatorWindowSupport.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/KxHomeScope.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Nothing listens there in the test's private network: the connection is refused.
const QString Refusing = QStringLiteral("127.0.0.9");
// Takes the connection and never sends a byte.
const QString Silent = QStringLiteral("127.0.0.10");

std::string text(const QStringList& lines) { return lines.join(QLatin1Char('|')).toStdString(); }

class ConnectOutcomes : public SimulatorWindowTest {
protected:
    // Connects `address` through the explorer: "Connect new instrument" on the "KX Instruments" node,
    // or "Connect" on the instrument's node. `stopWhen`, when set, says when to press "Stop" in the
    // dialog, which shows while it connects.
    void connect(TfBrontavaneUtilitySoftwareMain& main, const std::shared_ptr<TInternalInstrument>& instrument,
                 const QString& address, const std::function<bool()>& stopWhen)
    {
        bool stopped = false;
        QTimer user;
        main.explorerCommands()->execInstrumentDialog = [&](QDialog& dialog) {
            auto& form = dynamic_cast<TInstrumentIPForm&>(dialog);
            form.cmbIPAdress->setEditText(address);
            form.btnConnectClick();
            if (stopWhen) {
                QObject::connect(&user, &QTimer::timeout, [&] {
                    if (!stopped && form.isConnecting() && stopWhen()) {
                        stopped = true;
                        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
                    }
                });
                user.start(20);
            }
            return form.result();
        };
        QTreeWidgetItem* node = main.getInstrumentsNode();
        if (instrument)
            for (int i = 0; i < node->childCount(); ++i)
                if (node->child(i)->text(0) == instrument->SerialNumber())
                    node = node->child(i);
        const QString command = instrument ? QStringLiteral("miInstrumentConnect") : QStringLiteral("miConnectNewInstrument");
        QMenu* popup = nullptr;
        main.explorerCommands()->execPopup = [&](QMenu* menu, const QPoint&) { popup = menu; };
        QTreeWidget* tree = main.projectExplorer();
        main.getInstrumentsNode()->setExpanded(true);
        tree->scrollToItem(node);
        const QPoint point = tree->visualItemRect(node).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, tree->viewport()->mapToGlobal(point));
        QApplication::sendEvent(tree->viewport(), &event);
        ASSERT_NE(popup, nullptr);
        QAction* action = popup->findChild<QAction*>(command);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        user.stop();
        if (stopWhen) {
            EXPECT_TRUE(stopped) << "Stop was never pressed";
        }
    }

    FakePrompter prompter;
};

} // namespace

// A connection that fails says why, for a new instrument and for a known one.
TEST_F(ConnectOutcomes, AConnectionThatFailsSaysWhy)
{
    SilentPeer silent(Silent, 22);
    ASSERT_TRUE(silent.listening());
    InstrumentSim refusing(hostileSftpOptions(HostileSftp::HugeVersion, QStringLiteral("127.0.0.27")));
    ASSERT_NO_FATAL_FAILURE(start(refusing, true));
    struct Case {
        const char* what;
        QString address;
        QString reason;
    };
    const Case cases[] = {
        {"an address that refuses the connection", Refusing, QStringLiteral("Connection refused")},
        {"an address that sends no banner", Silent, QStringLiteral("did not answer within 5 s")},
        {"an instrument that refuses to start SFTP", refusing.host(), QStringLiteral("Could not start SFTP: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder caseHome; // a list of instruments of its own
        KxHomeScope caseScope(caseHome.path());
        TfBrontavaneUtilitySoftwareMain main;
        main.show();
        prompter.messages.clear();
        connect(main, nullptr, c.address, {});
        ASSERT_EQ(prompter.messages.size(), 1) << text(prompter.messages);
        EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("Could not connect to an instrument at ") + c.address))
            << prompter.messages[0].toStdString();
        EXPECT_TRUE(prompter.messages[0].contains(c.reason)) << prompter.messages[0].toStdString();
        EXPECT_EQ(main.getInstrumentsNode()->childCount(), 0);

        const auto known = main.getInstrumentHandler()->createInstrument(QStringLiteral("KX0042"));
        prompter.messages.clear();
        connect(main, known, c.address, {});
        ASSERT_EQ(prompter.messages.size(), 1) << text(prompter.messages);
        EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("KX0042 failed to connect with IP: ") + c.address + '\n'))
            << prompter.messages[0].toStdString();
        EXPECT_TRUE(prompter.messages[0].contains(c.reason)) << prompter.messages[0].toStdString();
        EXPECT_FALSE(known->IsConnected());
        main.close();
    }
}

// A Stop while connecting, or while the serial number is read, brings no box: the status bar says
// it stopped, and nothing is added or marked connected.
TEST_F(ConnectOutcomes, AStopWhileConnectingIsNoError)
{
    SilentPeer silent(Silent, 22);
    ASSERT_TRUE(silent.listening());
    // An instrument that answers everything but the serial number file.
    InstrumentSim sim(hostileSftpOptions(HostileSftp::HangOn, QStringLiteral("127.0.0.28"), "/etc/hostname"));
    ASSERT_NO_FATAL_FAILURE(start(sim, true));
    QElapsedTimer connecting;
    QElapsedTimer sinceLogin;
    int logins = 0;
    struct Case {
        const char* what;
        QString address;
        std::function<bool()> stopWhen;
    };
    const Case cases[] = {
        {"while it waits for the instrument's banner", Silent,
         [&] { return connecting.elapsed() > 300; }},
        {"while the serial number is read", sim.host(),
         [&] {
             // Logged in, and the SFTP session started a while ago: the serial number is asked for.
             if (loginsAccepted(sim) <= logins)
                 return false;
             if (!sinceLogin.isValid())
                 sinceLogin.start();
             return sinceLogin.elapsed() > 500;
         }},
    };
    for (const Case& c : cases) {
        for (const bool known : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (known ? ", Connect" : ", Connect new instrument"));
            TempFolder caseHome; // a list of instruments of its own
            KxHomeScope caseScope(caseHome.path());
            TfBrontavaneUtilitySoftwareMain main;
            main.show();
            std::shared_ptr<TInternalInstrument> instrument;
            if (known)
                instrument = main.getInstrumentHandler()->createInstrument(sim.serial());
            prompter.messages.clear();
            logins = loginsAccepted(sim);
            sinceLogin.invalidate();
            connecting.start();
            connect(main, instrument, c.address, c.stopWhen);
            EXPECT_TRUE(prompter.messages.isEmpty()) << text(prompter.messages);
            EXPECT_EQ(main.statusText(), QStringLiteral("Connecting to ") + c.address + QStringLiteral(" was stopped."));
            EXPECT_EQ(main.getInstrumentsNode()->childCount(), known ? 1 : 0);
            if (instrument) {
                EXPECT_FALSE(instrument->IsConnected());
            }
            main.close();
            sim.killSessions();
        }
    }
}

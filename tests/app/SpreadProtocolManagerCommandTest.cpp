// The explorer's "Import/Export spread and protocol": the manager for the instrument, once.
#include "app/mainwindow/SpreadProtocolManagerCommand.h"
#include "core/model/GlobalVariables.h"
#include "instrument/InternalInstrument.h"
#include "protocols/ui/RIP_ProtocolHandlingForm.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

TEST(SpreadProtocolManagerCommand, OpensTheManagerForTheInstrumentOnce)
{
    FakePrompter prompter;
    TempFolder tmp;
    // Both folders in the test's own (the manager makes its working folder when missing).
    SpreadsAndProtocolsDirectory = tmp.file("protocols");
    ProtocolManagerDirectory = tmp.file("protocols");
    tmp.write("protocols/a.xml", "<Spread><Name> A </Name><Description> d </Description></Spread>");
    QWidget owner;
    const auto instrument = std::make_shared<TInternalInstrument>(QStringLiteral("KX0042"));
    int shown = 0;
    openSpreadProtocolManagerWindow(&owner, instrument, [&](QDialog& dialog) {
        ++shown;
        auto* window = qobject_cast<TfrmProtocolHandling*>(&dialog);
        EXPECT_NE(window, nullptr);
        if (!window)
            return 0;
        EXPECT_EQ(window->parent(), &owner);
        EXPECT_EQ(window->edtXMLPathPC->text(), tmp.file("protocols"));
        EXPECT_EQ(window->tvComputerFiles->findItems("a.xml", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
        // Not connected: no instrument side.
        EXPECT_EQ(window->grpInstrument->title(), QStringLiteral("Instrument"));
        EXPECT_EQ(window->tvInstrumentFiles->topLevelItemCount(), 0);
        // A second command while it is open brings it to the front instead of a second one.
        window->show();
        openSpreadProtocolManagerWindow(&owner, instrument, [&](QDialog&) { return ++shown; });
        EXPECT_EQ(owner.findChildren<TfrmProtocolHandling*>().size(), 1);
        return 0;
    });
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(owner.findChildren<TfrmProtocolHandling*>().isEmpty()); // released when it closes
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    SpreadsAndProtocolsDirectory.clear();
    ProtocolManagerDirectory.clear();
}

TEST(SpreadProtocolManagerCommand, TheLinkOutlivesTheWindow)
{
    // The window lets go of the link's events when it is destroyed: the link must still be there.
    // A held token shows it (under ASan a link destroyed first is a use after free as well).
    FakePrompter prompter;
    TempFolder tmp;
    // Both folders in the test's own (the manager makes its working folder when missing).
    SpreadsAndProtocolsDirectory = tmp.file("protocols");
    ProtocolManagerDirectory = tmp.file("protocols");
    QWidget owner;
    const auto instrument = std::make_shared<TInternalInstrument>(QStringLiteral("KX0042"));
    const auto token = std::make_shared<int>(0);
    openSpreadProtocolManagerWindow(&owner, instrument, [&](QDialog& dialog) {
        auto* window = qobject_cast<TfrmProtocolHandling*>(&dialog);
        EXPECT_NE(window, nullptr);
        if (window && window->instrumentLink())
            window->instrumentLink()->keepAlive = [token] { ++*token; };
        return 0;
    });
    EXPECT_EQ(token.use_count(), 1);
    SpreadsAndProtocolsDirectory.clear();
    ProtocolManagerDirectory.clear();
}

// Tool windows docked as tab pages, popped out, docked back and closed, against the real widgets.
#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "framework/WindowToolBase.h"
#include "common/KXException.h"
#include "common/MM_Common.h"

#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {

// A view that records what its host window and the tab host call, into a log that outlives it.
class RecordingFrame : public TWindowToolBaseFrame {
public:
    // The caption and hint set here become the tab text and the tab tooltip ("A hint") when the
    // window is added to the host, and the tests compare against both.
    RecordingFrame(const QString& name, QStringList* log) : TWindowToolBaseFrame(TWindowBaseParams{}), name(name), log(log)
    {
        setCaption(name);
        setHint(name + QStringLiteral(" hint"));
    }
    // Writes through the log pointer, so the list must still exist when the frame is destroyed; in
    // the fixture the log is declared before the host and therefore destroyed after it.
    ~RecordingFrame() override { *log << name + QStringLiteral(":destroyed"); }
    // One entry per dock or pop-out: adding a page and popping it out each log this once in the
    // tests below.
    void handleWasDocked() override { *log << name + QStringLiteral(":docked-or-floated"); }
    // Tests expect this entry before ":destroyed", showing the closing step runs before deletion.
    void startClosing() override { *log << name + QStringLiteral(":startClosing"); }

    QString name;
    QStringList* log;
};

class Framework : public ::testing::Test {
protected:
    // Error-log lines go to a file inside the temporary folder so the not-found test can read them
    // back; clearing in TearDown stops the global from naming a file in a folder that goes away
    // with the fixture.
    void SetUp() override { ErrorLogFileName = temp.file(QStringLiteral("errorlog.txt")); }
    void TearDown() override { ErrorLogFileName.clear(); }

    TfDockableWindow* open(const QString& name)
    {
        // The window is parented to the host and takes the frame, so the fixture never deletes
        // either; addPage appends it as the last tab, which also becomes the current one.
        auto* window = new TfDockableWindow(new RecordingFrame(name, &log), &host);
        host.addPage(window);
        return window;
    }
    // Every tab shows the caption of the window at the same index of dockedWindows.
    void expectListMatchesTabs()
    {
        // Asserted first so that the loop's at(i) stays in range of the docked list.
        ASSERT_EQ(host.count(), host.getDockedWindows().size());
        for (int i = 0; i < host.count(); ++i) {
            EXPECT_EQ(host.widget(i), host.getDockedWindows().at(i)) << i;
            EXPECT_EQ(host.tabText(i), host.getDockedWindows().at(i)->getFrame()->getCaption()) << i;
        }
    }
    QStringList captions() const
    {
        QStringList c;
        for (int i = 0; i < host.count(); ++i)
            c << host.tabText(i);
        return c;
    }

    // Members are destroyed in reverse order: the host, with its windows, goes first, while the
    // log they write into on destruction and the temp folder are still alive.
    TempFolder temp;
    FakePrompter fake;
    QStringList log;
    TDockableWindowControl host;
};

} // namespace

TEST_F(Framework, NewFrameHasDefaultCaptionAndHostTakesCaptionAndHint)
{
    QStringList ownLog;
    // A raw pointer, because the window built below takes the frame as its child and deletes it.
    auto* plain = new TWindowToolBaseFrame(TWindowBaseParams{});
    EXPECT_EQ(plain->getCaption(), QStringLiteral("No caption set"));
    // The Dock button of a frame is hidden unless the frame sits in a floating window.
    EXPECT_FALSE(plain->dockButton()->isVisibleTo(plain));
    EXPECT_EQ(plain->dockButton()->text(), QStringLiteral("Dock"));
    TfDockableWindow window(plain, &host);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("No caption set"));
    EXPECT_EQ(plain->parentWidget(), &window);

    // Only a host window can take a view.
    auto frame = std::make_unique<RecordingFrame>(QStringLiteral("x"), &ownLog);
    // The frame stays in the unique_ptr because it never reaches a window; ownLog is declared
    // before it, so its destructor can still log.
    QWidget notAHost;
    EXPECT_THROW(frame->setDockableWindow(&notAHost), KXException);
}

TEST_F(Framework, DockedPagesShowCaptionHintAndFloatButtonText)
{
    TfDockableWindow* a = open(QStringLiteral("A"));
    TfDockableWindow* b = open(QStringLiteral("B"));
    expectListMatchesTabs();
    // With two pages added, the second (index 1) is current: each added page is selected.
    EXPECT_EQ(host.currentIndex(), 1);
    EXPECT_EQ(host.tabToolTip(0), QStringLiteral("A hint"));
    EXPECT_EQ(host.tabToolTip(1), QStringLiteral("B hint"));
    EXPECT_TRUE(a->isDocked());
    EXPECT_EQ(a->floatDockButton()->text(), QStringLiteral("Float"));
    EXPECT_EQ(a->floatDockButton()->toolTip(), QStringLiteral("Popups the window."));
    EXPECT_EQ(a->closeButton()->text(), QStringLiteral("Close"));
    // Each addPage logs one docked-or-floated entry, in order of adding.
    EXPECT_EQ(log, (QStringList{"A:docked-or-floated", "B:docked-or-floated"}));

    // A caption set later changes only its own tab.
    a->getFrame()->setCaption(QStringLiteral("A renamed"));
    EXPECT_EQ(captions(), (QStringList{"A renamed", "B"}));
    EXPECT_EQ(a->windowTitle(), QStringLiteral("A renamed"));
    // A later hint goes to the window's own tooltip, not to the tab's.
    b->getFrame()->setHint(QStringLiteral("new"));
    EXPECT_EQ(b->toolTip(), QStringLiteral("new"));
    // The tab tooltip is taken from the hint only when the page is added; later hints change only
    // the window's tooltip.
    EXPECT_EQ(host.tabToolTip(1), QStringLiteral("B hint"));
    EXPECT_EQ(host.getPageIndex(b), 1);
    EXPECT_EQ(host.getPage(1), b);
    // Out-of-range indexes at either end give nullptr rather than failing.
    EXPECT_EQ(host.getPage(2), nullptr);
    EXPECT_EQ(host.getPage(-1), nullptr);
}

TEST_F(Framework, PoppingOutTheMiddleTabKeepsListAndTabsInStep)
{
    open(QStringLiteral("A"));
    TfDockableWindow* b = open(QStringLiteral("B"));
    TfDockableWindow* c = open(QStringLiteral("C"));
    // Cleared so only the entries from the pop-out below are compared.
    log.clear();

    // Popping out by index removes tab 1 and makes B a visible top-level window sized like the
    // host.
    host.popupWindow(1);
    expectListMatchesTabs();
    EXPECT_EQ(captions(), (QStringList{"A", "C"}));
    EXPECT_EQ(host.getFloatingWindows(), (QList<TfDockableWindow*>{b}));
    EXPECT_TRUE(b->isWindow());
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(b->isDocked());
    EXPECT_EQ(b->floatDockButton()->text(), QStringLiteral("Dock"));
    EXPECT_EQ(b->floatDockButton()->toolTip(), QStringLiteral("Reinserts the window into the main window."));
    EXPECT_EQ(b->size(), host.size());
    EXPECT_EQ(log, (QStringList{"B:docked-or-floated"}));

    // Closing the last tab closes C, the window that is really there.
    log.clear();
    // After the pop-out the tabs are A, C, so index 1 now names C; c points to a destroyed window
    // afterwards and is not dereferenced again.
    host.closePage(1);
    EXPECT_EQ(log, (QStringList{"C:startClosing", "C:destroyed"}));
    expectListMatchesTabs();
    EXPECT_EQ(captions(), (QStringList{"A"}));

    // Docking back appends it as the last page.
    host.dockWindow(b);
    expectListMatchesTabs();
    EXPECT_EQ(captions(), (QStringList{"A", "B"}));
    EXPECT_TRUE(host.getFloatingWindows().isEmpty());
    EXPECT_FALSE(b->isWindow());
    (void)c;
}

TEST_F(Framework, AFloatingWindowShowsItsWayBackAndItsDockButtonOrCloseBoxDocksIt)
{
    open(QStringLiteral("A"));
    // The way back leads into the tab host the window came from, also for a window made without one.
    auto* b = new TfDockableWindow(new RecordingFrame(QStringLiteral("B"), &log));
    host.addPage(b);
    open(QStringLiteral("C"));
    // Shown so that isVisible() on the float/dock button reports real visibility.
    host.show();

    struct Case {
        const char* what;
        std::function<void(TfDockableWindow*)> dockBack;
    };
    // Both the Dock button and closing the floating window dock it back; close() returns false
    // because the window is reinserted, not closed.
    const Case cases[] = {
        {"its Dock button", [](TfDockableWindow* w) { w->floatDockButton()->click(); }},
        {"its close box", [](TfDockableWindow* w) { EXPECT_FALSE(w->close()); }},
    };
    for (const Case& c : cases) {
        // The index is looked up each round, since the first case leaves B as the last tab, not
        // where it started.
        host.popupWindow(host.getPageIndex(b));
        ASSERT_FALSE(b->isDocked()) << c.what;
        EXPECT_TRUE(b->floatDockButton()->isVisible()) << c.what;
        EXPECT_EQ(b->floatDockButton()->text(), QStringLiteral("Dock")) << c.what;
        // The view lies below the button, not under it.
        EXPECT_GE(b->getFrame()->geometry().top(), b->floatDockButton()->mapTo(b, QPoint(0, b->floatDockButton()->height())).y())
            << c.what;

        // Cleared so the dock-back is shown to log exactly one entry.
        log.clear();
        c.dockBack(b);
        expectListMatchesTabs();
        EXPECT_TRUE(b->isDocked()) << c.what;
        EXPECT_FALSE(b->isWindow()) << c.what;
        EXPECT_TRUE(host.getFloatingWindows().isEmpty()) << c.what;
        EXPECT_EQ(captions().last(), QStringLiteral("B")) << c.what;
        // A window docked back becomes the current page, and its tab tooltip is restored from the
        // hint.
        EXPECT_EQ(host.currentWidget(), b) << c.what;
        EXPECT_EQ(host.tabToolTip(host.count() - 1), QStringLiteral("B hint")) << c.what;
        EXPECT_FALSE(b->floatDockButton()->isVisible()) << c.what;
        EXPECT_EQ(log, (QStringList{"B:docked-or-floated"})) << c.what;
    }
    // Docked again, the caption still follows the view, once.
    b->getFrame()->setCaption(QStringLiteral("B renamed"));
    EXPECT_EQ(captions(), (QStringList{"A", "C", "B renamed"}));
    // A docked window's close box is the tab host's business: nothing docks twice.
    EXPECT_TRUE(fake.messages.isEmpty());
}

TEST_F(Framework, DockedOnlyViewRefusesToFloat)
{
    TfDockableWindow* a = open(QStringLiteral("A"));
    // The flag is set directly on the frame; popupWindow then leaves A docked and creates no
    // floating window.
    a->getFrame()->dockedOnlyBool = true;
    host.popupWindow(a);
    expectListMatchesTabs();
    EXPECT_EQ(host.count(), 1);
    EXPECT_TRUE(host.getFloatingWindows().isEmpty());
    EXPECT_TRUE(a->isDocked());
}

TEST_F(Framework, WindowNotFoundIsLoggedAndShownAndChangesNothing)
{
    TfDockableWindow* a = open(QStringLiteral("A"));
    // After this A is floating and the host has no tabs, so each call below targets a window that
    // is not docked.
    host.popupWindow(a);
    log.clear();

    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"close a floating window", [&] { host.closePage(a); }},
        {"close a stale index", [&] { host.closePage(5); }},
        {"pop out a stale index", [&] { host.popupWindow(3); }},
        {"pop out a floating window", [&] { host.popupWindow(a); }},
        {"dock nothing", [&] { host.dockWindow(nullptr); }},
    };
    for (const Case& c : cases) {
        // Cleared per case so each call is shown to raise exactly one message.
        fake.messages.clear();
        c.call();
        ASSERT_EQ(fake.messagesWithoutTime(), (QStringList{"Window not found (6)"})) << c.what;
        // Counts are unchanged after every failing call: still no tabs and the one floating
        // window.
        EXPECT_EQ(host.count(), 0) << c.what;
        EXPECT_EQ(host.getFloatingWindows().size(), 1) << c.what;
    }
    // No close, destroy or dock entries: the failing calls touched no frame.
    EXPECT_TRUE(log.isEmpty());
    // The error log is read as Latin-1 and split on CRLF, dropping the empty piece after the last
    // line; one line per case gives five.
    const QStringList lines = QString::fromLatin1(readFileBytes(ErrorLogFileName)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(QStringLiteral(": (6) Window not found"))) << line.toStdString();
}

TEST_F(Framework, NextAndPreviousPageWrapAround)
{
    for (const char* n : {"A", "B", "C"})
        open(QString::fromLatin1(n));
    EXPECT_EQ(host.currentIndex(), 2);
    // true moves forward: from the last index 2 it wraps to 0; false then wraps from 0 back to 2
    // and steps to 1.
    host.SelectNextPage(true);
    EXPECT_EQ(host.currentIndex(), 0);
    host.SelectNextPage(false);
    EXPECT_EQ(host.currentIndex(), 2);
    host.SelectNextPage(false);
    EXPECT_EQ(host.currentIndex(), 1);
}

TEST_F(Framework, TabPopupIsOnlyOfferedOverATab)
{
    open(QStringLiteral("A"));
    open(QStringLiteral("B"));
    // Resized and shown so that tabRect returns real geometry.
    host.resize(600, 400);
    host.show();
    const QRect second = host.tabBar()->tabRect(1);
    // Over a tab the popup is offered and the tab's index is stored as the menu tag.
    EXPECT_TRUE(host.ContextPopup(second.center()));
    EXPECT_EQ(host.getMenuTag(), 1);
    // getPageIndex takes host coordinates, so the tab-bar point is mapped to the host first.
    EXPECT_EQ(host.getPageIndex(host.tabBar()->mapTo(&host, second.center())), 1);
    // Below the tab bar no popup is offered and the earlier tag is kept.
    EXPECT_FALSE(host.ContextPopup(QPoint(second.center().x(), host.tabBar()->height() + 10)));
    EXPECT_EQ(host.getMenuTag(), 1);
    EXPECT_EQ(host.getPageIndex(QPoint(5, 300)), -1);
}

// A label that records whether a tooltip request reached it.
class TipProbe : public QLabel {
public:
    bool reached = false;
    bool event(QEvent* e) override
    {
        // Set before passing the event on, so the flag records arrival even if QLabel ignores it.
        if (e->type() == QEvent::ToolTip)
            reached = true;
        return QLabel::event(e);
    }
};

TEST(FrameworkHints, OtherTooltipsAreSuppressedOnlyWhileAHostWindowExists)
{
    TipProbe label;
    label.setToolTip(QStringLiteral("tip"));
    // Resets the flag, sends a tooltip help event synchronously and reports whether the label's
    // event handler saw it.
    auto tipReaches = [](TipProbe& w) {
        w.reached = false;
        QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), w.mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(&w, &event);
        return w.reached;
    };
    EXPECT_TRUE(tipReaches(label));
    {
        QStringList log;
        TDockableWindowControl host;
        TfDockableWindow window(new RecordingFrame(QStringLiteral("A"), &log), &host);
        // While a host window exists, the tooltip event does not reach the label.
        EXPECT_FALSE(tipReaches(label));
    }
    // The window, declared after the host, and the host are gone here, and tooltips reach the
    // label again.
    EXPECT_TRUE(tipReaches(label));
}

TEST(FrameworkRelease, TabHostReleasesFloatingWindowsWithTheirClosingStep)
{
    QStringList log;
    // QPointer becomes null when the window is deleted, so the check after the scope needs no
    // dangling pointer.
    QPointer<TfDockableWindow> floating;
    {
        TDockableWindowControl host;
        floating = new TfDockableWindow(new RecordingFrame(QStringLiteral("F"), &log), &host);
        host.addPage(floating);
        host.popupWindow(floating.data());
        ASSERT_TRUE(floating);
        log.clear();
    }
    // Destroying the host deleted the floating window too, after running its closing step.
    EXPECT_FALSE(floating);
    EXPECT_EQ(log, (QStringList{"F:startClosing", "F:destroyed"}));
}

namespace {

// A view whose closing step fails, as a view does when it cannot write what it must keep.
class FailingCloseFrame : public RecordingFrame {
public:
    using RecordingFrame::RecordingFrame;
    void startClosing() override
    {
        // Logs first, then throws, so the log shows the closing step ran even though it failed.
        RecordingFrame::startClosing();
        throw KXException(QStringLiteral("Cannot write %1 settings").arg(name));
    }
};

} // namespace

TEST(FrameworkRelease, AViewWhoseClosingStepFailsIsClosedAndTheFailureShown)
{
    struct Case {
        const char* what;
        bool floating;
    };
    // Two paths to the closing step: closing a docked tab, and releasing a floating window with
    // its host.
    const Case cases[] = {{"docked, closed by its tab", false}, {"floating, released with the tab host", true}};
    for (const Case& c : cases) {
        // A fresh prompter and log each round, so message and entry counts do not add up across
        // cases.
        FakePrompter fake;
        QStringList log;
        QPointer<TfDockableWindow> window;
        {
            TDockableWindowControl host;
            window = new TfDockableWindow(new FailingCloseFrame(QStringLiteral("P"), &log), &host);
            host.addPage(window);
            if (c.floating)
                host.popupWindow(window.data());
            else
                host.closePage(0);
            // Dock and pop-out entries differ between the cases (one or two), so all are removed
            // before comparing.
            log.removeAll(QStringLiteral("P:docked-or-floated"));
        }
        EXPECT_FALSE(window) << c.what;
        EXPECT_EQ(log, (QStringList{"P:startClosing", "P:destroyed"})) << c.what;
        // The exception's text reaches the user as a message, and the window is still destroyed.
        EXPECT_EQ(fake.messages, (QStringList{"Cannot write P settings"})) << c.what;
    }
}

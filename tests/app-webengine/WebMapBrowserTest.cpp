// The map view's real browser on local pages (never the network): it loads, keeps other sites and
// new windows out of the program, reports failed loads, and goes before its window without the
// web engine complaining.
#include "app/map/MapBrowserLoader.h"
#include "app/map/ShowOnMapToolFrame.h"
#include "app/map/webengine/WebMapBrowser.h"
#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "core/model/InternalProject.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Generous: the first page starts the web engine's processes. Nothing is timed, this only keeps a
// broken engine from hanging the test run.
constexpr int LoadWait = 60000;

// Saves a widget's picture when KX_TEST_ARTIFACTS names a folder: for people to look at.
void saveArtifact(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KX_TEST_ARTIFACTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget.grab().toImage().save(folder + QLatin1Char('/') + name);
}

// Every warning Qt reports while a test runs, but the pages' console output.
class WarningLog {
public:
    WarningLog()
    {
        current = this;
        previous = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    QStringList warnings;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // The "js" category carries the pages' own console output (the engine's error page writes
        // some), not what the engine says about the program.
        const bool pageConsole = context.category && qstrcmp(context.category, "js") == 0;
        if (current && type != QtDebugMsg && type != QtInfoMsg && !pageConsole)
            current->warnings << text;
        if (current && current->previous)
            current->previous(type, context, text);
    }
    static inline WarningLog* current = nullptr;
    QtMessageHandler previous = nullptr;
};

const char* const LocalPage = R"(<!DOCTYPE html>
<html><head><title>local map</title></head>
<body style="background:#cde3c0;font-family:sans-serif">
<h3>A local stand-in for the map page</h3>
<a id="elsewhere" href="https://other.example.invalid/page">elsewhere</a>
<a id="same" href="second.html">same site</a>
</body></html>
)";

const char* const SecondPage = "<!DOCTYPE html><html><head><title>second page</title></head><body></body></html>";

struct LocalSite {
    TempFolder folder;
    QUrl page;
    QUrl second;
    LocalSite()
    {
        page = QUrl::fromLocalFile(folder.write(QStringLiteral("site/map.html"), LocalPage));
        second = QUrl::fromLocalFile(folder.write(QStringLiteral("site/second.html"), SecondPage));
    }
};

bool waitForLoad(TWebMapBrowser& browser, const QUrl& url)
{
    QSignalSpy finished(browser.page(), &QWebEnginePage::loadFinished);
    browser.navigate(url);
    if (finished.isEmpty() && !finished.wait(LoadWait))
        return false;
    return finished.takeFirst().value(0).toBool();
}

void runScript(TWebMapBrowser& browser, const QString& script)
{
    bool done = false;
    browser.page()->runJavaScript(script, [&done](const QVariant&) { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, LoadWait);
}

TEST(WebMapBrowser, LoadsALocalPage)
{
    WarningLog log;
    LocalSite site;
    {
        TWebMapBrowser browser(nullptr);
        browser.resize(400, 300);
        browser.show();
        ASSERT_TRUE(waitForLoad(browser, site.page));
        EXPECT_EQ(browser.page()->title(), QStringLiteral("local map"));
        EXPECT_FALSE(browser.isBusy());
    }
    EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join(QLatin1Char('\n')).toStdString();
}

TEST(WebMapBrowser, TheProgramsFactoryLoadsTheBrowserLibraryAndItsBrowserLoadsAPage)
{
    WarningLog log;
    LocalSite site;
    {
        QWidget parent;
        TMapBrowser* browser = webMapBrowserFactory()(&parent);
        ASSERT_NE(browser, nullptr);
        parent.resize(400, 300);
        parent.show();
        QSignalSpy started(browser, &TMapBrowser::loadStarted);
        QSignalSpy failed(browser, &TMapBrowser::loadFailed);
        browser->navigate(site.page);
        QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty(), LoadWait);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->isBusy(), LoadWait);
        EXPECT_TRUE(failed.isEmpty()) << failed.value(0).value(0).toString().toStdString();
        // A second view uses the library already loaded.
        TMapBrowser* second = webMapBrowserFactory()(&parent);
        EXPECT_NE(second, nullptr);
    }
    EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join(QLatin1Char('\n')).toStdString();
}

TEST(WebMapBrowser, LinksToOtherSitesAndNewWindowsGoToTheDesktopsBrowser)
{
    LocalSite site;
    TWebMapBrowser browser(nullptr);
    browser.resize(400, 300);
    browser.show();
    QList<QUrl> handedOut;
    browser.page()->openExternally = [&handedOut](const QUrl& url) { handedOut << url; };
    ASSERT_TRUE(waitForLoad(browser, site.page));

    // A link to another site: refused here, handed to the desktop (never loaded by the program).
    runScript(browser, QStringLiteral("document.getElementById('elsewhere').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(handedOut.size(), 1, LoadWait);
    EXPECT_EQ(handedOut.value(0), QUrl(QStringLiteral("https://other.example.invalid/page")));
    // A new window: the same.
    runScript(browser, QStringLiteral("window.open('https://new.example.invalid/window')"));
    QTRY_COMPARE_WITH_TIMEOUT(handedOut.size(), 2, LoadWait);
    EXPECT_EQ(handedOut.value(1), QUrl(QStringLiteral("https://new.example.invalid/window")));
    EXPECT_EQ(browser.page()->url(), site.page);

    // A page of the same site is followed.
    QSignalSpy finished(browser.page(), &QWebEnginePage::loadFinished);
    runScript(browser, QStringLiteral("document.getElementById('same').click()"));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), LoadWait);
    EXPECT_EQ(browser.page()->url(), site.second);
    EXPECT_EQ(handedOut.size(), 2);
}

TEST(WebMapBrowser, AnythingButAWebAddressIsNeverHandedToTheDesktop)
{
    LocalSite site;
    TWebMapBrowser browser(nullptr);
    browser.resize(400, 300);
    browser.show();
    QList<QUrl> handedOut;
    browser.page()->openExternally = [&handedOut](const QUrl& url) { handedOut << url; };
    // New windows on a local file or a mail address are dropped: the desktop would start whatever
    // program it keeps for them.
    ASSERT_TRUE(waitForLoad(browser, site.page));
    runScript(browser, QStringLiteral("window.open('file:///etc/hostname'); window.open('mailto:someone@example.invalid')"));
    runScript(browser, QStringLiteral("window.open('https://new.example.invalid/after')"));
    QTRY_COMPARE_WITH_TIMEOUT(handedOut.size(), 1, LoadWait);
    EXPECT_EQ(handedOut.value(0), QUrl(QStringLiteral("https://new.example.invalid/after")));
}

TEST(WebMapBrowser, AFailedLoadIsReportedWithAReason)
{
    LocalSite site;
    TWebMapBrowser browser(nullptr);
    QSignalSpy failed(&browser, &TMapBrowser::loadFailed);
    browser.navigate(QUrl::fromLocalFile(site.folder.file(QStringLiteral("site/missing.html"))));
    ASSERT_TRUE(!failed.isEmpty() || failed.wait(LoadWait));
    EXPECT_FALSE(failed.takeFirst().value(0).toString().isEmpty());
    EXPECT_FALSE(browser.isBusy());
}

// The real browser sent to a local copy of the map page instead of the map site.
class LocalWebMapBrowser : public TWebMapBrowser {
public:
    LocalWebMapBrowser(QWidget* parent, QUrl local, QList<QUrl>* asked)
        : TWebMapBrowser(parent), local(std::move(local)), asked(asked)
    {
    }
    void navigate(const QUrl& url) override
    {
        *asked << url;
        TWebMapBrowser::navigate(local);
    }
    QUrl local;
    QList<QUrl>* asked;
};

// A stored project of the survey fixture, whose first task has a GPS position.
struct SurveyProject {
    TempFolder projects;
    kxfix::ProjectFolder folder =
        kxfix::makeProjectFolder(projects.path(), QStringLiteral("survey"), QStringLiteral("Survey"));
    std::shared_ptr<TInternalProject> project = std::make_shared<TInternalProject>(
        projects.path(), QStringLiteral("survey"), QStringLiteral("project.db"), QStringLiteral("Survey"), false, true);
};

TEST(MapViewWithWebEngine, DockedViewLoadsAndIsFreedBeforeItsWindowWithoutWarnings)
{
    WarningLog log;
    LocalSite site;
    SurveyProject survey;
    const auto& project = survey.project;
    ASSERT_FALSE(project->tasks().empty());
    {
        TDockableWindowControl tabs;
        tabs.resize(800, 500);
        tabs.show();
        QList<QUrl> asked;
        QPointer<LocalWebMapBrowser> browser;
        auto* view = new TShowOnMapTool(TWindowBaseParams{}, project, 0, [&](QWidget* parent) {
            browser = new LocalWebMapBrowser(parent, site.page, &asked);
            return browser.data();
        });
        ASSERT_NE(browser, nullptr);
        QSignalSpy finished(browser->page(), &QWebEnginePage::loadFinished);
        auto* window = new TfDockableWindow(view, &tabs);
        tabs.addPage(window);
        ASSERT_EQ(asked.size(), 2);
        EXPECT_EQ(asked[0].scheme(), QStringLiteral("https"));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), LoadWait);
        EXPECT_FALSE(view->messageLabel()->isVisibleTo(view));
        QTest::qWait(100);
        saveArtifact(tabs, QStringLiteral("map-view-local-page.png"));
        // A page that cannot be loaded: the view says so above the browser's own error page.
        QSignalSpy failed(browser.data(), &TMapBrowser::loadFailed);
        browser->local = QUrl::fromLocalFile(site.folder.file(QStringLiteral("site/missing.html")));
        view->showTaskOnMap();
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), LoadWait);
        EXPECT_TRUE(view->messageLabel()->isVisibleTo(view));
        EXPECT_TRUE(view->messageLabel()->text().startsWith(QStringLiteral("The map could not be loaded (")))
            << view->messageLabel()->text().toStdString();
        QTest::qWait(100);
        saveArtifact(tabs, QStringLiteral("map-view-failed-load.png"));

        QStringList order;
        QObject::connect(browser->view(), &QObject::destroyed, [&order] { order << QStringLiteral("web view"); });
        QObject::connect(window, &QObject::destroyed, [&order] { order << QStringLiteral("window"); });
        tabs.closePage(window);
        EXPECT_EQ(order, (QStringList{"web view", "window"}));
        EXPECT_EQ(browser, nullptr);
        // Whatever the engine still has to say about the closed page arrives now.
        QTest::qWait(200);
    }
    EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join(QLatin1Char('\n')).toStdString();
}

TEST(MapViewWithWebEngine, FloatingViewIsReleasedWithTheTabHostWithoutWarnings)
{
    WarningLog log;
    LocalSite site;
    SurveyProject survey;
    QList<QUrl> asked;
    QPointer<LocalWebMapBrowser> browser;
    {
        TDockableWindowControl tabs;
        tabs.resize(800, 500);
        tabs.show();
        auto* view = new TShowOnMapTool(TWindowBaseParams{}, survey.project, 0, [&](QWidget* parent) {
            browser = new LocalWebMapBrowser(parent, site.page, &asked);
            return browser.data();
        });
        ASSERT_NE(browser, nullptr);
        QSignalSpy finished(browser->page(), &QWebEnginePage::loadFinished);
        tabs.addPage(new TfDockableWindow(view, &tabs));
        tabs.popupWindow(0);
        EXPECT_EQ(asked.size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), LoadWait);
    }
    EXPECT_EQ(browser, nullptr);
    QTest::qWait(200);
    EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace

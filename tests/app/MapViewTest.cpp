// The map view: its page address, the reload on every dock and float, its closing, its messages,
// and its entry in the task popup. The browser is a recorder: no test here loads a web page.
#include "app/map/MapBrowser.h"
#include "app/map/MapPageAddress.h"
#include "app/map/ShowOnMapToolFrame.h"
#include "app/map/MapBrowserLoader.h"
#include "app/explorer/ProjectExplorerTree.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "tests/app/ProjectExplorerSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>
#include <QTabBar>
#include <QTreeWidget>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <unistd.h>

using namespace explorertest;

namespace {

// ---- the page address ------------------------------------------------------------------------

struct AddressCase {
    const char* name;
    double latitude, longitude;
    const char* q; // the q value of the address
};

const AddressCase addressCases[] = {
    {"NorthEast", 59.5, 17.25, "@59.5,17.25"},
    {"NegativeLongitude", 51.4779, -0.0015, "@51.4779,-0.0015"},
    {"SouthWest", -33.45, -70.6667, "@-33.45,-70.6667"},
    {"WholeDegrees", 60, 10, "@60,10"},
    {"FifteenDigits", 59.9101234567891, 10.7512345678912, "@59.9101234567891,10.7512345678912"},
    {"Equator", 0, 0, "@0,0"},
    {"Corners", -90, 180, "@-90,180"},
    {"OtherCorners", 90, -180, "@90,-180"},
};

class MapAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(MapAddress, LatitudeThenLongitudeWithAPointOverHttpsWhateverTheLocale)
{
    const AddressCase& c = GetParam();
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    // A user whose locale writes "1,5" must not get "59,5" (nor a third comma) in the address.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(QLocale().toString(1.5), QStringLiteral("1,5"));
    EXPECT_TRUE(mapPositionProblem(c.latitude, c.longitude).isEmpty());
    const QUrl url = mapPageAddress(c.latitude, c.longitude);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.host(), QLatin1String(MapPageHost));
    EXPECT_EQ(url.path(), QStringLiteral("/maps"));
    EXPECT_EQ(url.query(QUrl::FullyDecoded),
              QStringLiteral("f=q&geocode=&q=") + QLatin1String(c.q) + QStringLiteral("&output=embed"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QLatin1String(c.q));
}

INSTANTIATE_TEST_SUITE_P(Positions, MapAddress, ::testing::ValuesIn(addressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MapAddressProblems, PositionsOffTheEarthOrNotNumbersGiveAMessageAndNoAddress)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double latitude, longitude;
        const char* message;
    } cases[] = {
        {nan, 10, "The latitude of the task's position is not a number."},
        {59.5, nan, "The longitude of the task's position is not a number."},
        {inf, 10, "The latitude of the task's position is not a number."},
        {59.5, -inf, "The longitude of the task's position is not a number."},
        {90.0001, 10, "The latitude of the task's position, 90.0001, is not between -90 and 90 degrees."},
        {-95, 10, "The latitude of the task's position, -95, is not between -90 and 90 degrees."},
        {59.5, 180.5, "The longitude of the task's position, 180.5, is not between -180 and 180 degrees."},
        {59.5, -1e20, "The longitude of the task's position, -1E20, is not between -180 and 180 degrees."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mapPositionProblem(c.latitude, c.longitude), QLatin1String(c.message));
        EXPECT_FALSE(mapPageAddress(c.latitude, c.longitude).isValid()) << c.message;
    }
}

// ---- the view with a recording browser --------------------------------------------------------

// What the browsers of a test did, kept beyond their lives.
struct BrowserLog {
    QStringList events; // "navigate <url>", "stop", "destroyed"
    QList<QUrl> urls;
    QPointer<class RecordingBrowser> browser;
};

class RecordingBrowser : public TMapBrowser {
public:
    RecordingBrowser(QWidget* parent, BrowserLog* log) : TMapBrowser(parent), log(log) { log->browser = this; }
    ~RecordingBrowser() override { log->events << QStringLiteral("destroyed"); }
    void navigate(const QUrl& url) override
    {
        log->events << QStringLiteral("navigate ") + url.toString();
        log->urls << url;
        busy = true;
    }
    void stop() override
    {
        log->events << QStringLiteral("stop");
        busy = false;
    }
    bool isBusy() const override { return busy; }
    using TMapBrowser::loadFailed;
    using TMapBrowser::loadStarted;
    using TMapBrowser::quitRequested;

    BrowserLog* log;
    bool busy = false;
};

// The explorer with one imported survey whose map views get recording browsers.
// The log outlives the window and its views.
struct HasBrowserLog {
    BrowserLog log;
};

struct MapWorld : HasBrowserLog, ExplorerWorld {

    // damage: SQL run on the survey before it is imported.
    explicit MapWorld(const QString& displayName = QStringLiteral("Survey"), const QString& damage = {})
    {
        const QString database = surveyDatabase(QStringLiteral("survey"), displayName);
        if (!damage.isEmpty())
            kxfix::execSql(database, damage);
        groupWithImport(database);
        explorer().views.mapView = [this](const TWindowBaseParams& params, const std::shared_ptr<TInternalProject>& project,
                                          int taskIndex) -> TWindowToolBaseFrame* {
            return new TShowOnMapTool(params, project, taskIndex,
                                      [this](QWidget* parent) { return new RecordingBrowser(parent, &log); });
        };
    }

    std::shared_ptr<TInternalProject> project() const { return nodeDataOf(ExplorerWorld::project(0, 0))->project(); }
    TDockableWindowControl& tabs() const { return *window->tabHost(); }
    TShowOnMapTool* mapView(int page) const
    {
        TfDockableWindow* w = tabs().getPage(page);
        return w ? qobject_cast<TShowOnMapTool*>(w->getFrame()) : nullptr;
    }
    // The address of the task's position as the project reads it.
    QUrl addressOfTask(int t) const
    {
        const TCoordinate c = project()->tasks().at(t)->taskCoordinate();
        return mapPageAddress(c.latitude, c.longitude);
    }
};

TEST(MapView, ShowOnMapDocksAViewOfTheTasksPositionWithItsCaptionAndHint)
{
    MapWorld world;
    ASSERT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miTaskShowonmap")));
    TShowOnMapTool* view = world.mapView(0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(world.tabs().tabText(0), QStringLiteral("Survey Task: 1 Map"));
    EXPECT_EQ(world.tabs().tabToolTip(0), world.project()->tasks().at(0)->name());
    // Created, then docked: the page is asked for twice, both times at the task's position.
    const QUrl expected = world.addressOfTask(0);
    EXPECT_EQ(world.log.urls, (QList<QUrl>{expected, expected}));
    // Latitude (about 59.9 in the survey) first, then longitude (about 10.75).
    const QStringList q =
        QUrlQuery(expected).queryItemValue(QStringLiteral("q")).mid(1).split(QLatin1Char(','));
    ASSERT_EQ(q.size(), 2);
    EXPECT_NEAR(q[0].toDouble(), 59.91, 0.01);
    EXPECT_NEAR(q[1].toDouble(), 10.75, 0.01);
    EXPECT_FALSE(view->messageLabel()->isVisibleTo(view));
    EXPECT_TRUE(world.messages().isEmpty()) << world.messages().join(QLatin1Char('\n')).toStdString();
}

TEST(MapView, FloatingAndDockingAgainEachAskForThePageAgain)
{
    MapWorld world;
    ASSERT_TRUE(world.choose(world.task(0, 0, 1), QStringLiteral("miTaskShowonmap")));
    TfDockableWindow* window = world.tabs().getPage(0);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(world.log.urls.size(), 2);
    world.tabs().popupWindow(0);
    ASSERT_FALSE(window->isDocked());
    world.tabs().dockWindow(window);
    ASSERT_TRUE(window->isDocked());
    const QUrl expected = world.addressOfTask(1);
    EXPECT_EQ(world.log.urls, (QList<QUrl>{expected, expected, expected, expected}));
    // Each time the caption is set again, on the window that holds the view now.
    EXPECT_EQ(world.tabs().tabText(world.tabs().getPageIndex(window)), QStringLiteral("Survey Task: 2 Map"));
}

TEST(MapView, ClosingTheDockedViewStopsAndFreesTheBrowserBeforeItsWindow)
{
    MapWorld world;
    ASSERT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miTaskShowonmap")));
    TfDockableWindow* window = world.tabs().getPage(0);
    ASSERT_NE(window, nullptr);
    QObject::connect(window, &QObject::destroyed, [&world] { world.log.events << QStringLiteral("window destroyed"); });
    world.log.events.clear();
    world.tabs().closePage(0);
    EXPECT_EQ(world.log.events, (QStringList{"stop", "destroyed", "window destroyed"}));
    EXPECT_EQ(world.tabs().count(), 0);
}

TEST(MapView, AFloatingViewFreesItsBrowserWhenTheProgramCloses)
{
    MapWorld world;
    ASSERT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miTaskShowonmap")));
    world.tabs().popupWindow(0);
    world.log.events.clear();
    world.window->close();
    world.window.reset();
    EXPECT_EQ(world.log.events, (QStringList{"stop", "destroyed"}));
}

TEST(MapView, AFailedLoadShowsAReadableMessageUntilTheNextLoadStarts)
{
    MapWorld world;
    ASSERT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miTaskShowonmap")));
    TShowOnMapTool* view = world.mapView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(world.log.browser, nullptr);
    emit world.log.browser->loadFailed(QStringLiteral("net::ERR_NAME_NOT_RESOLVED"));
    EXPECT_TRUE(view->messageLabel()->isVisibleTo(view));
    EXPECT_EQ(view->messageLabel()->text(),
              QStringLiteral("The map could not be loaded (net::ERR_NAME_NOT_RESOLVED). The map page needs a connection "
                             "to the internet."));
    emit world.log.browser->loadStarted();
    EXPECT_FALSE(view->messageLabel()->isVisibleTo(view));
    // The page asking to close its window stops a load under way, and only then.
    world.log.events.clear();
    emit world.log.browser->quitRequested();
    EXPECT_EQ(world.log.events, QStringList{"stop"});
    emit world.log.browser->quitRequested();
    EXPECT_EQ(world.log.events, QStringList{"stop"});
}

TEST(MapView, APositionOffTheEarthGivesAMessageAndNoRequest)
{
    // A damaged database: every measurement at latitude 95.
    MapWorld world(QStringLiteral("Survey"), QStringLiteral("UPDATE Measures SET PosLatitude = 95 WHERE PosLatitude <> 0"));
    ASSERT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miTaskShowonmap")));
    TShowOnMapTool* view = world.mapView(0);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(world.log.urls.isEmpty());
    EXPECT_TRUE(view->messageLabel()->isVisibleTo(view));
    EXPECT_EQ(view->messageLabel()->text(),
              QStringLiteral("The latitude of the task's position, 95, is not between -90 and 90 degrees."));
    // Docking again asks again, and still sends nothing.
    world.tabs().popupWindow(0);
    EXPECT_TRUE(world.log.urls.isEmpty());
}

TEST(MapView, NamesWithMarkupAreShownAsTheyAre)
{
    MapWorld world(QStringLiteral("<b>Survey</b> & <i>co</i>"));
    ASSERT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miTaskShowonmap")));
    ASSERT_NE(world.mapView(0), nullptr);
    EXPECT_EQ(world.mapView(0)->getCaption(), QStringLiteral("<b>Survey</b> & <i>co</i> Task: 1 Map"));
    EXPECT_EQ(world.tabs().getPage(0)->windowTitle(), world.mapView(0)->getCaption());
    EXPECT_EQ(world.mapView(0)->messageLabel()->textFormat(), Qt::PlainText);
}

TEST(MapViewEntry, ShownOnlyForTasksWithAPosition)
{
    MapWorld world;
    // The borehole task has no GPS position: its entry cannot be chosen.
    EXPECT_FALSE(world.choose(world.task(0, 0, 2), QStringLiteral("miTaskShowonmap")));
    EXPECT_EQ(world.tabs().count(), 0);
    EXPECT_TRUE(world.log.urls.isEmpty());
    EXPECT_TRUE(world.choose(world.task(0, 0, 3), QStringLiteral("miTaskShowonmap")));
    EXPECT_EQ(world.tabs().count(), 1);
}

// ---- the real browser's refusal as root --------------------------------------------------------

TEST(MapViewEntry, AsRootWithTheSandboxOnTheViewIsRefusedWithAClearMessageAndTheProgramGoesOn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the root user is refused";
    const QByteArray oldDisable = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray oldFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const auto restore = qScopeGuard([&] {
        oldDisable.isNull() ? qunsetenv("QTWEBENGINE_DISABLE_SANDBOX") : qputenv("QTWEBENGINE_DISABLE_SANDBOX", oldDisable);
        oldFlags.isNull() ? qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS") : qputenv("QTWEBENGINE_CHROMIUM_FLAGS", oldFlags);
    });
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    const QString refusal = mapWebEngineProblem();
    EXPECT_TRUE(refusal.contains(QStringLiteral("root"))) << refusal.toStdString();
    // An environment that turned the sandbox off itself (only the tests do) is let through.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    EXPECT_TRUE(mapWebEngineProblem().isEmpty());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    EXPECT_TRUE(mapWebEngineProblem().isEmpty());
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");

    // The program's own views: no web engine is started, the user reads why.
    ExplorerWorld world;
    world.groupWithImport(world.surveyDatabase(QStringLiteral("survey")));
    EXPECT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miTaskShowonmap")));
    EXPECT_EQ(world.window->tabHost()->count(), 0);
    EXPECT_TRUE(world.tree().isEnabled());
    EXPECT_TRUE(world.messages().join(QLatin1Char('\n')).contains(refusal)) << world.messages().join(QLatin1Char('\n')).toStdString();
}

// ---- the web engine is loaded by the first map view, not at start-up ------------------------------

// The shared libraries mapped into this process whose file names contain `part`.
QStringList mappedLibraries(const QString& part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QStringList found;
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(cannot read /proc/self/maps)")};
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains(part.toUtf8()))
            found << QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
    found.removeDuplicates();
    return found;
}

TEST(MapViewEntry, TheProgramWithItsExplorerAndViewsRunsWithoutTheWebEngine)
{
    ExplorerWorld world;
    world.groupWithImport(world.surveyDatabase(QStringLiteral("survey")));
    EXPECT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miViewInTable")));
    EXPECT_EQ(mappedLibraries(QStringLiteral("WebEngine")), QStringList());
    // The library the first map view loads is where the build put it.
    EXPECT_TRUE(QFileInfo(mapBrowserLibraryPath()).isFile()) << mapBrowserLibraryPath().toStdString();
}

} // namespace

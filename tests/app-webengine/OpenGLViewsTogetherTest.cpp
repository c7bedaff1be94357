// The program's two OpenGL views in its main window, in the order no other test takes: the 3-D
// towers made inside a contact test view that is already docked (its electrodes at first on one
// line, drawn as bars), then the map beside them. The window must not be re-created under the
// towers' native window (a crash) nor stay black, and Close all must leave it working.
#include "app/charts/ElectrodeContactTestViewerToolFrame.h"
#include "app/mainwindow/MainForm.h"
#include "app/map/ShowOnMapToolFrame.h"
#include "app/map/webengine/WebMapBrowser.h"
#include "core/database/ElectrodeContactTestData.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "framework/OpenGLComposition.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/KxHomeScope.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Generous: the first page starts the web engine's processes. Nothing is timed, this only keeps a
// broken engine from hanging the test run.
constexpr int LoadWait = 60000;

// The map view's real browser, sent to a local page instead of the map site.
class LocalMapBrowser : public TWebMapBrowser {
public:
    LocalMapBrowser(QWidget* parent, QUrl local) : TWebMapBrowser(parent), local(std::move(local)) {}
    void navigate(const QUrl&) override { TWebMapBrowser::navigate(local); }
    QUrl local;
};

// The main window's mean brightness (0 black .. 1 white) as the X server shows it, its OpenGL
// children included. A working window is mostly light.
double brightness(QWidget& window)
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(50);
    }
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_Grayscale8);
    if (shot.isNull() || shot.width() == 0 || shot.height() == 0)
        return 0;
    double sum = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const uchar* line = shot.constScanLine(y);
        for (int x = 0; x < shot.width(); ++x)
            sum += line[x];
    }
    return sum / (255.0 * shot.width() * shot.height());
}

void saveArtifact(QWidget& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("KX_TEST_ARTIFACTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window.screen()->grabWindow(window.winId()).save(folder + QLatin1Char('/') + name);
}

int indexOf(const TInternalProject& project, int taskId)
{
    const auto& tasks = project.tasks();
    for (size_t i = 0; i < tasks.size(); ++i)
        if (tasks[i]->taskid() == taskId)
            return static_cast<int>(i);
    throw std::out_of_range("no such task");
}

} // namespace

TEST(OpenGLViewsTogether, TowersMadeInADockedContactViewThenTheMapBesideThem)
{
    ASSERT_TRUE(TElectrodeContactTestViewerTool::towersAvailable());
    TempFolder home;
    const KxHomeScope scope(home.path());
    FakePrompter prompter;
    const QUrl page =
        QUrl::fromLocalFile(home.write(QStringLiteral("site/map.html"),
                                       "<!DOCTYPE html><html><head><title>local map</title></head>"
                                       "<body style=\"background:#cde3c0\"><h3>A local stand-in for the map page</h3>"
                                       "</body></html>"));
    const kxfix::ProjectFolder survey =
        kxfix::makeProjectFolder(home.file(QStringLiteral("projects")), QStringLiteral("survey"), QStringLiteral("Survey"));
    const auto project = std::make_shared<TInternalProject>(QString(), QString(), survey.databasePath,
                                                            QStringLiteral("Survey"), true, false);
    const int grid = indexOf(*project, kxfix::GridTaskId);

    TfBrontavaneUtilitySoftwareMain window;
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TDockableWindowControl& tabs = *window.tabHost();
    EXPECT_GT(brightness(window), 0.3) << "the main window is black before any view";

    // The grid's contact test, at first with its electrodes on one line: the view docks with bars.
    const std::shared_ptr<TElectrodeContactTestData> contact = project->tasks()[size_t(grid)]->getElectrodeContactTestData();
    ASSERT_NE(contact, nullptr);
    ASSERT_EQ(contact->getNumberDimension(), 2);
    contact->setHasYValues(false);
    auto* contactView = new TElectrodeContactTestViewerTool(TWindowBaseParams{}, project, grid);
    ASSERT_EQ(contactView->towers, nullptr);
    tabs.addPage(new TfDockableWindow(contactView, &tabs));
    ASSERT_EQ(contactView->window(), &window);
    // Its electrodes on a grid again: the towers are made inside the docked view.
    contact->setHasYValues(true);
    contactView->updateContactPlot();
    ASSERT_NE(contactView->towers, nullptr);
    ASSERT_TRUE(contactView->showsTowers());
    EXPECT_GT(brightness(window), 0.3) << "the main window is black with the towers";

    // The map beside them, with the program's shared OpenGL context in place as its loader makes it.
    QPointer<LocalMapBrowser> browser;
    auto* mapView = new TShowOnMapTool(TWindowBaseParams{}, project, 0, [&](QWidget* parent) {
        EXPECT_TRUE(ensureSharedOpenGLContext());
        browser = new LocalMapBrowser(parent, page);
        return browser.data();
    });
    ASSERT_NE(browser, nullptr);
    QSignalSpy finished(browser->page(), &QWebEnginePage::loadFinished);
    tabs.addPage(new TfDockableWindow(mapView, &tabs));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), LoadWait);
    EXPECT_TRUE(finished.takeFirst().value(0).toBool());
    EXPECT_GT(brightness(window), 0.3) << "the main window is black with the map beside the towers";
    saveArtifact(window, QStringLiteral("towers-then-map.png"));
    tabs.setCurrentIndex(0);
    EXPECT_GT(brightness(window), 0.3) << "the main window is black back on the towers' tab";

    // Window > Close all: both go, the window keeps working.
    window.miCloseAllClick();
    EXPECT_EQ(tabs.count(), 0);
    EXPECT_EQ(browser, nullptr);
    EXPECT_GT(brightness(window), 0.3) << "the main window is black after Close all";
    saveArtifact(window, QStringLiteral("towers-then-map-closed.png"));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
    window.close();
}

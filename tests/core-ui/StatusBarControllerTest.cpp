// The status-bar progress service on a real status bar, offscreen.
#include "core/ui/MM_StatusBarController.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(600, 400);
        window.show();
        controller = std::make_unique<TStatusBarControllerClass>(window.statusBar());
        QCoreApplication::processEvents();
    }

    QString text(int panel) const { return controller->panel(panel)->text(); }
    QProgressBar& bar() const { return *controller->progressBar(); }
    bool reporting() const
    {
        return controller->panelWidth(0) == 35 && controller->panelWidth(1) == 125 && bar().isVisible();
    }
    bool messageOnly() const
    {
        return controller->panelWidth(0) == 0 && controller->panelWidth(1) == 0 && !bar().isVisible() &&
               !controller->panel(0)->isVisible() && !controller->panel(1)->isVisible();
    }
    // True when an event posted now has run by the time `call` returns.
    template <typename F>
    bool processesEvents(F call)
    {
        bool ran = false;
        QTimer::singleShot(0, &window, [&ran] { ran = true; });
        call();
        const bool result = ran;
        QCoreApplication::processEvents(); // never leave the timer pointing at `ran`
        return result;
    }

    QMainWindow window;
    std::unique_ptr<TStatusBarControllerClass> controller;
};

TEST_F(StatusBarTest, CreationSetsUpThreePanelsAndAVisibleBarOverPanelOne)
{
    ASSERT_NE(controller->panel(0), nullptr);
    ASSERT_NE(controller->panel(2), nullptr);
    EXPECT_EQ(controller->panel(3), nullptr);
    EXPECT_EQ(controller->statusBar(), window.statusBar());
    EXPECT_TRUE(window.statusBar()->isAncestorOf(&bar()));
    EXPECT_EQ(text(0), QString());
    EXPECT_TRUE(reporting());
    EXPECT_EQ(bar().minimum(), 0);
    EXPECT_EQ(bar().maximum(), 100);
    EXPECT_EQ(controller->progressBarProgressId(), -1);
    EXPECT_EQ(controller->panel(0)->width(), 35);
    EXPECT_EQ(controller->panel(1)->width(), 125);
    EXPECT_EQ(bar().geometry(), controller->panel(1)->rect());
    // Panel 2 takes the rest of the bar's width.
    EXPECT_GT(controller->panel(2)->width(), 300);
}

TEST_F(StatusBarTest, ShowTextEndsAReportAndHidesTheBar)
{
    const int id = controller->progressBarInitProcess(10, QStringLiteral("Reading database..."));
    EXPECT_TRUE(reporting());
    EXPECT_TRUE(processesEvents([&] { controller->statusBarShowText(QStringLiteral("Program ready..")); }));
    EXPECT_TRUE(messageOnly());
    EXPECT_EQ(text(2), QStringLiteral("Program ready.."));
    EXPECT_EQ(controller->progressBarProgressId(), -1);
    // Steps with the old id change nothing.
    controller->progessBarStepProcess(id, 3);
    EXPECT_EQ(text(2), QStringLiteral("Program ready.."));
    EXPECT_EQ(bar().value(), 0);
    EXPECT_TRUE(messageOnly());
}

TEST_F(StatusBarTest, StepsShowWholePercentsThenDone)
{
    controller->statusBarShowText(QStringLiteral("idle"));
    int id = -1;
    EXPECT_TRUE(processesEvents([&] { id = controller->progressBarInitProcess(3, QStringLiteral("Reading database...")); }));
    EXPECT_GE(id, 0);
    EXPECT_LE(id, 2147483646);
    EXPECT_EQ(controller->progressBarProgressId(), id);
    EXPECT_TRUE(reporting());
    EXPECT_EQ(text(0), QStringLiteral("0%"));
    EXPECT_EQ(text(2), QStringLiteral("Reading database..."));
    EXPECT_EQ(bar().maximum(), 3);
    EXPECT_EQ(bar().value(), 0);
    const char* percents[] = {"33%", "66%", "100%"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(processesEvents([&] { controller->progessBarStepProcess(id, 1); }));
        EXPECT_EQ(text(0), QString::fromLatin1(percents[i]));
        EXPECT_EQ(bar().value(), i + 1);
    }
    // The step after the last one ends the report at once, without letting events run.
    EXPECT_FALSE(processesEvents([&] { controller->progessBarStepProcess(id, 1); }));
    EXPECT_EQ(text(2), QStringLiteral("Done: Reading database..."));
    EXPECT_EQ(controller->progressBarProgressId(), -1);
    controller->progessBarStepProcess(id, 1);
    EXPECT_EQ(text(2), QStringLiteral("Done: Reading database..."));
}

TEST_F(StatusBarTest, AZeroMaximumIsDoneOnTheFirstStep)
{
    const int id = controller->progressBarInitProcess(0, QStringLiteral("Filling table"));
    EXPECT_EQ(text(0), QStringLiteral("0%"));
    controller->progessBarStepProcess(id, 1);
    EXPECT_EQ(text(2), QStringLiteral("Done: Filling table"));
    EXPECT_EQ(text(0), QStringLiteral("0%"));
    EXPECT_EQ(controller->progressBarProgressId(), -1);
}

TEST_F(StatusBarTest, StaleIdsChangeNothingButStillLetEventsRun)
{
    const int first = controller->progressBarInitProcess(10, QStringLiteral("first"));
    const int second = controller->progressBarInitProcess(4, QStringLiteral("second"));
    ASSERT_NE(first, second);
    controller->progessBarStepProcess(second, 1);
    EXPECT_TRUE(processesEvents([&] { controller->progessBarStepProcess(first, 2); }));
    EXPECT_TRUE(processesEvents([&] { controller->progessBarStepProcess(-1, 1); }));
    EXPECT_TRUE(processesEvents(
        [&] { controller->progressBarShowPercent(first, 90, QStringLiteral("stale")); }));
    EXPECT_EQ(text(0), QStringLiteral("25%"));
    EXPECT_EQ(text(2), QStringLiteral("second"));
    EXPECT_EQ(bar().value(), 1);
    EXPECT_EQ(bar().maximum(), 4);
    EXPECT_EQ(controller->progressBarProgressId(), second);
}

TEST_F(StatusBarTest, ALongStepStopsAtDone)
{
    const int id = controller->progressBarInitProcess(10, QStringLiteral("Loading"));
    controller->progessBarStepProcess(id, 8);
    EXPECT_EQ(bar().value(), 8);
    EXPECT_EQ(text(0), QStringLiteral("80%"));
    controller->progessBarStepProcess(id, 5); // two steps, then "Done: ", then nothing more
    EXPECT_EQ(bar().value(), 10);
    EXPECT_EQ(text(0), QStringLiteral("100%"));
    EXPECT_EQ(text(2), QStringLiteral("Done: Loading"));
    EXPECT_EQ(controller->progressBarProgressId(), -1);
}

TEST_F(StatusBarTest, ShowPercentMovesTheCurrentReport)
{
    const int id = controller->progressBarInitProcess(7, QStringLiteral("Building summary"));
    EXPECT_TRUE(processesEvents([&] { controller->progressBarShowPercent(id, 45, QStringLiteral("Task 3")); }));
    EXPECT_EQ(text(0), QStringLiteral("45%"));
    EXPECT_EQ(text(2), QStringLiteral("Task 3"));
    EXPECT_EQ(bar().maximum(), 100);
    EXPECT_EQ(bar().value(), 45);
    controller->progressBarShowPercent(id, 130, QStringLiteral("over"));
    EXPECT_EQ(text(0), QStringLiteral("130%"));
    EXPECT_EQ(bar().value(), 100);
    // Steps go on from the percentage on a scale of 100.
    controller->progressBarShowPercent(id, 98, QStringLiteral("almost"));
    controller->progessBarStepProcess(id, 1);
    EXPECT_EQ(text(0), QStringLiteral("99%"));
}

TEST_F(StatusBarTest, LargeMaximaDoNotOverflowThePercentage)
{
    const int id = controller->progressBarInitProcess(2000000000, QStringLiteral("big"));
    controller->progressBarShowPercent(id, 0, QStringLiteral("big")); // range 0..100 now
    const int id2 = controller->progressBarInitProcess(2000000000, QStringLiteral("big"));
    bar().setValue(1999999998);
    controller->progessBarStepProcess(id2, 1);
    EXPECT_EQ(text(0), QStringLiteral("99%"));
    (void)id;
}

TEST_F(StatusBarTest, TextsArePlain)
{
    controller->statusBarShowText(QStringLiteral("<b>file</b> & more"));
    EXPECT_EQ(controller->panel(2)->textFormat(), Qt::PlainText);
}

TEST(StatusBarLifetime, CallsAfterTheStatusBarIsGoneDoNothing)
{
    auto* window = new QMainWindow;
    TStatusBarControllerClass controller(window->statusBar());
    const int id = controller.progressBarInitProcess(2, QStringLiteral("x"));
    delete window;
    controller.progessBarStepProcess(id, 3);
    controller.progressBarShowPercent(id, 50, QStringLiteral("y"));
    controller.statusBarShowText(QStringLiteral("z"));
    EXPECT_EQ(controller.progressBar(), nullptr);
    EXPECT_EQ(controller.panel(2), nullptr);
    TStatusBarControllerClass none(nullptr);
    EXPECT_GE(none.progressBarInitProcess(1, QStringLiteral("n")), 0);
}

} // namespace

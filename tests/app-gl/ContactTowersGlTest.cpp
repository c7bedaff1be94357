// The contact test view's 3-D towers on a real OpenGL surface (software rendering under Xvfb).
#include "app/charts/ElectrodeContactTestViewerToolFrame.h"
#include "tests/app/ChartViewsSupport.h"
#include "tests/app/TableViewSupport.h"
#include "tests/support/FakePrompter.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>
#include <QtDataVisualization/Q3DBars>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/QBar3DSeries>
#include <QtDataVisualization/QBarDataProxy>
#include <QtDataVisualization/QCategory3DAxis>
#include <QtDataVisualization/QLogValue3DAxisFormatter>
#include <QtDataVisualization/QValue3DAxis>
#include <gtest/gtest.h>

using namespace charttest;

namespace {

// Distinct colours in an image: a rendered plot has many, an empty surface one or two.
int colourCount(const QImage& image)
{
    // Only every third pixel in each direction is sampled. A 400×300 image gives 134 × 100 = 13400
    // samples.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

} // namespace

// Task 4's readings are replaced by five points on a 5-spaced grid. The X positions are 0, 5 and
// 10, and the Y positions are 0 and 5. One reading is 0 ohm at (5, 0), and no reading exists at
// (5, 5).
TEST(ContactTowers, AGridOfElectrodesStandsAsTowersAndRendersToAnImage)
{
    ASSERT_TRUE(TElectrodeContactTestViewerTool::towersAvailable());
    WaveformProject p;
    FakePrompter prompter;
    ViewWindow window;
    kxfix::execSql(p.database.path, QStringLiteral("DELETE FROM ElectrodeTestData WHERE TaskID = 4"));
    kxfix::execSql(p.database.path, QStringLiteral("UPDATE Tasks SET SpacingX = 1, SpacingY = 1 WHERE ID = 4"));
    kxfix::execSql(p.database.path,
                   QStringLiteral("INSERT INTO ElectrodeTestData (TaskID, PosX, PosY, PosZ, time, ResistanceValue, CurrentValue, "
                                  "testStatus) VALUES (4, 0, 0, 0, 't', 100, 0.1, 4), (4, 5, 0, 0, 't', 0, 0.1, 4), "
                                  "(4, 10, 0, 0, 't', 300, 0.1, 4), (4, 0, 5, 0, 't', 4000, 0.1, 4), (4, 10, 5, 0, 't', 50, 0.1, 4)"));
    // The tool is docked for the fixture's grid task and shown so that its towers are created.
    auto* v = window.dock(new TElectrodeContactTestViewerTool({}, p.project, p.indexOf(kxfix::GridTaskId)));
    window.window.resize(900, 600);
    window.window.show();
    // Pending events are processed so the view is laid out and its towers are built before the
    // checks.
    QCoreApplication::processEvents();

    ASSERT_TRUE(v->showsTowers());
    ASSERT_NE(v->towers, nullptr);
    ASSERT_EQ(v->towers->seriesList().size(), 1);
    const QBarDataProxy* proxy = v->towers->seriesList().front()->dataProxy();
    // Rows follow Y and columns follow X. Item (0, 2) is x = 10, y = 0 at 300 ohm, and item (1, 0)
    // is x = 0, y = 5 at 4000 ohm.
    ASSERT_EQ(proxy->rowCount(), 2);
    ASSERT_EQ(proxy->rowAt(0)->size(), 3);
    EXPECT_EQ(proxy->columnLabels(), (QStringList{"0", "5", "10"}));
    EXPECT_EQ(proxy->rowLabels(), (QStringList{"0", "5"}));
    EXPECT_FLOAT_EQ(proxy->itemAt(0, 2)->value(), 300.0f);
    EXPECT_FLOAT_EQ(proxy->itemAt(1, 0)->value(), 4000.0f);
    // The 0-ohm tower and the empty cell stand at the log axis' foot, never at 0.
    EXPECT_GT(proxy->itemAt(0, 1)->value(), 0.0f);
    EXPECT_GT(proxy->itemAt(1, 1)->value(), 0.0f);
    // The value axis starts out with a logarithmic formatter.
    EXPECT_NE(qobject_cast<QLogValue3DAxisFormatter*>(v->towers->valueAxis()->formatter()), nullptr);

    // The first argument is the multisample count, 0 here. The render must be non-null, exactly
    // 400×300, and hold more than ten colours to count as drawn.
    const QImage image = v->towers->renderToImage(0, QSize(400, 300));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(400, 300));
    EXPECT_GT(colourCount(image), 10);

    ASSERT_NE(v->lblTowersTitle, nullptr);
    EXPECT_TRUE(v->lblTowersTitle->isVisible());
    EXPECT_TRUE(v->lblTowersTitle->text().contains(QStringLiteral("(mean = ")));
    // A right click on the towers opens the view's popup.
    const QPointF at(100, 100);
    // The press and release go straight to the towers widget, so no window manager or cursor
    // position is involved.
    QMouseEvent press(QEvent::MouseButtonPress, at, v->towers->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, v->towers->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(v->towers, &press);
    QCoreApplication::sendEvent(v->towers, &release);
    EXPECT_TRUE(v->pmElectrodeTestMenu->isVisible());
    v->pmElectrodeTestMenu->hide();

    v->RadioButton2->setChecked(true);
    // Choosing the second radio button takes the log formatter off the value axis.
    EXPECT_EQ(qobject_cast<QLogValue3DAxisFormatter*>(v->towers->valueAxis()->formatter()), nullptr);
    // A slider value of 5 is expected to give zoom 10, while 150 passes through as 150.
    v->TrackBar1->setValue(5);
    EXPECT_FLOAT_EQ(v->towers->scene()->activeCamera()->zoomLevel(), 10.0f);
    v->TrackBar1->setValue(150);
    EXPECT_FLOAT_EQ(v->towers->scene()->activeCamera()->zoomLevel(), 150.0f);
    EXPECT_FALSE(v->plotImage().isNull());
    saveArtifact(window.window, QStringLiteral("contact-test-towers.png"));
    // The render is saved only when the artifacts folder variable is set.
    if (const QString folder = qEnvironmentVariable("KX_TEST_ARTIFACTS"); !folder.isEmpty())
        v->plotImage().save(folder + QStringLiteral("/contact-test-towers-render.png"));
    // No prompt may have appeared during the test. On failure, the messages are printed joined by
    // "|".
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
}

// From a generated project through the real main window: "Show pseudosection" on an IP task opens
// the view docked, both quantities are drawn, the band colours at the focus points match an
// analytic value field, the picture is exported, and the settings are kept when the view closes.
#include "tests/app/ProjectExplorerSupport.h"
#include "tests/app/PseudoSectionSupport.h"

#include "framework/DockableWindow.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "core/model/MM_Dataset.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace explorertest;
using namespace pseudotest;

namespace {

// Linear fields of the focus point (x, depth): a linear field is exact on every triangle, so the
// band at a focus point is the band of the field's value there.
double resistivityField(double x, double depth)
{
    return 20 + 2 * x + 3 * depth;
}
double chargeabilityField(double x, double depth)
{
    return 5 + 0.05 * x + 0.4 * depth;
}

const char* const FieldSql =
    "UPDATE DPV SET DataValue = (SELECT 20 + 2 * FocusX + 3 * FocusZ FROM DP_ABMN WHERE DP_ABMN.ID = DPV.DPID) "
    "WHERE DatatypeID = 2 AND DPID >= 0;"
    "UPDATE DPV SET DataValue = (SELECT (5 + 0.05 * FocusX + 0.4 * FocusZ) / 1000 FROM DP_ABMN WHERE DP_ABMN.ID = DPV.DPID) "
    "WHERE DatatypeID = 3 AND SeqNum >= 1 AND DPID >= 0;";

void saveArtifact(const QImage& image, const QString& name)
{
    const QByteArray artifacts = qgetenv("KX_TEST_ARTIFACTS");
    if (artifacts.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(artifacts));
    image.save(QString::fromLocal8Bit(artifacts) + QLatin1Char('/') + name, "PNG");
}

// Probes the picture at the focus points well inside the section and away from band edges.
void expectBandsAtFocusPoints(TPseudoSectionToolBaseFrame& v, TCadSurfaceDiagram2D& diagram, const TTaskDataset& data,
                              double (*field)(double, double), int& probed)
{
    double xMin = 1e300, xMax = -1e300, dMin = 1e300, dMax = -1e300;
    for (int i = 0; i < data.number_of_datapoints(); ++i) {
        xMin = std::min(xMin, data.FocusPoint[size_t(i)].X);
        xMax = std::max(xMax, data.FocusPoint[size_t(i)].X);
        dMin = std::min(dMin, data.FocusPoint[size_t(i)].Z);
        dMax = std::max(dMax, data.FocusPoint[size_t(i)].Z);
    }
    const QImage& picture = v.Image32->bitmap();
    probed = 0;
    for (int i = 0; i < data.number_of_datapoints(); ++i) {
        const double x = data.FocusPoint[size_t(i)].X, depth = data.FocusPoint[size_t(i)].Z;
        if (x < xMin + 12 || x > xMax - 12 || depth < dMin + 2 || depth > dMax - 4)
            continue;
        const double value = field(x, depth);
        const int j = bandOfValue(diagram, value);
        const double below = j == 0 ? -1e300 : diagram.IsoLines()->GetIsoValue(j - 1);
        const double above = j == 13 ? 1e300 : diagram.IsoLines()->GetIsoValue(j);
        const double width = (j > 0 && j < 13) ? above - below
                                               : diagram.IsoLines()->GetIsoValue(1) - diagram.IsoLines()->GetIsoValue(0);
        if (value - below < 0.2 * width || above - value < 0.2 * width)
            continue;
        int sx = 0, sy = 0;
        v.CadG32Device.W2S(TCadPoint(x, -depth * diagram.Diagram().VerticalExaggeration()), sx, sy);
        ASSERT_TRUE(picture.rect().contains(sx, sy));
        ++probed;
        EXPECT_EQ(bandOfPixel(picture.pixel(sx, sy)), j)
            << "focus (" << x << ", " << depth << ") value " << value << " pixel " << std::hex << picture.pixel(sx, sy);
    }
}

} // namespace

TEST(PseudoSectionEndToEnd, ShowPseudosectionFromTheExplorer)
{
    ExplorerWorld w;
    kxfix::SurveyOptions options = survey(160, 3);
    const QString database = w.surveyDatabase(QStringLiteral("field"), QStringLiteral("Field"), options);
    kxfix::execSql(database, QString::fromLatin1(PositiveDepths) + QString::fromLatin1(FieldSql));
    ASSERT_NE(w.groupWithImport(database), nullptr);
    w.window->resize(1400, 900);
    w.window->show();
    PseudoWindow::settle();

    // Offered for a task with data, opened docked as the last tab.
    QMenu* popup = w.rightClick(w.task(0, 0, 0));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(ExplorerWorld::visibleItems(popup).value(QStringLiteral("miTaskShowPseudoSection")));
    const int tabsBefore = w.window->tabHost()->count();
    ASSERT_TRUE(w.choose(w.task(0, 0, 0), QStringLiteral("miTaskShowPseudoSection")));
    ASSERT_EQ(w.window->tabHost()->count(), tabsBefore + 1);
    TfDockableWindow* page = w.window->tabHost()->getPage(w.window->tabHost()->count() - 1);
    ASSERT_NE(page, nullptr);
    auto* v = dynamic_cast<TPseudoSectionToolBaseFrame*>(page->getFrame());
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(page->isDocked());
    EXPECT_EQ(w.window->tabHost()->tabText(w.window->tabHost()->count() - 1), QStringLiteral("Field Task: 1 Pseudosection"));
    PseudoWindow::settle();

    const auto project = w.handler().ProjectGroups().back()->ProjectsList().front();
    const auto task = project->tasks().front();
    const auto data = task->getDataset();
    ASSERT_GT(data->number_of_datapoints(), 100);

    int probed = 0;
    expectBandsAtFocusPoints(*v, v->CadSurfaceDiagram2DResistivity, *data, resistivityField, probed);
    EXPECT_GT(probed, 20);
    saveArtifact(v->Image32->bitmap(), QStringLiteral("pseudosection-resistivity.png"));
    saveArtifact(w.window->grab().toImage(), QStringLiteral("main-window-pseudosection.png"));

    v->rdoPlotIP->setChecked(true);
    PseudoWindow::settle();
    expectBandsAtFocusPoints(*v, v->CadSurfaceDiagram2DChargeability, *data, chargeabilityField, probed);
    EXPECT_GT(probed, 20);
    saveArtifact(v->Image32->bitmap(), QStringLiteral("pseudosection-chargeability.png"));

    // The picture saved as PNG, cropped to what was drawn.
    TempFolder out;
    const QString png = out.file(QStringLiteral("chargeability.png"));
    w.prompter.fileAnswers.push_back(png);
    v->miExportAsPNG->trigger();
    const QImage saved(png);
    ASSERT_FALSE(saved.isNull()) << w.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_LT(saved.width(), v->Image32->width());
    saveArtifact(saved, QStringLiteral("pseudosection-export.png"));

    // Closing the tab writes both settings files into the project's folder.
    w.window->tabHost()->closePage(w.window->tabHost()->count() - 1);
    const QString folder = AddTrailingPathDelimiter(project->getPath());
    EXPECT_TRUE(QFileInfo(folder + task->name() + QStringLiteral("_Resistivity.ini")).isFile());
    EXPECT_TRUE(QFileInfo(folder + task->name() + QStringLiteral("_Chargeability.ini")).isFile());
    EXPECT_TRUE(w.messages().isEmpty()) << w.messages().join(QLatin1Char('|')).toStdString();
}

// "Show pseudosection" on a borehole task: one message, no tab.
TEST(PseudoSectionEndToEnd, ABoreholeTaskGetsAMessageInsteadOfAnEmptyTab)
{
    ExplorerWorld w;
    ASSERT_NE(w.groupWithImport(w.surveyDatabase(QStringLiteral("field"))), nullptr);
    const int tabs = w.window->tabHost()->count();
    ASSERT_TRUE(w.choose(w.task(0, 0, 2), QStringLiteral("miTaskShowPseudoSection")));
    ASSERT_EQ(w.messages().size(), 1);
    EXPECT_TRUE(w.messages().front().startsWith(QStringLiteral("Pseudosections are drawn for surface tasks only")))
        << w.messages().front().toStdString();
    EXPECT_EQ(w.window->tabHost()->count(), tabs);
    EXPECT_EQ(w.window->findChild<TPseudoSectionToolBaseFrame*>(), nullptr);
}

// The pseudosection settings dialog on a diagram of its own: reading, snapping, writing, bad input.
#include "app/pseudosection/PseudoSectionSettingsForm.h"
#include "tests/app/PseudoSectionSupport.h"
#include "tests/support/FakePrompter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <tuple>

using namespace pseudotest;

namespace {

// A diagram as the view leaves it: automatic limits off, x 7.5 .. 312.5, y -23.4 .. -1.
struct DialogTest : ::testing::Test {
    // The diagram gets its canvas before its axes are set up. Automatic limits are off, so the
    // limits the tests see come only from the dialog's own snapping.
    DialogTest()
    {
        diagram.SetCadCanvas(&canvas);
        TCadAxesRecord& a = diagram.Axes();
        a.SetAutoX(false);
        a.SetAutoY(false);
        a.SetMinX(7.5);
        a.SetMaxX(312.5);
        a.SetMinY(-23.4);
        a.SetMaxY(-1);
        a.SetTickDistanceX(10);
        a.SetTickDistanceY(1);
        a.SetLabelX(QStringLiteral("W"));
        a.SetLabelY(QStringLiteral("E"));
        a.SetLabelUnitX(QStringLiteral("Distance [m]"));
        diagram.Diagram().SetTitle(QStringLiteral("Line 7"));
    }
    FakePrompter prompter;
    PseudoProject project{survey(24, 3)}; // the IP line has an electrode spacing of 5
    TCadCanvas canvas;
    TCadSurfaceDiagram2D diagram;
};

} // namespace

// Building the dialog changes the diagram itself. Y is snapped to -24..0 with a tick of 6, a
// quarter of 24, while the x limits 7.5..312.5 are left alone. The edits show the snapped values.
TEST_F(DialogTest, OpeningSnapsTheYLimitsOnceAndLeavesX)
{
    TfrmPseudoSectionSettings dialog(nullptr, diagram, project.task(kxfix::IpLineTaskId));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Pseudosection settings"));
    EXPECT_EQ(dialog.pgcSettings->tabText(dialog.pgcSettings->currentIndex()), QStringLiteral("Geometrical limits"));
    const TCadAxesRecord& a = diagram.Axes();
    EXPECT_FALSE(dialog.AutoXCheck->isChecked());
    EXPECT_FALSE(dialog.AutoYCheck->isChecked());
    EXPECT_EQ(a.MinX(), 7.5);
    EXPECT_EQ(a.MaxX(), 312.5);
    EXPECT_EQ(a.MaxY(), 0);
    EXPECT_EQ(a.MinY(), -24);
    EXPECT_EQ(a.TickDistanceY(), 6);
    EXPECT_EQ(dialog.YMinEdit->text(), QStringLiteral("-24"));
    EXPECT_EQ(dialog.XMinEdit->text(), QStringLiteral("7.5"));
    EXPECT_TRUE(dialog.XMinEdit->isEnabled());
    EXPECT_EQ(dialog.txtTitle->text(), QStringLiteral("Line 7"));
    EXPECT_EQ(dialog.cboDirectionLeft->currentText(), QStringLiteral("W"));
    EXPECT_EQ(dialog.cboDirectionRight->currentText(), QStringLiteral("E"));
    EXPECT_EQ(dialog.txtLabelsTextX->text(), QStringLiteral("Distance [m]"));
    EXPECT_EQ(dialog.txtLabelIntervalY->text(), QStringLiteral("6"));
    EXPECT_TRUE(prompter.messages.isEmpty());
}

// Ticking AutoX snaps the diagram at once with the task's spacing of 5, a unit of 100. So 7.5 goes
// to 0, -37.5 to -100, 100 stays, and 312.5 always goes to 400. The x edits are then disabled and
// show the new limits.
TEST_F(DialogTest, AutoXSnapsToTwentySpacings)
{
    const struct {
        double minX;
        double snappedMin;
    } cases[] = {{7.5, 0}, {-37.5, -100}, {100, 100}};
    for (const auto& c : cases) {
        diagram.Axes().SetMinX(c.minX);
        diagram.Axes().SetMaxX(312.5);
        TfrmPseudoSectionSettings dialog(nullptr, diagram, project.task(kxfix::IpLineTaskId));
        dialog.AutoXCheck->setChecked(true);
        EXPECT_EQ(diagram.Axes().MinX(), c.snappedMin) << c.minX;
        EXPECT_EQ(diagram.Axes().MaxX(), 400);
        EXPECT_EQ(diagram.Axes().TickDistanceX(), 100);
        EXPECT_FALSE(dialog.XMinEdit->isEnabled());
        EXPECT_EQ(dialog.XMaxEdit->text(), QStringLiteral("400"));
    }
    // No spacing: whole metres, and the dialog does not fail.
    kxfix::execSql(project.database.path, QStringLiteral("UPDATE Tasks SET SpacingX = 0 WHERE ID = 1;"));
    // reopen builds a new project object, so the dialog sees the spacing of 0 written straight
    // into the database.
    project.reopen();
    diagram.Axes().SetMinX(7.5);
    TfrmPseudoSectionSettings dialog(nullptr, diagram, project.task(kxfix::IpLineTaskId));
    dialog.AutoXCheck->setChecked(true);
    EXPECT_EQ(diagram.Axes().MinX(), 7);
    EXPECT_EQ(diagram.Axes().TickDistanceX(), 1);
}

// Apply reads the fields in order and stops at the first bad one with a single message, leaving
// the dialog open and not accepted. The edits before that field are already on the diagram, which
// is why the title and left label are checked in every case.
TEST_F(DialogTest, ApplyWritesTheFieldsOrSaysWhichAreNoNumbers)
{
    const struct {
        const char* name;
        const char* field; // object name of the edit given a bad text; "" for none
        const char* text;
        bool accepted;
        const char* message;
    } cases[] = {
        {"all numbers", "", "", true, ""},
        {"word in a limit", "YMaxEdit", "top", false, "Only numerical values are allowed for bounds, intervals, etc"},
        {"word in an interval", "txtLabelIntervalX", "ten", false, "Only numerical values are allowed for bounds, intervals, etc"},
        {"zero interval", "txtLabelIntervalY", "0", false, "Label intervals must be numbers above 0"},
        {"negative interval", "txtLabelIntervalX", "-20", false, "Label intervals must be numbers above 0"},
        {"word in the size", "txtDirectionTextSize", "big", false, "Only numerical values are allowed for bounds, intervals, etc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        // The ticks are reset before each case because an accepted case writes 25 to the x tick.
        diagram.Axes().SetTickDistanceX(10);
        diagram.Axes().SetTickDistanceY(1);
        TfrmPseudoSectionSettings dialog(nullptr, diagram, project.task(kxfix::IpLineTaskId));
        // Shown so that isVisible can tell whether Apply closed it.
        dialog.show();
        dialog.txtTitle->setText(QStringLiteral("New title"));
        dialog.cboDirectionLeft->setCurrentText(QStringLiteral("SW"));
        dialog.XMinEdit->setText(QStringLiteral("-50"));
        dialog.txtLabelIntervalX->setText(QStringLiteral("25"));
        dialog.txtVerticalExaggeration->setText(QStringLiteral("2"));
        dialog.txtLabelsTextX->setText(QStringLiteral("Profile [m]"));
        // An empty field name means every edit keeps a valid number.
        if (*c.field)
            dialog.findChild<QLineEdit*>(QLatin1String(c.field))->setText(QString::fromLatin1(c.text));
        dialog.btnApply->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(dialog.isVisible(), !c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(prompter.messages.isEmpty());
            EXPECT_EQ(diagram.Axes().TickDistanceX(), 25);
            EXPECT_EQ(diagram.Diagram().VerticalExaggeration(), 2);
            EXPECT_EQ(diagram.Axes().LabelUnitX(), QStringLiteral("Profile [m]"));
        } else {
            ASSERT_EQ(prompter.messages.size(), 1);
            EXPECT_EQ(prompter.messages.first(), QString::fromLatin1(c.message));
            // Intervals of no step never reach the axes.
            EXPECT_GT(diagram.Axes().TickDistanceX(), 0);
            EXPECT_GT(diagram.Axes().TickDistanceY(), 0);
        }
        // The fields before the failing one are written.
        EXPECT_EQ(diagram.Diagram().Title(), QStringLiteral("New title"));
        EXPECT_EQ(diagram.Axes().LabelX(), QStringLiteral("SW"));
        if (QLatin1String(c.field) != QLatin1String("txtDirectionTextSize")) {
            EXPECT_EQ(diagram.Axes().MinX(), -50);
        }
        // Each dialog is closed before the next case builds another on the same diagram.
        dialog.reject();
    }
}

TEST_F(DialogTest, ReversedLimitsAreRefusedAndNothingIsWritten)
{
    for (const auto& [minEdit, maxEdit, axis] : {std::tuple{"XMinEdit", "XMaxEdit", 'X'}, std::tuple{"YMinEdit", "YMaxEdit", 'Y'}}) {
        SCOPED_TRACE(axis);
        prompter.messages.clear();
        TfrmPseudoSectionSettings dialog(nullptr, diagram, project.task(kxfix::IpLineTaskId));
        dialog.show();
        const double minX = diagram.Axes().MinX(), minY = diagram.Axes().MinY();
        dialog.txtTitle->setText(QStringLiteral("Reversed"));
        dialog.findChild<QLineEdit*>(QLatin1String(minEdit))->setText(QStringLiteral("10"));
        dialog.findChild<QLineEdit*>(QLatin1String(maxEdit))->setText(QStringLiteral("-10"));
        dialog.btnApply->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(prompter.messages,
                  QStringList{QStringLiteral("The %1 limits are reversed: \"Min\" must be below \"Max\".").arg(QLatin1Char(axis))});
        EXPECT_EQ(diagram.Diagram().Title(), QStringLiteral("Line 7"));
        EXPECT_EQ(diagram.Axes().MinX(), minX);
        EXPECT_EQ(diagram.Axes().MinY(), minY);
        dialog.reject();
    }
}

// execSettingsDialog replaces the modal run. The stub edits the title, applies and returns the
// dialog's result, so the view sees an accepted dialog. The view must then copy the title to the
// resistivity diagram and redraw, which the changed bitmap shows.
TEST_F(DialogTest, TheViewRedrawsAfterTheDialogClosesWithOK)
{
    PseudoWindow window;
    TPseudoSectionToolBaseFrame* v = window.open(project, kxfix::IpLineTaskId);
    ASSERT_NE(v, nullptr);
    v->execSettingsDialog = [](QDialog& d) {
        auto& dialog = static_cast<TfrmPseudoSectionSettings&>(d);
        dialog.txtTitle->setText(QStringLiteral("From the dialog"));
        dialog.btnApplyClick();
        return dialog.result();
    };
    // copy() detaches the snapshot, so the later redraw cannot change it.
    const QImage before = v->Image32->bitmap().copy();
    v->miChartSettings->trigger();
    EXPECT_EQ(v->CadSurfaceDiagram2DResistivity.Diagram().Title(), QStringLiteral("From the dialog"));
    EXPECT_NE(v->Image32->bitmap(), before);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
}

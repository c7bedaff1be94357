// "Export visible" of the table view: the export options dialog driven offscreen, the culled points
// left out of the file, and the view's own dialog choices kept apart from the ones it was given.
#include "tests/app/TableViewSupport.h"

#include "app/table/ViewInTableModel.h"
#include "app/table/ViewInTableToolFrame.h"
#include "core/model/GlobalVariables.h"
#include "core/model/MM_ProjectHandler.h"

#include "tests/support/FakePrompter.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

class TableViewExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExportDirectory = survey.folder.path();
        params.projectHandler = &handler;
        mainState.AllArrays = mainState.NestedArrays = mainState.ReciprocalNested = mainState.DipoleDipole =
            mainState.PoleDipole = mainState.PolePole = mainState.Gamma = true;
        mainState.IncludeIPdata = true;
        mainState.exportType = 2; // Res2Dinv
    }
    void TearDown() override { ExportDirectory.clear(); }

    TViewInTableTool* open()
    {
        return host.dock(new TViewInTableTool(params, survey.project, survey.indexOf(kxfix::IpLineTaskId), host.tabs,
                                              mainState));
    }
    // Each run of the dialog: shown for real, then `drive` works its controls.
    void driveDialog(TViewInTableTool& view, std::function<void(TExportForm&)> drive)
    {
        view.execExportDialog = [drive](TExportForm& form) {
            form.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
            drive(form);
            return form.result();
        };
    }
    static void exportTo(TExportForm& form, FakePrompter& prompter, const QString& path)
    {
        prompter.fileAnswers.push_back(path);
        QTest::mouseClick(form.btnExport, Qt::LeftButton);
    }
    QStringList lines(const QString& path) const
    {
        return QString::fromLatin1(readFileBytes(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    FakePrompter prompter;
    SurveyProject survey;
    TProjectHandler handler{survey.folder.path(), survey.folder.file(QStringLiteral("projects.qevaproj"))};
    TWindowBaseParams params;
    TExportDialogState mainState;
    ViewWindow host;
};

TEST_F(TableViewExport, CulledPointsAreLeftOutOfTheExport)
{
    TViewInTableTool& view = *open();
    host.window.show();
    const QString all = survey.folder.file(QStringLiteral("all.txt"));
    const QString visible = survey.folder.file(QStringLiteral("visible.txt"));
    driveDialog(view, [&](TExportForm& form) {
        form.rbTXT->setChecked(true);
        exportTo(form, prompter, all);
    });
    view.miExportVisible->trigger();
    ASSERT_TRUE(QFileInfo::exists(all)) << prompter.log.join('\n').toStdString();

    QItemSelectionModel* s = view.gridDataValues->selectionModel();
    for (int r : {0, 5, 11})
        s->select(view.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.miHidedatapointsClick();
    driveDialog(view, [&](TExportForm& form) { exportTo(form, prompter, visible); });
    view.miExportVisible->trigger();
    ASSERT_TRUE(QFileInfo::exists(visible)) << prompter.log.join('\n').toStdString();

    const QStringList allLines = lines(all);
    const QStringList visibleLines = lines(visible);
    EXPECT_EQ(allLines.size() - visibleLines.size(), 3);
    // The culled points' rows are the ones missing: their measurement times and DPIDs are gone.
    for (int r : {0, 5, 11}) {
        const QString dpid = view.model()->cellText(r, view.columnOfDatatype(DataType::DPID));
        const QString time = view.model()->cellText(r, view.columnOfDatatype(DataType::Time));
        const auto containsPoint = [&](const QStringList& file) {
            for (const QString& line : file) {
                const QStringList fields = line.split(QLatin1Char('\t'));
                if (fields.contains(dpid) && fields.contains(time))
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(containsPoint(allLines)) << r;
        EXPECT_FALSE(containsPoint(visibleLines)) << r;
    }
    // The dialog puts the sign and array switches back; the view's culling stays.
    EXPECT_EQ(view.lblFiltered->text(),
              QStringLiteral("Filtered datapoints: 3 of %1").arg(view.model()->rowCount()));
}

TEST_F(TableViewExport, TheViewKeepsItsOwnChoicesApartFromTheOnesItWasGiven)
{
    TViewInTableTool& first = *open();
    host.window.show();
    // The view starts from the choices it was given.
    driveDialog(first, [&](TExportForm& form) {
        EXPECT_TRUE(form.rb2Dinv->isChecked());
        EXPECT_TRUE(form.cbIncludeIPData->isChecked());
        form.rbTXT->setChecked(true);
        form.cbIncludeIPData->setChecked(false);
        exportTo(form, prompter, survey.folder.file(QStringLiteral("first.txt")));
    });
    first.miExportVisible->trigger();
    EXPECT_EQ(first.exportDialogState().exportType, 0);
    EXPECT_FALSE(first.exportDialogState().IncludeIPdata);

    // Cancelled, the dialog still leaves its choices with the view.
    driveDialog(first, [&](TExportForm& form) {
        EXPECT_TRUE(form.rbTXT->isChecked());
        EXPECT_FALSE(form.cbIncludeIPData->isChecked());
        form.cbGamma->setChecked(false);
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    });
    first.miExportVisible->trigger();
    EXPECT_FALSE(first.exportDialogState().Gamma);
    EXPECT_FALSE(first.exportDialogState().AllArrays);

    // The state the view was given is untouched, and another view starts from it.
    EXPECT_EQ(mainState.exportType, 2);
    EXPECT_TRUE(mainState.IncludeIPdata);
    EXPECT_TRUE(mainState.Gamma);
    TViewInTableTool& second = *open();
    bool shown = false;
    driveDialog(second, [&](TExportForm& form) {
        shown = true;
        EXPECT_TRUE(form.rb2Dinv->isChecked());
        EXPECT_TRUE(form.cbIncludeIPData->isChecked());
        EXPECT_TRUE(form.cbGamma->isChecked());
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    });
    second.miExportVisible->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(second.exportDialogState().exportType, 2);
    EXPECT_EQ(first.exportDialogState().exportType, 0);
}

TEST_F(TableViewExport, AFailedExportIsReportedAndTheViewStaysUsable)
{
    TViewInTableTool& view = *open();
    host.window.show();
    // A plain file stands where the folder would be: the writer refuses, the dialog says why and
    // stays open.
    survey.folder.write(QStringLiteral("blocker"), "x");
    const QString bad = survey.folder.file(QStringLiteral("blocker/x.txt"));
    driveDialog(view, [&](TExportForm& form) {
        form.rbTXT->setChecked(true);
        exportTo(form, prompter, bad);
        EXPECT_TRUE(form.isVisible());
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    });
    view.miExportVisible->trigger();
    EXPECT_FALSE(QFileInfo::exists(bad));
    EXPECT_FALSE(prompter.messages.isEmpty());
    EXPECT_EQ(view.exportDialogState().exportType, 0);
}

} // namespace

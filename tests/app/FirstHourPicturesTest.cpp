// What a new user sees at the default window size: the explorer after an import, a table view
// popped out and docked back, the settings dialog and the export dialog. The layout checks run
// always; the pictures are saved for people to look at when KX_TEST_ARTIFACTS names a folder.
#include "tests/app/ProjectExplorerSupport.h"

#include "app/mainwindow/ChangeSettingsWindow.h"
#include "app/table/ViewInTableToolFrame.h"
#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "core/model/InternalTask.h"
#include "core/ui/ExportDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace explorertest;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void save(QWidget& widget, const QString& name)
{
    settle();
    const QString folder = qEnvironmentVariable("KX_TEST_ARTIFACTS");
    const QPixmap picture = widget.grab();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + name)) << name.toStdString();
    }
}

kxfix::SurveyOptions fieldSurvey()
{
    kxfix::SurveyOptions o;
    o.earthModel = true;
    o.ipPoints = 336;
    o.ipChannels = 8;
    o.ipWindows = 10;
    o.resPoints = 120;
    o.resChannels = 6;
    o.boreholeMeasures = 30;
    o.gridPoints = 200;
    return o;
}

} // namespace

TEST(FirstHourPictures, ExplorerTableSettingsAndExportAtTheDefaultWindowSize)
{
    ExplorerWorld world;
    world.window->resize(1033, 620);
    const QString database = world.surveyDatabase(QStringLiteral("KX_20260611_Riverside"), QStringLiteral("Riverside"),
                                                  fieldSurvey());
    world.choose(world.groupsNode(), QStringLiteral("miProjectGroupRootNewProjectGroup"));
    world.prompter.fileAnswers.push_back(database);
    world.prompter.answers.push_back(PromptAnswer::No);
    ASSERT_TRUE(world.choose(world.group(0), QStringLiteral("miProjectGroupNewProject")));
    ASSERT_EQ(world.tree().currentItem(), world.project(0, 0));
    save(*world.window, QStringLiteral("explorer-after-import.png"));

    // The IP line's table, popped out and docked back.
    world.tree().setCurrentItem(world.task(0, 0, 0));
    world.explorer().tvProjectExplorerDblClick();
    TDockableWindowControl& tabs = *world.window->tabHost();
    ASSERT_EQ(tabs.count(), 1);
    TfDockableWindow* host = tabs.getPage(0);
    auto* view = qobject_cast<TViewInTableTool*>(host->getFrame());
    ASSERT_NE(view, nullptr);
    settle();

    // Every column title shows whole beside the sort arrow.
    QHeaderView* header = view->gridDataValues->horizontalHeader();
    const int arrow = header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) +
                      2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QString title = view->gridDataValues->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(title) + arrow) << title.toStdString();
    }
    // At the default window size every "Show data" box shows, the last one too, without scrolling.
    QScrollArea* scroll = view->grpShowData->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    const QRect last(view->cbLongLat->mapTo(scroll->viewport(), QPoint(0, 0)), view->cbLongLat->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(last)) << last.y() << " " << last.height() << " in "
                                                           << scroll->viewport()->height();

    // Sorted by the data point id, descending: the arrow shows beside the whole title.
    header->setSortIndicator(2, Qt::DescendingOrder);
    tabs.popupWindow(0);
    ASSERT_FALSE(host->isDocked());
    save(*host, QStringLiteral("table-floating.png"));
    host->floatDockButton()->click();
    ASSERT_TRUE(host->isDocked());
    save(*world.window, QStringLiteral("table-docked-back.png"));

    TfrmSettings settings(world.window.get());
    settings.show();
    save(settings, QStringLiteral("settings-dialog.png"));
    settings.close();

    const auto project = world.handler().ProjectGroups().front()->ProjectsList().front();
    TExportForm exportForm(world.window.get(), world.handler(), project->name(), project->tasks().front(),
                           project->getPath());
    exportForm.setState(world.window->getExportDialogState());
    exportForm.show();
    save(exportForm, QStringLiteral("export-dialog.png"));
    // Every control shows its whole caption.
    for (QAbstractButton* b : exportForm.findChildren<QAbstractButton*>())
        EXPECT_GE(b->width(), b->minimumSizeHint().width()) << b->text().toStdString();
    exportForm.close();
}

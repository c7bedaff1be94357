// What a new user reads in the small windows: the about box, the instrument view, the address
// dialog and the download window's column headers show every text whole at their opening size.
// The pictures are saved for people to look at when KX_TEST_ARTIFACTS names a folder.
#include "app/mainwindow/KX_About.h"
#include "core/model/GlobalVariables.h"
#include "core/ui/QtPrompter.h"
#include "instrument/InternalInstrument.h"
#include "instrument/ui/InstrumentIPDialog.h"
#include "instrument/ui/KX_DataTransferForm.h"
#include "instrument/ui/InstrumentToolFrame.h"
#include "tests/app/TableViewSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTreeWidget>
#include <gtest/gtest.h>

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
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name)) << name.toStdString();
}

// Every label of `window` that shows text shows all of it: wide and tall enough for its text.
void expectLabelsWhole(QWidget& window)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const QSize need = label->minimumSizeHint();
        EXPECT_GE(label->width(), need.width()) << label->text().toStdString();
        const int height = label->wordWrap() ? label->heightForWidth(label->width()) : need.height();
        EXPECT_GE(label->height(), height) << label->text().toStdString();
    }
}

} // namespace

TEST(DialogLayout, TheAboutBoxShowsEveryIncludedFunctionAndItsButton)
{
    TfrmAboutBox box(nullptr, QDate(2026, 12, 12));
    box.show();
    settle();
    expectLabelsWhole(box);
    for (const TfrmAboutBox::Function& f : TfrmAboutBox::functions()) {
        if (f.included) {
            EXPECT_TRUE(box.lblSwInfo->text().contains(QString::fromUtf8(f.line))) << f.line;
        }
    }
    QPushButton* ok = box.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(box.rect().contains(ok->geometry()));
    save(box, QStringLiteral("about-box.png"));
}

TEST(DialogLayout, TheInstrumentViewAndTheAddressDialogShowTheirTextsWhole)
{
    ViewWindow window;
    auto instrument = std::make_shared<TInternalInstrument>(QStringLiteral("KX-000123"));
    instrument->setConnectedIP(QStringLiteral("192.168.23.200"));
    auto* view = window.dock(new TWindowToolBaseFrame1(TWindowBaseParams{}, instrument));
    // Named after it is docked, as the explorer does: the tab shows the instrument's name.
    view->setCaption(instrument->getName());
    window.window.resize(790, 580);
    window.window.show();
    settle();
    EXPECT_EQ(view->lblSerialNumber->text(), QStringLiteral("KX-000123"));
    ASSERT_EQ(window.tabs->count(), 1);
    EXPECT_EQ(window.tabs->tabText(0), instrument->getName());
    EXPECT_FALSE(instrument->getName().isEmpty());
    expectLabelsWhole(window.window);
    save(window.window, QStringLiteral("instrument-view.png"));

    const auto before = InstrumentIPList;
    InstrumentIPList = {QStringLiteral("192.168.23.200"), QStringLiteral("10.0.0.17")};
    TInstrumentIPForm dialog;
    InstrumentIPList = before;
    dialog.show();
    settle();
    expectLabelsWhole(dialog);
    EXPECT_GE(dialog.cmbIPAdress->width(), dialog.cmbIPAdress->minimumSizeHint().width());
    EXPECT_TRUE(dialog.windowTitle().size() > 0);
    // Wide enough for its whole title with the program's name behind it.
    EXPECT_GE(dialog.width(), QtPrompter::widthForTitle(dialog.windowTitle(), dialog.font()));
    save(dialog, QStringLiteral("address-dialog.png"));
}

TEST(DialogLayout, TheDownloadWindowShowsItsColumnHeadersWhole)
{
    // At the platform's own font and at the larger fonts of other desktops.
    const QFont platform = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(platform); });
    for (const double scale : {1.0, 1.25, 1.5}) {
        QFont font = platform;
        font.setPointSizeF(platform.pointSizeF() * scale);
        QApplication::setFont(font);
        SCOPED_TRACE("font " + std::to_string(font.pointSizeF()) + " pt");
        TfrmDataTransferKX window;
        window.show();
        settle();
        QHeaderView* header = window.lvwProjectList->header();
        QTreeWidgetItem* labels = window.lvwProjectList->headerItem();
        ASSERT_EQ(labels->columnCount(), 5);
        // Every header but the last (which takes the rest of the width) is as wide as its text and
        // the style's margins on both sides.
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int c = 0; c + 1 < labels->columnCount(); ++c)
            EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(labels->text(c)) + 2 * margin)
                << labels->text(c).toStdString();
        if (scale == 1.0)
            save(window, QStringLiteral("download-window.png"));
    }
}

// The converter windows and the manager window, offscreen, driven through their buttons.
#include "common/MM_Common.h"
#include "core/model/GlobalVariables.h"
#include "core/ui/QtPrompter.h"
#include "protocols/ui/RIP_ConvertADRtoXMLForm.h"
#include "protocols/ui/RIP_ConvertORGtoXMLForm.h"
#include "protocols/ui/RIP_ProtocolHandlingForm.h"
#include "tests/protocols/FakeProtocolInstrument.h"
#include "tests/protocols/ProtocolFixtures.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/RunAtScreenSize.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The converters' output folder pointed into the test's folder for one test.
struct OutputFolder {
    explicit OutputFolder(const QString& folder)
    {
        ConverterOutputDirectory = folder;
        SpreadsAndProtocolsDirectory = folder;
        ProtocolManagerDirectory = folder;
    }
    ~OutputFolder()
    {
        ConverterOutputDirectory.clear();
        SpreadsAndProtocolsDirectory.clear();
        ProtocolManagerDirectory.clear();
    }
};

QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& text, int nth = 0)
{
    for (QTreeWidgetItem* item : tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive))
        if (nth-- == 0)
            return item;
    return nullptr;
}

} // namespace

TEST(ConverterWindows, AdrWindowConvertsThePickedFile)
{
    FakePrompter prompter;
    TempFolder tmp;
    OutputFolder output(tmp.file("out"));
    const QString adr = tmp.write("in/demo.adr", protofix::namedLineAdr());
    TfrmConvertADRtoXML window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Convert Vorn Imaging System Address File to Spread Description in XML-format"));
    EXPECT_FALSE(window.gbxFirstElectrodeCoord->isVisible());
    EXPECT_FALSE(window.chbBoreholeArray->isVisible());
    EXPECT_TRUE(window.Memo1->isReadOnly());
    prompter.fileAnswers = {adr, tmp.file("out/demo")};
    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    // The save dialog was offered the output folder and the ADR's name.
    EXPECT_EQ(prompter.dialogPaths.value(1), tmp.file("out/demo.xml"));
    ASSERT_TRUE(QFileInfo::exists(tmp.file("out/demo.xml")));
    const QStringList memo = window.Memo1->toPlainText().split('\n');
    EXPECT_EQ(memo.value(0), QStringLiteral("Reading address file: demo.ADR"));
    EXPECT_EQ(memo.value(memo.size() - 1), QStringLiteral("8 68 2-4"));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();

    // Cancelling the open dialog does nothing.
    prompter.fileAnswers = {QString()};
    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    EXPECT_EQ(window.Memo1->toPlainText().split('\n'), memo);
}

TEST(ConverterWindows, OrgWindowShowsItsNoteAndConverts)
{
    FakePrompter prompter;
    TempFolder tmp;
    OutputFolder output(tmp.file("out"));
    tmp.write("in/demo.adr", protofix::namedLineAdr());
    const QString org = tmp.write("in/dd.test.org", "5 1 1\r\ndemo.adr DD test\r\n1 2 3 4\r\n");
    TfrmConvertORGtoXML window;
    window.show();
    QTest::qWait(1);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("NOTE:\n\rThis conversion routine can be used")));
    EXPECT_FALSE(window.memInputProtocol->isVisible());
    EXPECT_TRUE(window.chbXMLformat->isChecked());
    EXPECT_FALSE(window.chbXMLformat->isVisible());
    EXPECT_FALSE(window.chbReadLineComments->isChecked());
    prompter.fileAnswers = {org, tmp.file("out/dd.xml")};
    QTest::mouseClick(window.btnRun, Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(tmp.file("out/dd.xml")));
    EXPECT_EQ(prompter.dialogPaths.value(1), tmp.file("out/dd.xml")); // name up to its first "."
    const QStringList out = window.memOutputProtocol->toPlainText().split('\n');
    EXPECT_EQ(out.value(0), tmp.file("out/dd.xml"));
    EXPECT_EQ(out.value(out.size() - 1), QStringLiteral("No of errors detected in protocol file = 0"));
    EXPECT_EQ(window.memInputProtocol->toPlainText().split('\n').value(0), org);

    // The same file for input and output is refused; the input stays as it was.
    prompter.messages.clear();
    prompter.fileAnswers = {org, org};
    QTest::mouseClick(window.btnRun, Qt::LeftButton);
    EXPECT_EQ(prompter.messages, QStringList({"ERROR: Output protocol name cannot be same as input protocol name!"}));
    EXPECT_EQ(readFileBytes(org), QByteArray("5 1 1\r\ndemo.adr DD test\r\n1 2 3 4\r\n"));
}

// The converters' long titles are shown whole at the windows' default size: each window opens
// as wide as its title with the program's name behind it, as far as its screen (less the window's
// frame) allows, and no wider than its screen.
TEST(ConverterWindows, OpenWideEnoughForTheirWholeTitles)
{
    FakePrompter prompter; // the ORG window's note
    TfrmConvertADRtoXML adr;
    TfrmConvertORGtoXML org;
    for (QDialog* window : {static_cast<QDialog*>(&adr), static_cast<QDialog*>(&org)}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        window->show();
        const int screen = window->screen()->availableGeometry().width();
        EXPECT_GE(window->width(), std::min(QtPrompter::widthForTitle(window->windowTitle()), screen - 2 * 8));
        EXPECT_LE(window->frameGeometry().width(), screen);
        window->close();
    }
}

namespace {

// A desktop whose title bars draw in a wider bold font than the text inside the windows, with the
// program's own name behind every title (as the program sets it), for one test.
struct DesktopTitleBars {
    explicit DesktopTitleBars(const QFont& font)
        : displayName(QGuiApplication::applicationDisplayName())
        , previousFont(QApplication::font("QMdiSubWindowTitleBar"))
    {
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Brontavane KX Toolbox"));
        QApplication::setFont(font, "QMdiSubWindowTitleBar");
    }
    ~DesktopTitleBars()
    {
        QApplication::setFont(previousFont, "QMdiSubWindowTitleBar");
        QGuiApplication::setApplicationDisplayName(displayName);
    }
    QString displayName;
    QFont previousFont;
};

} // namespace

// Each converter window opens wide enough for its whole title as the window manager draws it (in
// the desktop's bold title font, the program's name behind it, with the title bar's buttons on
// both sides), as far as the screen allows; it always fits the screen, and the user may still make
// it narrower.
TEST(ConverterWindows, ShowTheirWholeTitleInTheDesktopsTitleFont)
{
    QString screenSize;
    ASSERT_TRUE(screenSizeAsAsked(screenSize)) << "the screen is " << screenSize.toStdString();
    FakePrompter prompter; // the ORG window's note
    QFont titleFont(QStringLiteral("Liberation Sans"));
    titleFont.setPointSizeF(13);
    titleFont.setBold(true);
    const DesktopTitleBars desktop(titleFont);
    TfrmConvertADRtoXML adr;
    TfrmConvertORGtoXML org;
    for (QDialog* window : {static_cast<QDialog*>(&adr), static_cast<QDialog*>(&org)}) {
        SCOPED_TRACE(window->windowTitle().toStdString() + " at " + screenSize.toStdString());
        window->show();
        const QRect screen = window->screen()->availableGeometry();
        const QFontMetrics metrics(titleFont);
        const QString shown = window->windowTitle() + QStringLiteral(" \u2014 Brontavane KX Toolbox");
        // The title, and at least a close button as wide as the bar is high on either side of it.
        const int needed = metrics.horizontalAdvance(shown) + 2 * 2 * metrics.height();
        constexpr int Frame = 2 * 8;
        EXPECT_LE(window->frameGeometry().width(), screen.width());
        if (needed <= screen.width() - Frame)
            EXPECT_GE(window->width(), needed) << "the title is cut";
        else
            EXPECT_GE(window->width(), screen.width() - Frame) << "narrower than its screen allows";
        window->resize(500, window->height());
        EXPECT_EQ(window->width(), 500) << "the user cannot make it narrower";
        window->close();
    }
}

// The same at the screen sizes users have, each in a run of this program with such a screen.
TEST(ConverterWindows, ShowTheirWholeTitleAtCommonScreenSizes)
{
    const QString test = QStringLiteral("ConverterWindows.ShowTheirWholeTitleInTheDesktopsTitleFont");
    for (const QSize& screen : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
        const ChildTestRun run = runTestsAtScreenSize(screen, test);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("[       OK ] ") + test)) << run.output.toStdString();
    }
}

TEST(ManagerWindow, PullGoesToTheFolderTypedInThePathField)
{
    FakePrompter prompter;
    TempFolder tmp;
    ErrorLogFileName = tmp.file("errorlog.txt");
    OutputFolder output(tmp.file("pc"));
    tmp.write("pc/a.xml", "<Spread><Name> A </Name><Description> Spread A </Description></Spread>");
    QDir().mkpath(tmp.file("typed"));
    tmp.write("kx/r.xml", "<Protocol><Name> R </Name><Description> d </Description><SpreadFile> a.xml </SpreadFile>"
                          "</Protocol>");
    FakeProtocolInstrument instrument(tmp.file("kx"));
    TfrmProtocolHandling window;
    window.initData(&instrument);
    window.show();
    window.edtXMLPathPC->setText(tmp.file("typed"));
    QTreeWidgetItem* r = findItem(window.tvInstrumentFiles, "r.xml");
    ASSERT_NE(r, nullptr);
    r->setCheckState(0, Qt::Checked);
    QTest::mouseClick(window.btnTransferToComputer, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo::exists(tmp.file("typed/r.xml")));
    EXPECT_FALSE(QFileInfo::exists(tmp.file("pc/r.xml")));
    // The PC tree shows the folder of the path field, with the file that came.
    EXPECT_EQ(window.edtXMLPathPC->text(), tmp.file("typed"));
    EXPECT_NE(findItem(window.tvComputerFiles, "r.xml"), nullptr);
    EXPECT_EQ(findItem(window.tvComputerFiles, "a.xml"), nullptr);
    EXPECT_TRUE(window.Memo1->toPlainText().contains("Success in downloading r.xml to " + tmp.file("typed")));
    ErrorLogFileName.clear();
}

TEST(ManagerWindow, TreesChecksAndTransfers)
{
    FakePrompter prompter;
    TempFolder tmp;
    ErrorLogFileName = tmp.file("errorlog.txt");
    OutputFolder output(tmp.file("pc"));
    tmp.write("pc/a.xml", "<Spread><Name> A </Name><Description> Spread A </Description></Spread>");
    tmp.write("pc/p.xml", "<Protocol><Name> P </Name><Description> d </Description><SpreadFile> a.xml </SpreadFile>"
                          "<Sequence/></Protocol>");
    tmp.write("kx/r.xml", "<Protocol><Name> R </Name><Description> d </Description><SpreadFile> a.xml </SpreadFile>"
                          "</Protocol>");
    // Spreads enough for the listing to fill more than the memo.
    for (int i = 0; i < 12; ++i)
        tmp.write(QStringLiteral("kx/s%1.xml").arg(i), QStringLiteral("<Spread><Name> S%1 </Name><Description> d </Description></Spread>").arg(i).toUtf8());
    FakeProtocolInstrument instrument(tmp.file("kx"));
    TfrmProtocolHandling window;
    window.Memo1->setFixedHeight(60); // smaller than the log: the newest line must be scrolled to
    window.initData(&instrument);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GT(window.Memo1->verticalScrollBar()->maximum(), 0) << window.model().log.join('\n').toStdString();
    EXPECT_EQ(window.Memo1->verticalScrollBar()->value(), window.Memo1->verticalScrollBar()->maximum());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Brontavane KX Protocol Handling"));
    EXPECT_EQ(window.grpInstrument->title(), QStringLiteral("Instrument: KX-0042 IP: 192.168.23.150"));
    EXPECT_EQ(window.edtXMLPathPC->text(), tmp.file("pc"));
    ASSERT_EQ(window.tvComputerFiles->topLevelItemCount(), 1);
    EXPECT_EQ(window.tvComputerFiles->topLevelItem(0)->text(0), QStringLiteral("Spreads"));
    EXPECT_TRUE(window.tvComputerFiles->topLevelItem(0)->isExpanded());

    // Checking the protocol checks its spread in the view as well.
    QTreeWidgetItem* p = findItem(window.tvComputerFiles, "p.xml");
    QTreeWidgetItem* a = findItem(window.tvComputerFiles, "a.xml");
    ASSERT_TRUE(p && a);
    EXPECT_EQ(findItem(window.tvComputerFiles, "Info")->flags() & Qt::ItemIsUserCheckable, Qt::ItemFlags());
    p->setCheckState(0, Qt::Checked);
    EXPECT_EQ(a->checkState(0), Qt::Checked);

    // "=>": both go; the instrument tree then shows them. Each file reports its progress, which the
    // window's timer shows meanwhile.
    instrument.failing = {"a.xml"};
    instrument.percents = {0, 60};
    instrument.afterPercent = [] { QTest::qWait(150); };
    QTest::mouseClick(window.btnTransferToInstrument, Qt::LeftButton);
    instrument.percents.clear();
    EXPECT_EQ(window.Memo1->toPlainText().split('\n'), window.model().log) << "the memo shows the log as it is";
    EXPECT_EQ(window.model().log.last(), QStringLiteral("1 of 2 files uploaded."));
    EXPECT_GT(window.Memo1->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(window.Memo1->verticalScrollBar()->value(), window.Memo1->verticalScrollBar()->maximum());
    EXPECT_TRUE(window.btnTransferToInstrument->isEnabled());
    EXPECT_TRUE(window.btnTransferToComputer->isEnabled());
    EXPECT_TRUE(window.edtXMLPathPC->isEnabled());
    EXPECT_FALSE(window.Timer1->isActive());
    const QString log = window.Memo1->toPlainText();
    EXPECT_TRUE(log.contains("Could not upload " + tmp.file("pc/a.xml"))) << log.toStdString();
    EXPECT_TRUE(log.contains("Success in uploading " + tmp.file("pc/p.xml"))) << log.toStdString();
    EXPECT_NE(findItem(window.tvInstrumentFiles, "p.xml"), nullptr);

    // "<=": r.xml comes down and shows in the PC tree.
    QTreeWidgetItem* r = findItem(window.tvInstrumentFiles, "r.xml");
    ASSERT_NE(r, nullptr);
    r->setCheckState(0, Qt::Checked);
    QTest::mouseClick(window.btnTransferToComputer, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo::exists(tmp.file("pc/r.xml")));
    EXPECT_NE(findItem(window.tvComputerFiles, "r.xml"), nullptr);
    EXPECT_TRUE(window.btnTransferToComputer->isEnabled());

    // Delete through the menu handler after the confirmation.
    window.tvInstrumentFiles->setCurrentItem(findItem(window.tvInstrumentFiles, "p.xml"));
    prompter.answers = {PromptAnswer::Yes};
    window.miInstrumentDeleteFileClick();
    EXPECT_FALSE(QFileInfo::exists(tmp.file("kx/p.xml")));
    EXPECT_EQ(findItem(window.tvInstrumentFiles, "p.xml"), nullptr);

    // Choosing another folder shows it and rebuilds the PC tree.
    QDir().mkpath(tmp.file("other"));
    prompter.fileAnswers = {tmp.file("other")};
    QTest::mouseClick(window.btnSelectXMLdirPC, Qt::LeftButton);
    EXPECT_EQ(window.edtXMLPathPC->text(), tmp.file("other"));
    EXPECT_EQ(SpreadsAndProtocolsDirectory, tmp.file("other"));
    EXPECT_EQ(findItem(window.tvComputerFiles, "a.xml"), nullptr);
    ErrorLogFileName.clear();
}

TEST(ManagerWindow, WithoutAConnectedInstrument)
{
    FakePrompter prompter;
    TempFolder tmp;
    OutputFolder output(tmp.file("pc"));
    FakeProtocolInstrument instrument(tmp.file("kx"));
    instrument.connected = false;
    TfrmProtocolHandling window;
    window.initData(&instrument);
    EXPECT_EQ(window.grpInstrument->title(), QStringLiteral("Instrument"));
    EXPECT_EQ(window.tvInstrumentFiles->topLevelItemCount(), 0);
    QTest::mouseClick(window.btnTransferToComputer, Qt::LeftButton);
    EXPECT_TRUE(instrument.calls.isEmpty());
}

TEST(ManagerWindow, AnalysesAComputerFileWithTheSummaryReader)
{
    FakePrompter prompter;
    TempFolder tmp;
    OutputFolder output(tmp.file("pc"));
    tmp.write("pc/dd.xml", "<Protocol><Name> dd </Name><Description> d </Description><SpreadFile> a.xml </SpreadFile>"
                           "<Sequence><Measure><Tx> 1 0 </Tx><Rx> 2 3 </Rx><Rx> 3 4 </Rx></Measure></Sequence></Protocol>");
    TfrmProtocolHandling window;
    window.initData(nullptr);
    window.tvComputerFiles->setCurrentItem(findItem(window.tvComputerFiles, "dd.xml"));
    ASSERT_EQ(window.mnuComputer->actions().size(), 2);
    EXPECT_EQ(window.mnuComputer->actions()[0]->text(), QStringLiteral("&Analyse file"));
    window.mnuComputer->actions()[0]->trigger();
    EXPECT_EQ(prompter.messages, QStringList({"Protocol  dd in dd.xml\nDepends on spread(s) a.xml\nNo of TX pairs: 1\n"
                                              "Min TX: 1, MaxTX: 1\nTX remote electrode used\nNo of RX pairs: 2\n"
                                              "Min RX: 2, MaxRX: 4\n"}));
    EXPECT_TRUE(window.Memo1->toPlainText().endsWith(QString(39, '-')));
}

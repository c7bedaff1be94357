// The full-waveform view: opening measurements, the channel list, the plot, the text export, and
// what it does with bad files, failed opens and clicks without a measurement.
#include "app/charts/ViewIPCurveToolFrame.h"
#include "app/charts/ViewRawWaveformToolFrame.h"
#include "app/charts/KxChartView.h"
#include "app/charts/RoundTicks.h"
#include "app/table/ViewInTableModel.h"
#include "app/table/ViewInTableToolFrame.h"
#include "common/KXException.h"
#include "core/waveform/QEVA_BIN.h"
#include "framework/DockableWindowControl.h"
#include "tests/app/ChartViewsSupport.h"
#include "tests/app/ProjectExplorerSupport.h"
#include "tests/app/TableViewSupport.h"
#include "tests/support/FakePrompter.h"

#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <gtest/gtest.h>

#include <cmath>

using namespace charttest;

namespace {

// The exact text both the failed-open message and the exception from an empty listing carry; every
// test compares it whole, so any change to the view's wording must be made here too.
const QString Sorry = QStringLiteral("Sorry, could not find any full waveform data for this task!");

// Also keeps the proposed name and filter of every save dialog.
struct SavePrompter : FakePrompter {
    // One entry per saveFile call, in call order, so index 1 is always the second save dialog of a
    // test.
    QStringList proposals;
    QStringList filters;
    // Records the caption's companions first and then defers to FakePrompter, so the queued
    // fileAnswers still decide what the dialog returns.
    QString saveFile(const QString& caption, const QString& suggested, const QString& filter) override
    {
        proposals << suggested;
        filters << filter;
        return FakePrompter::saveFile(caption, suggested, filter);
    }
};

struct WaveformWorld {
    WaveformProject p;
    SavePrompter prompter;
    ViewWindow window;
    int measure = 0; // a measurement of the IP line the database knows

    // Takes the first measure id the database lists for the IP line task; front() on an empty list
    // is undefined, so the fixture needs that task to have at least one measurement.
    WaveformWorld() { measure = p.database.task(kxfix::IpLineTaskId).measureIds.front(); }
    // Each call builds a fresh view on the IP line task and docks it in the same window, so it
    // sees every measurement added to p before the call; tests call it more than once to check
    // what a new view finds.
    TViewRawWaveformTool* open()
    {
        return window.dock(new TViewRawWaveformTool({}, p.project, p.task(kxfix::IpLineTaskId)));
    }
};

// Row texts in display order, so channel lists can be compared whole, order included.
QStringList items(const QListWidget* list)
{
    QStringList t;
    for (int i = 0; i < list->count(); ++i)
        t << list->item(i)->text();
    return t;
}

// Only visible series, in the order of v.series, so hidden or absent channels drop out and the
// expected lists also fix the order: current first, then voltage or receivers.
QStringList visibleSeries(const TViewRawWaveformTool& v)
{
    QStringList names;
    for (const QLineSeries* s : v.series)
        if (s->isVisible())
            names << s->name();
    return names;
}

// Returns the bytes before the first '\r', the header of a CRLF export; without any '\r', indexOf
// gives -1 and left(-1) returns the whole file.
std::string headerOf(const QString& file)
{
    const QByteArray bytes = readFileBytes(file);
    return bytes.left(bytes.indexOf('\r')).toStdString();
}

// setCurrentIndex alone emits currentIndexChanged but not activated, the signal of a user pick;
// emitting it by hand makes the view's selection handler run as it would on a click.
void choose(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

TEST(RawWaveformView, ShowsTheFirstMeasurementWithItsChannelsAndTheCurrentOnTheRightAxis)
{
    WaveformWorld w;
    // The first measurement has 300 samples on channels 1, 2, 3 and 5; the second has 200 samples
    // on channels 2 and 4, so switching changes both the channel list and the sample count.
    w.p.addMeasurement(1, w.measure, {recording(300, {1, 2, 3, 5})}, QStringLiteral("sub"));
    w.p.addMeasurement(1, w.measure + 1, {recording(200, {2, 4})});
    TViewRawWaveformTool* v = w.open();
    ASSERT_TRUE(v->BinInitiated());
    EXPECT_EQ(v->getCaption(), QStringLiteral("Survey Task: 1 full waveform data"));
    EXPECT_EQ(items(v->cbxChannels), (QStringList{"Ch 1", "Ch 2", "Ch 3", "Ch 5"}));
    ASSERT_EQ(v->cbxFilenameList->count(), 2);
    // Task number 0001 joined to the measure id padded to six digits, e.g. measure 42 gives
    // "0001-000042".
    EXPECT_EQ(v->cbxFilenameList->currentText(), QStringLiteral("0001-%1").arg(w.measure, 6, 10, QLatin1Char('0')));
    EXPECT_EQ(visibleSeries(*v), (QStringList{"Tx Current", "Channel 1", "Channel 2", "Channel 3", "Channel 5"}));
    // Index 2 is the first receiver (channel 1) and index 0 the current, the same offset the
    // colour test uses, where series[c + 1] is channel c.
    EXPECT_EQ(v->fullPoints(2).size(), 300);
    EXPECT_EQ(v->fullPoints(0).size(), 300);
    // The current series has two axes, one of them the right axis, so its mA scale stays apart
    // from the potential scale on the left.
    ASSERT_EQ(v->series[0]->attachedAxes().size(), 2);
    EXPECT_TRUE(v->series[0]->attachedAxes().contains(v->axisRight));
    EXPECT_EQ(v->axisRight->titleText(), QStringLiteral("Current[mA]"));
    // The joined messages are printed only on failure, to show what the view complained about.
    EXPECT_TRUE(w.prompter.messages.isEmpty()) << w.prompter.messages.join(QLatin1Char('|')).toStdString();

    // Averaging by 20: 15 groups per receiver, the current untouched; a channel click hides its series.
    v->chbAverageData->setChecked(true);
    EXPECT_EQ(v->fullPoints(2).size(), 15);
    // The current keeps all 300 samples: averaging applies to the receivers only.
    EXPECT_EQ(v->fullPoints(0).size(), 300);
    // Row 1 is "Ch 2", the second listed channel; rows follow the list, not channel numbers.
    v->cbxChannels->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(visibleSeries(*v), (QStringList{"Tx Current", "Channel 1", "Channel 3", "Channel 5"}));
    // The transmitter voltage in volts, the channel list disabled.
    v->rbnOutputVoltage->setChecked(true);
    // Output voltage replaces every receiver series with the transmitter voltage, while the
    // current stays on its right axis.
    EXPECT_EQ(visibleSeries(*v), (QStringList{"Tx Current", "Tx Voltage"}));
    EXPECT_FALSE(v->cbxChannels->isEnabled());
    EXPECT_EQ(v->axisLeft->titleText(), QStringLiteral("Potential[V]"));
    // Back to input voltage, so the checks after the switch see receiver channels again.
    v->rbnInputVoltage->setChecked(true);

    // The second measurement replaces the first.
    choose(v->cbxFilenameList, 1);
    EXPECT_EQ(v->measureId(), w.measure + 1);
    EXPECT_EQ(items(v->cbxChannels), (QStringList{"Ch 2", "Ch 4"}));
    // The reader now holds the second recording: 200 values, none of the first 300.
    EXPECT_EQ(v->reader()->nbrValues(), 200);
    // Sizing and showing the window gives the layout real geometry, needed by the screenshot and
    // the label checks below.
    w.window.window.resize(1100, 600);
    w.window.window.show();
    saveArtifact(w.window.window, QStringLiteral("full-waveform-view.png"));

    // At this size both texts under the chart are shown whole, and the mouse instructions sit
    // under the chart, beside the left panel, not across the view's bottom edge.
    for (QLabel* label : {v->lblInfoAndInstruction, v->lblInstructions}) {
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        // heightForWidth at the current width not above the height means the wrapped text fits
        // without clipped lines.
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
    }
    const QRect chart = v->chartView->geometry();
    const QRect instructions = v->lblInstructions->geometry();
    // Top at or below the chart's bottom and the same left edge: the instructions start under the
    // chart at its left, not under the left panel.
    EXPECT_GE(instructions.top(), chart.bottom());
    EXPECT_EQ(instructions.left(), chart.left());
    EXPECT_TRUE(v->lblInstructions->text().startsWith(QStringLiteral("<b>Instructions:</b>")));
}

TEST(RawWaveformView, ChannelOneUnusedByTheTaskIsNeitherListedNorPlottedNorExported)
{
    WaveformWorld w;
    // A measure id the database does not know: no data point uses its channel 1.
    w.p.addMeasurement(1, 900001, {recording(10, {1, 2, 3})});
    TViewRawWaveformTool* v = w.open();
    ASSERT_TRUE(v->BinInitiated());
    EXPECT_EQ(items(v->cbxChannels), (QStringList{"Ch 2", "Ch 3"}));
    // series[2] is channel 1's series: it exists but stays hidden and holds no points.
    EXPECT_FALSE(v->series[2]->isVisible());
    EXPECT_TRUE(v->fullPoints(2).isEmpty());
    const QString out = w.p.folder.file(QStringLiteral("out.txt"));
    v->writeWaveformTxt(out);
    // Tab-separated header: receivers 2 and 3 only, then transmitter voltage, current and step.
    EXPECT_EQ(headerOf(out), "Time[ms]\tUrx(2)[V]\tUrx(3)[V]\tUtx[V]\tItx[A]\tStep");
}

TEST(RawWaveformView, ExportIsRefusedIntoTheRawDataFolderAndAcceptedIntoItsSubFolder)
{
    WaveformWorld w;
    w.p.addMeasurement(1, w.measure, {recording(5, {1, 2})});
    TViewRawWaveformTool* v = w.open();
    ASSERT_TRUE(v->BinInitiated());
    // The "/./" segment means the refusal must also hold for a path that resolves into the raw
    // folder only after normalising.
    const QString refused = w.p.raw() + QStringLiteral("/./export.txt");
    w.prompter.fileAnswers.push_back(refused);
    v->miExportToTXT->trigger();
    ASSERT_EQ(w.prompter.messages.size(), 1);
    // The message ends with the project's raw-data path in parentheses, after a "\n\r" break.
    EXPECT_EQ(w.prompter.messages[0], QStringLiteral("ERROR: It is not permitted to save this file in the raw data directory!\n\r(") +
                                          w.p.project->getRawdataPath() + QLatin1Char(')'));
    // Refused means nothing is written, not even an empty file.
    EXPECT_FALSE(QFileInfo::exists(refused));

    QDir().mkpath(w.p.raw() + QStringLiteral("/exports"));
    // The answer has no ".txt" suffix; the check below expects the view to add it.
    const QString accepted = w.p.raw() + QStringLiteral("/exports/Survey_IP line_RawData_0001");
    w.prompter.fileAnswers.push_back(accepted);
    v->miExportToTXT->trigger();
    ASSERT_TRUE(QFileInfo::exists(accepted + QStringLiteral(".txt")));
    // Five samples give six CRLF line ends: the header plus one row per sample.
    EXPECT_EQ(readFileBytes(accepted + QStringLiteral(".txt")).count("\r\n"), 6);
    // The proposal is the project, task and measurement, in the project's folder (not in the
    // program's working folder); the export is no measurement of the next view.
    ASSERT_EQ(w.prompter.proposals.size(), 2);
    // The second proposal joins "Survey_", the task name and "_RawData_" with the measurement's
    // file name, placed in the project folder.
    EXPECT_EQ(w.prompter.proposals[1], QDir(w.p.project->getPath()).filePath(
                                           QStringLiteral("Survey_") + w.p.task(kxfix::IpLineTaskId)->name() +
                                           QStringLiteral("_RawData_0001-%1.txt").arg(w.measure, 6, 10, QLatin1Char('0'))));
    EXPECT_EQ(w.prompter.filters[1], QStringLiteral("Raw data samples as textfile|*.txt"));
    // A view made after the export still lists one measurement, so the text file written under the
    // raw folder is not taken as a measurement.
    TViewRawWaveformTool* again = w.open();
    EXPECT_EQ(again->measurements().size(), 1u);
}

TEST(RawWaveformView, ClicksWithoutAMeasurementDoNothingOrSaySo)
{
    WaveformWorld w;
    // The task's only measurement has a cycle file but no raw file: listed, never opened.
    w.p.addMeasurement(1, w.measure, {});
    TViewRawWaveformTool* v = w.open();
    EXPECT_FALSE(v->BinInitiated());
    // Opening gives two messages; only the second, the final one, is checked.
    ASSERT_EQ(w.prompter.messages.size(), 2);
    EXPECT_EQ(w.prompter.messages[1], Sorry);
    // Cleared so the count below holds only what the clicks produce.
    w.prompter.messages.clear();
    v->chbAverageData->setChecked(true);
    v->sedAverageNoOfSamples->setValue(5);
    v->rbnOutputVoltage->setChecked(true);
    v->btnResetPlot->click();
    v->cbYAxisUserDefined->setChecked(true);
    v->miCopyToClipboard->trigger();
    v->miShowInfo->trigger();
    v->miExportToTXT->trigger();
    // The seven actions add exactly two messages between them, and none draws a series.
    EXPECT_EQ(w.prompter.messages.size(), 2);
    EXPECT_TRUE(w.prompter.fileAnswers.empty());
    EXPECT_TRUE(visibleSeries(*v).isEmpty());
}

TEST(RawWaveformView, AFailedOpenKeepsTheShownMeasurementItsReaderAndItsExport)
{
    WaveformWorld w;
    w.p.addMeasurement(1, w.measure, {recording(40, {1, 2})});
    // The next measurement's second raw file breaks part-way (channel id 15).
    RawWaveformWriter broken;
    // A raw file whose later block uses channel id 15, which the reader rejects with
    // channelErrorText(15) after reading the earlier block.
    broken.data(0, 1).mark(1).data(15, 3);
    // The second measurement has a good raw file followed by the broken one, so the failure comes
    // after some data was already read.
    w.p.addMeasurement(1, w.measure + 1, {recording(7, {1, 2}), broken.toBytes()});
    w.p.addMeasurement(1, w.measure + 2, {recording(9, {1, 2})});
    TViewRawWaveformTool* v = w.open();
    ASSERT_TRUE(v->BinInitiated());
    // Caption, file name and title are kept to show that the failed switch changes none of them.
    const QString shown = v->currentFileName();
    const QString title = v->chtRawDataCurve->title();

    choose(v->cbxFilenameList, 1);
    // Exactly one message, the reader's channel error, and no further complaint about an empty
    // view.
    EXPECT_EQ(w.prompter.messages, QStringList{KXBin::channelErrorText(15)});
    EXPECT_EQ(v->currentFileName(), shown);
    EXPECT_EQ(v->measureId(), w.measure);
    EXPECT_EQ(v->reader()->nbrValues(), 40);
    EXPECT_EQ(v->chtRawDataCurve->title(), title);
    // The combo is put back to index 0, so it names the measurement still shown.
    EXPECT_EQ(v->cbxFilenameList->currentIndex(), 0);
    v->chbAverageData->setChecked(true);
    // The first measurement's 40 samples averaged in groups of 20 give 40 / 20 = 2 points.
    EXPECT_EQ(v->fullPoints(2).size(), 2);
    const QString out = w.p.folder.file(QStringLiteral("after-failure.txt"));
    v->writeWaveformTxt(out);
    // 41 line ends: the header plus the 40 rows of the first measurement, none of the 7 from the
    // failed measurement's good file.
    EXPECT_EQ(readFileBytes(out).count("\r\n"), 41);

    // The measurement after the failed one holds its own rows only.
    choose(v->cbxFilenameList, 2);
    // Nine values, not 7 + 9, so nothing read during the failed open survives into the next one.
    EXPECT_EQ(v->reader()->nbrValues(), 9);
    EXPECT_EQ(v->measureId(), w.measure + 2);
}

TEST(RawWaveformView, BadCycleFilesAndRawFilesGiveAMessageAndAnUsableView)
{
    // Each case gives a name for failure output, the cycle file's bytes, the raw files and whether
    // the open must succeed.
    const struct {
        const char* name;
        QByteArray cycle;
        std::vector<QByteArray> raw;
        bool opens;
    } cases[] = {
        {"UnknownChannelsAndCodes", QByteArrayLiteral("{\t15\tx\t1024\t1\t1\tx\r\n{\t2\tx\t777\t1\t1\tx\r\n1\t10\ta\t1\t0.5\t500\r\n"),
         {recording(5, {1})}, true},
        {"ShortLine", QByteArrayLiteral("1\t10\ta\r\n"), {recording(5, {1})}, false},
        {"NotANumber", QByteArrayLiteral("one\t10\ta\t1\t0.5\t500\r\n"), {recording(5, {1})}, false},
        {"NoRawFiles", CycleFile, {}, false},
        {"OddSizedRawFile", CycleFile, {recording(5, {1}) + QByteArray("\x07", 1)}, true},
    };
    for (const auto& c : cases) {
        WaveformWorld w;
        // Raw files, an empty fourth argument and the case's cycle file are added under the known
        // measure id.
        w.p.addMeasurement(1, w.measure, c.raw, {}, c.cycle);
        TViewRawWaveformTool* v = w.open();
        EXPECT_EQ(v->BinInitiated(), c.opens) << c.name;
        // A failed open gives two messages ending with Sorry; a successful one gives none, even
        // with skipped cycle lines or a trailing byte.
        if (!c.opens) {
            ASSERT_EQ(w.prompter.messages.size(), 2) << c.name;
            EXPECT_EQ(w.prompter.messages[1], Sorry) << c.name;
        } else {
            EXPECT_TRUE(w.prompter.messages.isEmpty()) << c.name;
        }
        // Averaging and export are run on both outcomes; the loop passes only if neither throws.
        v->chbAverageData->setChecked(true);
        v->miExportToTXT->trigger();
    }
    // A missing cycle file: the listing has nothing for the task, and no view is made.
    WaveformWorld w;
    // Only a raw file, with no cycle text file beside it, so the listing finds no measurement for
    // the task.
    w.p.folder.write(QStringLiteral("Rawdata/0001-000001_1.raw"), recording(5, {1}));
    try {
        w.open();
        ADD_FAILURE() << "a view without measurements was made";
    } catch (const KXException& e) {
        EXPECT_EQ(e.message(), Sorry);
    }
    EXPECT_TRUE(w.prompter.messages.isEmpty());
}

// A task without a recording in the raw-data folder: the command says so once and opens no tab,
// from the explorer and from the table view.
TEST(RawWaveformView, ATaskWithoutRecordingsGetsOneMessageAndNoTab)
{
    explorertest::ExplorerWorld world;
    const QString database = world.surveyDatabase(QStringLiteral("withraw"));
    // Only the IP line has a recording; the resistivity line has none.
    world.sources.write(QStringLiteral("withraw/RawData/0001-000001.txt"), CycleFile);
    world.sources.write(QStringLiteral("withraw/RawData/0001-000001_1.raw"), recording(120, {1, 2, 3}));
    world.groupWithImport(database, true);
    // Counted before the command, so any tab it adds would show.
    const int tabs = world.window->tabHost()->count();
    ASSERT_TRUE(world.choose(world.task(0, 0, 1), QStringLiteral("miTaskViewRawWaveform")));
    // One message, the same text the view's constructor throws, and no tab.
    EXPECT_EQ(world.messages(), QStringList{Sorry});
    EXPECT_EQ(world.window->tabHost()->count(), tabs);
    EXPECT_EQ(world.window->findChild<TViewRawWaveformTool*>(), nullptr);

    // The same from the task's table: its message, no new tab besides the table's.
    world.prompter.messages.clear();
    // The double click opens the task's table as its own tab; its count is taken after that.
    world.doubleClick(world.task(0, 0, 1));
    auto* table = world.window->findChild<TViewInTableTool*>();
    ASSERT_NE(table, nullptr);
    const int withTable = world.window->tabHost()->count();
    // A row must be selected and the popup built before the menu item is triggered.
    table->gridDataValues->selectRow(0);
    table->gridDataValuesContextPopup();
    table->miViewWaveform->trigger();
    EXPECT_EQ(world.messages(), QStringList{Sorry});
    EXPECT_EQ(world.window->tabHost()->count(), withTable);
    EXPECT_EQ(world.window->findChild<TViewRawWaveformTool*>(), nullptr);
}

// One value of the instrument's settings file that is no number ends the opening with the
// conversion error, naming the file and the key; no view converts with other factors.
TEST(RawWaveformView, ABadCalibrationValueEndsTheOpeningNamingTheFileAndKey)
{
    explorertest::ExplorerWorld world;
    const QString database = world.surveyDatabase(QStringLiteral("withraw"));
    world.sources.write(QStringLiteral("withraw/RawData/0001-000001.txt"), CycleFile);
    world.sources.write(QStringLiteral("withraw/RawData/0001-000001_1.raw"), recording(120, {1, 2, 3}));
    // Two sections with keys Offset and Factor; the second Factor uses a comma as decimal
    // separator, which the parser rejects.
    world.sources.write(QStringLiteral("withraw/RawData/.Brontavane"),
                        "[Receiver/Channel0000_RangeC00]\r\nFactor=6E-7\r\n"
                        "[Receiver/Channel0003_Range200]\r\nOffset=0\r\nFactor=1,8E-6\r\n");
    world.groupWithImport(database, true);
    const int tabs = world.window->tabHost()->count();
    ASSERT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miTaskViewRawWaveform")));
    ASSERT_EQ(world.messages().size(), 1) << world.messages().join('|').toStdString();
    const QString message = world.messages().front();
    // The message starts with the bad value quoted, names the key in double quotes and the section
    // in brackets, and ends with the file's path in parentheses.
    EXPECT_TRUE(message.startsWith(QStringLiteral("'1,8E-6' is not a valid floating point value"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\"Factor\""))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("[Receiver/Channel0003_Range200]"))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("/.Brontavane)"))) << message.toStdString();
    // The failed conversion opens no tab and leaves no view behind.
    EXPECT_EQ(world.window->tabHost()->count(), tabs);
    EXPECT_EQ(world.window->findChild<TViewRawWaveformTool*>(), nullptr);
}

TEST(RawWaveformView, ZoomShowsTheLimitsAndResetReturnsToTheLastMeasurementOpened)
{
    WaveformWorld w;
    w.p.addMeasurement(1, w.measure, {recording(50000, {1, 2})});
    TViewRawWaveformTool* v = w.open();
    ASSERT_TRUE(v->BinInitiated());
    w.window.window.show();
    // Processing events lets the shown chart settle its axes before the limits are read.
    QCoreApplication::processEvents();
    const double leftMin = v->axisLeft->min();
    const double leftMax = v->axisLeft->max();
    // Above 20,000 points a series is drawn as an envelope, denser again once zoomed in.
    const qsizetype drawn = v->series[2]->count();
    EXPECT_LT(drawn, 20000);
    v->axisBottom->setRange(1000, 1200);
    // Zooming to 1000–1200 redraws the series from the full data for that window: 203 points
    // instead of the envelope.
    EXPECT_EQ(v->series[2]->count(), 203);
    v->axisLeft->setRange(-1, 1);
    // Called directly, as the chart's handler would be, so the limit fields are refreshed from the
    // axes.
    v->chartRangeChangedByUser();
    EXPECT_EQ(v->edtMaxY->text(), QStringLiteral("1"));
    // Reset restores the opened limits and the envelope's point count.
    v->btnResetPlot->click();
    EXPECT_DOUBLE_EQ(v->axisLeft->min(), leftMin);
    EXPECT_DOUBLE_EQ(v->axisLeft->max(), leftMax);
    EXPECT_EQ(v->series[2]->count(), drawn);
    // A user-defined range that is no number: a message, the axes as they were.
    v->cbYAxisUserDefined->setChecked(true);
    v->edtMinY->setText(QStringLiteral("low"));
    // "low" is no number: reset shows one message and leaves the axes as they were.
    v->btnResetPlot->click();
    EXPECT_EQ(w.prompter.messages.size(), 1);
    EXPECT_DOUBLE_EQ(v->axisLeft->min(), leftMin);
    v->edtMinY->setText(QStringLiteral("-3"));
    v->edtMaxY->setText(QStringLiteral("4"));
    // With valid numbers, reset applies the user range exactly.
    v->btnResetPlot->click();
    EXPECT_DOUBLE_EQ(v->axisLeft->min(), -3);
    EXPECT_DOUBLE_EQ(v->axisLeft->max(), 4);
}

// The potential and current axes label round values from 0 whatever their limits (1.1 times the
// values shown): the tick at 0 reads as 0, never "-0.0", also after a zoom.
TEST(RawWaveformView, TheValueAxesLabelRoundValuesAndZeroWithoutASign)
{
    WaveformWorld w;
    w.p.addMeasurement(1, w.measure, {recording(300, {1, 2})});
    TViewRawWaveformTool* v = w.open();
    ASSERT_TRUE(v->BinInitiated());
    w.window.window.resize(1100, 600);
    w.window.window.show();
    const struct {
        double min, max;
        // Existing per-field comments explain the labels; a case such as −0.33 to 0.3 steps by
        // 0.1, so the labels read "0.0" and "-0.3".
        const char* zero;   // the label of the tick at 0
        const char* other;  // another label the axis shows
    } cases[] = {
        {-70.56, 70.5, "0", "-60"},
        {-0.33, 0.3, "0.0", "-0.3"},
        {-4.4, 6.6, "0", "6"},
        {-0.0331, 0.0297, "0.00", "0.02"},
        {-1e-3, 7e-4, "0.0000", "-0.0005"},
        {-550, 550, "0", "400"},
    };
    // Matches "-0", "-0." or "-0" followed by zeros, any minus-signed zero label.
    const QRegularExpression negativeZero(QStringLiteral("^-0(\\.0*)?$"));
    for (const auto& c : cases) {
        for (QValueAxis* axis : {v->axisLeft, v->axisRight}) {
            SCOPED_TRACE(axis->titleText().toStdString() + " " + std::to_string(c.min) + " to " + std::to_string(c.max));
            // The left axis as a plot sets it, the right one as a zoom does.
            if (axis == v->axisLeft)
                TKxChartView::setAxisRange(axis, c.min, c.max);
            else
                axis->setRange(c.min, c.max);
            QCoreApplication::processEvents();
            // Grabbing renders the view, so the scene holds the current label items.
            v->chartView->grab();
            QStringList labels;
            // All visible text items in the scene are gathered, titles included, then searched for
            // the expected labels.
            for (QGraphicsItem* item : v->chartView->scene()->items())
                if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
                    labels << text->toPlainText();
            for (const QString& label : labels)
                EXPECT_FALSE(negativeZero.match(label).hasMatch()) << labels.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(labels.contains(QLatin1String(c.zero))) << labels.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(labels.contains(QLatin1String(c.other))) << labels.join(QLatin1Char(' ')).toStdString();
        }
    }
    saveArtifact(w.window.window, QStringLiteral("full-waveform-axes.png"));
}

TEST(RoundTicks, StepsAreOneTwoOrFiveTimesAPowerOfTenAndNarrowSpansKeepEvenTicks)
{
    const struct {
        double span;
        double step;
    } steps[] = {{141.06, 20}, {0.63, 0.1}, {11, 2}, {1100, 200}, {1, 0.2}, {8, 1}, {0.0628, 0.01}, {3.9e-6, 5e-7}};
    for (const auto& c : steps)
        EXPECT_NEAR(RoundTicks::step(c.span, 8), c.step, c.step * 1e-12) << c.span;

    const struct {
        double min, max;
        QValueAxis::TickType type;
        double interval;
    } ranges[] = {
        {-0.33, 0.3, QValueAxis::TicksDynamic, 0.1},
        {1000, 1000.8, QValueAxis::TicksDynamic, 0.1},
        // Far too narrow for its distance from 0 to step by a round value: evenly spread ticks.
        {1e9, 1e9 + 1e-6, QValueAxis::TicksFixed, 0},
    };
    for (const auto& c : ranges) {
        QValueAxis axis;
        // Attached before the range is set, so the range change alone chooses the tick type and
        // interval.
        RoundTicks::keep(&axis);
        axis.setRange(c.min, c.max);
        EXPECT_EQ(axis.tickType(), c.type) << c.min;
        if (c.type == QValueAxis::TicksDynamic) {
            EXPECT_NEAR(axis.tickInterval(), c.interval, c.interval * 1e-9) << c.min;
            // An anchor at 0 puts ticks on multiples of the step, so 0 is always a tick when it
            // lies in range.
            EXPECT_EQ(axis.tickAnchor(), 0.0);
        }
    }
}

TEST(RawWaveformView, TheTableViewOpensTheSelectedPointsMeasurementWithOnlyItsChannel)
{
    WaveformWorld w;
    const kxfix::ExpectedTask& task = w.p.database.task(kxfix::IpLineTaskId);
    // The point at index 2 of the task supplies both the measure id and the channel to check.
    const kxfix::ExpectedPoint& point = task.points.at(2);
    w.p.addMeasurement(1, point.measureId, {recording(20, {1, 2, 3, 4, 5, 6, 7, 8})});
    auto* table = w.window.dock(new TViewInTableTool({}, w.p.project, w.p.indexOf(kxfix::IpLineTaskId), w.window.tabs,
                                                     TExportDialogState{}));
    // The row is taken from the model's gridRowOf for point 2 rather than assumed to be row 2.
    table->gridDataValues->selectRow(table->model()->gridRowOf(2));
    table->gridDataValuesContextPopup();
    // The menu item must be enabled for a point whose measurement has a recording.
    ASSERT_TRUE(table->miViewWaveform->isEnabled());
    table->miViewWaveform->trigger();
    auto* v = w.window.window.findChild<TViewRawWaveformTool*>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->measureId(), point.measureId);
    QStringList checked;
    for (int i = 0; i < v->cbxChannels->count(); ++i)
        if (v->cbxChannels->item(i)->checkState() == Qt::Checked)
            checked << v->cbxChannels->item(i)->text();
    // Of eight recorded channels, only the selected point's channel is checked.
    EXPECT_EQ(checked, QStringList{QStringLiteral("Ch %1").arg(point.channel)});
    // Title from the padded measure id and the point's key.
    EXPECT_EQ(v->chtRawDataCurve->title(), QStringLiteral("Full waveform for Task: 0001, Measure ID: %1, Datapoint ID: %2")
                                               .arg(point.measureId, 6, 10, QLatin1Char('0'))
                                               .arg(point.key));
}

TEST(RawWaveformView, OpensFromTheExplorerOnlyForProjectsWithRawData)
{
    explorertest::ExplorerWorld world;
    const QString database = world.surveyDatabase(QStringLiteral("withraw"));
    world.sources.write(QStringLiteral("withraw/RawData/0001-000001.txt"), CycleFile);
    world.sources.write(QStringLiteral("withraw/RawData/0001-000001_1.raw"), recording(120, {1, 2, 3}));
    world.groupWithImport(database, true);
    world.groupWithImport(world.surveyDatabase(QStringLiteral("noraw")), false);
    // The project imported without raw data does not show the item in its task's menu.
    EXPECT_FALSE(explorertest::ExplorerWorld::visibleItems(world.rightClick(world.task(1, 0, 0)))
                     .value(QStringLiteral("miTaskViewRawWaveform")));
    ASSERT_TRUE(world.choose(world.task(0, 0, 0), QStringLiteral("miTaskViewRawWaveform")));
    auto* v = world.window->findChild<TViewRawWaveformTool*>();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->BinInitiated());
    // The view opened from the explorer reads all 120 samples of the imported recording.
    EXPECT_EQ(v->reader()->nbrValues(), 120);
    EXPECT_TRUE(world.messages().isEmpty()) << world.messages().join(QLatin1Char('|')).toStdString();
}

// Every series of a legend has its own colour, far enough from the others to be told apart, and a
// receiver channel has the same colour in the full-waveform and the IP decay view.
TEST(RawWaveformView, EveryChannelHasItsOwnColourTheSameInBothViews)
{
    WaveformWorld w;
    w.p.addMeasurement(1, w.measure, {recording(30, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})});
    TViewRawWaveformTool* v = w.open();
    auto* decay = w.window.dock(new TViewIPCurveTool({}, w.p.project, w.p.task(kxfix::IpLineTaskId)));
    ASSERT_TRUE(v->BinInitiated());
    std::vector<QColor> colours;
    // Series 0 and 1 are the current and transmitter voltage; 2 to 13 are receivers 1 to 12.
    for (int i = 0; i < 14; ++i) // the current, the transmitter voltage, the 12 receivers
        colours.push_back(v->series[size_t(i)]->color());
    for (size_t a = 0; a < colours.size(); ++a)
        for (size_t b = a + 1; b < colours.size(); ++b) {
            // Euclidean distance in RGB; every pair must be more than 100 apart.
            const double d = std::hypot(colours[a].red() - colours[b].red(), colours[a].green() - colours[b].green(),
                                        colours[a].blue() - colours[b].blue());
            EXPECT_GT(d, 100) << v->series[a]->name().toStdString() << " and " << v->series[b]->name().toStdString();
        }
    // The decay view has no current or voltage series, so its index c − 1 matches this view's c +
    // 1.
    for (int c = 1; c <= 12; ++c)
        EXPECT_EQ(decay->series[size_t(c - 1)]->color(), v->series[size_t(c + 1)]->color()) << "channel " << c;
    // The colours stay after a plot.
    v->rbnOutputVoltage->setChecked(true);
    v->rbnInputVoltage->setChecked(true);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(v->series[size_t(i)]->color(), colours[size_t(i)]) << i;
}

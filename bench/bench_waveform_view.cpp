// Full-waveform view of a 130,000-row measurement with 12 receiver channels, offscreen: the time
// from the selection to the painted chart, a channel toggle and an averaging change, the text
// export against a std::to_chars-into-a-buffer floor of the same numbers in the same run, and the
// heap a loaded measurement holds per row. Prints "name: value" lines.
#include "bench/OffscreenBench.h"
#include "app/charts/ViewRawWaveformToolFrame.h"
#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "core/waveform/CalibrationADConverters.h"
#include "core/waveform/QEVA_BIN.h"
#include "tests/fixtures/RawWaveformWriter.h"
#include "tests/fixtures/SurveyFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QListWidget>
#include <QLocale>
#include <QMainWindow>
#include <QPixmap>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 130000;
// Each figure is the minimum over this many repeats.
constexpr int Repeats = 5;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// In glibc's mallinfo2, uordblks counts the bytes in use from the arena and hblkhd the bytes in
// mmap'd blocks. Together they give the heap held.
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Channels 0 to 11 are sawtooths. For example, with r=0, offset=0 and c=1: (7 % 1000 − 500) × 2 ×
// 100 = −98,600. Channels 12 and 13 and the mark switch every 500 rows; the mark cycles through 1
// to 4.
QByteArray recording(int rows, int offset)
{
    RawWaveformWriter w;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 12; ++c)
            w.data(c, ((r + offset + c * 7) % 1000 - 500) * (c + 1) * 100);
        w.data(12, (r / 500) % 2 ? 150000 : -150000);
        w.data(13, (r / 500) % 2 ? 30000 : -30000);
        w.mark((r / 500) % 4 + 1);
    }
    return w.toBytes();
}

// A failure is only printed, and the program goes on.
void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// The main window is shown and its events are processed before any view is added, so each view
// opens in a laid-out window. A new Host in each repeat starts every measurement from a fresh
// window.
struct Host {
    Host()
    {
        tabs = new TDockableWindowControl(&window);
        window.setCentralWidget(tabs);
        window.resize(1400, 800);
        window.show();
        QCoreApplication::processEvents();
    }
    QMainWindow window;
    TDockableWindowControl* tabs = nullptr;
};

// Pending events run first, then grab() renders the widget, so every timing includes a full paint
// of the chart. An empty pixmap is only reported.
void paint(TViewRawWaveformTool* view)
{
    QCoreApplication::processEvents();
    const QPixmap picture = view->grab();
    if (picture.isNull())
        std::fprintf(stderr, "nothing painted\n");
}

// The export's numbers written with std::to_chars into one buffer: the floor of any text export.
double toCharsFloor(const KXBin& bin)
{
    const auto start = std::chrono::steady_clock::now();
    std::string out;
    // The buffer is sized up front, so the pointer writes never grow the string. Each to_chars
    // returns where it stopped, and that becomes the next p.
    out.resize(static_cast<size_t>(bin.nbrValues()) * 17 * 26);
    char* p = out.data();
    char* end = out.data() + out.size();
    for (int r = 0; r < bin.nbrValues(); ++r) {
        p = std::to_chars(p, end, r + 0.5).ptr;
        for (int c = 0; c < 12; ++c) {
            *p++ = '\t';
            p = std::to_chars(p, end, ConvertADValue(bin.getRXData(r, c), c, ChannelADRange[static_cast<size_t>(c)])).ptr;
        }
        *p++ = '\t';
        p = std::to_chars(p, end, ConvertADValue(bin.getTXData(r, 0), 12, ChannelADRange[12])).ptr;
        *p++ = '\t';
        p = std::to_chars(p, end, ConvertADValue(bin.getTXData(r, 1), 13, ChannelADRange[13])).ptr;
        *p++ = '\t';
        p = std::to_chars(p, end, bin.getmarkID(r)).ptr;
        *p++ = '\r';
        *p++ = '\n';
    }
    // Trims the string to the bytes actually written.
    out.resize(static_cast<size_t>(p - out.data()));
    const double s = seconds(std::chrono::steady_clock::now() - start);
    if (out.empty())
        std::fprintf(stderr, "empty floor\n");
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    // Called before QApplication is constructed, since Qt picks its platform at that point.
    kxbench::useOffscreenPlatformUnlessSet();
    QApplication app(argc, argv);
    kxbench::useFixedFormatsAndFont();

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    kxfix::SurveyOptions options;
    options.ipPoints = 24;
    options.ipChannels = 12;
    const kxfix::SurveyDatabase db = kxfix::makeSurveyDatabase(folder.path() + QStringLiteral("/project.db"), options);
    QDir().mkpath(folder.path() + QStringLiteral("/Rawdata"));
    // Only the first two measures of the task get files.
    const std::vector<int> measures = db.task(kxfix::IpLineTaskId).measureIds;
    const QByteArray cycle("1\t10\tOn+\t1\t0.5\t500\r\n2\t11\tOff\t0\t0.5\t500\r\n");
    for (int m = 0; m < 2; ++m) {
        // The id is zero-padded to six digits, so a measure id of 42 gives
        // ".../Rawdata/0001-000042".
        const QString stem = folder.path() + QStringLiteral("/Rawdata/0001-%1").arg(measures[static_cast<size_t>(m)], 6, 10, QLatin1Char('0'));
        write(stem + QStringLiteral(".txt"), cycle);
        // The offsets 0 and 13 make the two measurements' samples differ.
        write(stem + QStringLiteral("_1.raw"), recording(Rows, m * 13));
    }
    auto project = std::make_shared<TInternalProject>(QString(), QString(), db.path, QStringLiteral("Bench"), true, true);
    std::shared_ptr<TInternalTask> task;
    // If no task has this id, task stays null.
    for (const auto& t : project->tasks())
        if (t->taskid() == kxfix::IpLineTaskId)
            task = t;

    // Starting at 1e300 means the first std::min always takes the measured value.
    double open = 1e300, select = 1e300, toggle = 1e300, average = 1e300, exportS = 1e300, floor = 1e300;
    int rows = 0;
    for (int r = 0; r < Repeats; ++r) {
        Host host;
        auto start = std::chrono::steady_clock::now();
        // The open time covers building the view, adding its page and the first paint.
        auto* view = new TViewRawWaveformTool(TWindowBaseParams{}, project, task);
        host.tabs->addPage(new TfDockableWindow(view, host.tabs));
        paint(view);
        open = std::min(open, seconds(std::chrono::steady_clock::now() - start));
        rows = view->reader() ? view->reader()->nbrValues() : 0;

        start = std::chrono::steady_clock::now();
        // The index change and the explicit handler call both fall inside the timed span.
        view->cbxFilenameList->setCurrentIndex(1);
        view->cbxFilenameListChange();
        paint(view);
        select = std::min(select, seconds(std::chrono::steady_clock::now() - start));

        // Each of the first four channels is flipped and timed on its own, and the states carry
        // over into the next repeat.
        for (int k = 0; k < 4; ++k) {
            start = std::chrono::steady_clock::now();
            QListWidgetItem* item = view->cbxChannels->item(k);
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            paint(view);
            toggle = std::min(toggle, seconds(std::chrono::steady_clock::now() - start));
        }
        // Two flips return averaging to the state it started in.
        for (int k = 0; k < 2; ++k) {
            start = std::chrono::steady_clock::now();
            view->chbAverageData->setChecked(!view->chbAverageData->isChecked());
            paint(view);
            average = std::min(average, seconds(std::chrono::steady_clock::now() - start));
        }

        const QString out = folder.path() + QStringLiteral("/export.txt");
        start = std::chrono::steady_clock::now();
        // Each repeat overwrites the same export file.
        view->writeWaveformTxt(out);
        exportS = std::min(exportS, seconds(std::chrono::steady_clock::now() - start));
        // The floor is taken right after the export, on the same reader, so both run under the
        // same load.
        floor = std::min(floor, toCharsFloor(*view->reader()));
    }
    std::printf("rows: %d\n", rows);
    std::printf("receiver_channels: 12\n");
    std::printf("open_and_plot_s: %.3f\n", open);
    std::printf("select_and_plot_s: %.3f\n", select);
    std::printf("channel_toggle_s: %.4f\n", toggle);
    std::printf("averaging_change_s: %.4f\n", average);
    std::printf("text_export_s: %.3f\n", exportS);
    std::printf("to_chars_floor_s: %.3f\n", floor);
    // For example, 0.900 s over 0.300 s prints 3.00.
    std::printf("text_export_over_floor: %.2f\n", exportS / floor);

    // The heap one shown measurement holds (reader, kept series, thinned chart), per row.
    {
        Host host;
        // Freed memory is returned before each reading, so the difference counts only blocks the
        // new view still holds.
        malloc_trim(0);
        const size_t before = heapInUse();
        auto* view = new TViewRawWaveformTool(TWindowBaseParams{}, project, task);
        host.tabs->addPage(new TfDockableWindow(view, host.tabs));
        paint(view);
        malloc_trim(0);
        const size_t after = heapInUse();
        // For example, 13,000,000 bytes over 130,000 rows prints 100.0.
        std::printf("memory_per_row_bytes: %.1f\n", double(after - before) / Rows);
    }
    return 0;
}

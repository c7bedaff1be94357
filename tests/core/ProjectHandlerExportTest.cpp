// Export dispatch of the project handler: the dialog's path keeps the filter, a quick export
// writes every data point and leaves the task's filter as the user set it.
#include "core/model/InternalTask.h"
#include "common/KXException.h"
#include "core/model/MM_Dataset.h"
#include "tests/core/ProjectHandlerSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace projecttest;

namespace {

// Links one project from src/site/line into group G. taskNode walks group 0, then project 0, then
// task t, and at() throws when t is out of range.
struct ExportWorld : HandlerWorld {
    std::shared_ptr<TInternalProjectGroup> g;
    ExportWorld()
    {
        g = group("G");
        handler->linkDatabaseToProjectGroup(projectFolder("site", "line", "Line").databasePath, g);
    }
    const TProjectTreeNodeData& taskNode(int t) const
    {
        return handler->projectGroupNodes()[0].children[0].children.at(static_cast<size_t>(t)).data;
    }
    QString out(const QString& name) const { return root + "/out/" + name; }
};

// Counts CRLF pairs, so the result is the number of lines the export wrote.
int lineCount(const QString& path)
{
    return static_cast<int>(readFileBytes(path).count("\r\n"));
}

// The file's lines without the one that names the file itself.
QList<QByteArray> contentLines(const QString& path)
{
    QList<QByteArray> lines = readFileBytes(path).split('\n');
    // The Filename line differs between two outputs written to different paths, so it is dropped
    // before they are compared.
    lines.removeIf([](const QByteArray& l) { return l.startsWith("Filename:"); });
    return lines;
}

struct FormatCase {
    TExportFormats format;
    int task; // index in the project
    const char* file;
};

class QuickExportTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(QuickExportTest, WritesTheFileAndKeepsTheViewsFilter)
{
    ExportWorld w;
    // The view's filter is changed first: point 0 inactive and IP windows 1 to 2 summed. The quick
    // export must write every point without changing or keeping these settings.
    const auto task = w.taskNode(GetParam().task).task();
    const auto dataset = task->getDataset();
    dataset->filter.setPointIsActive(0, false);
    dataset->filter.setDoSumIpData(true);
    dataset->filter.setStartIPSumWindow(1);
    dataset->filter.setEndIPSumWindow(2);
    const TIntegerArray types = dataset->filter.getEnableDatatypes();
    w.handler->exportToFile(w.taskNode(GetParam().task), w.out(GetParam().file), GetParam().format);
    EXPECT_GT(readFileBytes(w.out(GetParam().file)).size(), 0);
    EXPECT_FALSE(dataset->filter.getPointIsActive(0));
    EXPECT_TRUE(dataset->filter.DoSumIpData());
    EXPECT_EQ(dataset->filter.getEnableDatatypes(), types);
    // The task still holds the same dataset object after the quick export.
    EXPECT_EQ(task->getDataset(), dataset);

    // It wrote what the dialog's path writes with every point active and no IP windows summed.
    const QString projectName = GetParam().format == VLTLOG ? QString() : QStringLiteral("Line");
    // Resetting to all points active, all data types enabled and no summing gives the dialog path
    // the settings the quick export uses.
    dataset->filter.initializeFilter(dataset->number_of_datapoints());
    dataset->filter.enableAllDatatypes();
    dataset->filter.setDoSumIpData(false);
    w.handler->exportToFile(task, w.out(QStringLiteral("dialog-") + GetParam().file), projectName, GetParam().format);
    EXPECT_EQ(contentLines(w.out(GetParam().file)), contentLines(w.out(QStringLiteral("dialog-") + GetParam().file)));
}

// Each format is paired with a task index of the linked project and an output name.
INSTANTIATE_TEST_SUITE_P(Table, QuickExportTest,
                         ::testing::Values(FormatCase{TXT, 0, "a.txt"}, FormatCase{RES2DINV, 0, "a.dat"},
                                           FormatCase{RES3DINV, 3, "g.dat"}, FormatCase{VLTLOG, 2, "b.las"}));

TEST(ProjectHandlerExport, QuickExportWritesCulledPointsTheDialogPathDoesNot)
{
    ExportWorld w;
    const auto task = w.taskNode(0).task();
    // quick.txt is written before any point is culled. After points 0 and 1 are culled, the dialog
    // export has two lines fewer, while a second quick export still matches the first.
    w.handler->exportToFile(w.taskNode(0), w.out("quick.txt"), TXT);
    task->getDataset()->filter.setPointIsActive(0, false);
    task->getDataset()->filter.setPointIsActive(1, false);
    w.handler->exportToFile(task, w.out("dialog.txt"), "Line", TXT);
    w.handler->exportToFile(w.taskNode(0), w.out("quick2.txt"), TXT);
    EXPECT_EQ(lineCount(w.out("quick.txt")) - lineCount(w.out("dialog.txt")), 2);
    EXPECT_EQ(contentLines(w.out("quick.txt")), contentLines(w.out("quick2.txt")));
    EXPECT_TRUE(readFileBytes(w.out("quick.txt")).contains("Line"));
}

TEST(ProjectHandlerExport, UnknownFormatsAreRefused)
{
    ExportWorld w;
    const auto task = w.taskNode(0).task();
    try {
        // The cast value 9 is refused with this message, and no file is created.
        w.handler->exportToFile(task, w.out("x.txt"), "Line", static_cast<TExportFormats>(9));
        FAIL();
    } catch (const KXException& e) {
        EXPECT_EQ(e.message(), "TExportFormats: Unexpected format value");
    }
    EXPECT_FALSE(QFileInfo::exists(w.out("x.txt")));
    // A quick export from a project node, not a task node, also throws.
    EXPECT_THROW(w.handler->exportToFile(w.projectNode(0, 0), w.out("y.txt"), TXT), KXException);
}

} // namespace

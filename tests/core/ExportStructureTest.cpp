// Every format over a table of tasks and IP options: the files keep the structure their readers rely on.
#include "core/export/MM_DataExporter.h"
#include "tests/core/ExportCheckers.h"
#include "tests/core/ExportTestData.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace exporttest;
using namespace exportcheck;

enum class Format { Txt, Usf, Res2, Res3, Las };

struct IpOptions {
    const char* name;
    bool include;
    bool sum;
    int start, end;
};

const IpOptions kIpOptions[] = {
    {"ip_excluded", false, false, 0, 0},
    {"all_windows", true, false, 0, 0},
    {"sum_2_to_4", true, true, 2, 4},
    {"individual_3", true, true, 3, 3},
    {"sum_beyond_last", true, true, 1, 99},
};

struct TaskCase {
    const char* name;
    Format format;
    std::function<TExportTask()> make;
};

std::vector<double> depths(double from, double to, double step)
{
    std::vector<double> v;
    for (double d = from; d >= to - 1e-9; d += step)
        v.push_back(d);
    return v;
}

const TaskCase kTasks[] = {
    {"txt_ip_line", Format::Txt, [] { return lineTask(16, 10); }},
    {"txt_resistivity_line", Format::Txt, [] { return lineTask(12, 0); }},
    {"res2_ip_general", Format::Res2, [] { return lineTask(16, 10); }},
    {"res2_ip_pole_pole", Format::Res2, [] { return lineTask(8, 3, 2); }},
    {"res2_ip_pole_dipole", Format::Res2, [] { return lineTask(8, 3, 6); }},
    {"res2_resistivity", Format::Res2, [] { return lineTask(8, 0); }},
    {"res2_unknown_mode", Format::Res2,
     [] {
         TExportTask t = lineTask(8, 3);
         t.mode = "?";
         return t;
     }},
    {"res3_ip_grid", Format::Res3, [] { return gridTask(4); }},
    {"res3_resistivity_grid", Format::Res3, [] { return gridTask(0); }},
    {"res3_line_survey", Format::Res3, [] { return lineTask(12, 3); }},
    {"res3_pole_dipole", Format::Res3, [] { return lineTask(8, 3, 6); }},
    {"usf_schlumberger_ip", Format::Usf, [] { return soundingTask(9, 5); }},
    {"usf_schlumberger_res", Format::Usf, [] { return soundingTask(9, 0); }},
    {"usf_wenner", Format::Usf, [] { return soundingTask(6, 2, 1); }},
    {"las_regular", Format::Las, [] { return boreholeTask(depths(-1, -12, -1), 1, 4); }},
    {"las_decimetre", Format::Las, [] { return boreholeTask(depths(-0.1, -3.0, -0.1), 0.1, 4); }},
    {"las_gap", Format::Las,
     [] {
         std::vector<double> d = depths(-1, -5, -1);
         for (double x : depths(-8, -10, -1))
             d.push_back(x);
         return boreholeTask(d, 1, 4);
     }},
};

struct Combination {
    TaskCase task;
    IpOptions ip;
    bool pad;
};

std::vector<Combination> combinations()
{
    std::vector<Combination> all;
    for (const TaskCase& t : kTasks)
        for (const IpOptions& ip : kIpOptions)
            for (const bool pad : {false, true})
                if (pad == false || t.format == Format::Las)
                    all.push_back({t, ip, pad});
    return all;
}

class ExportStructure : public ::testing::TestWithParam<Combination> {};

TEST_P(ExportStructure, ReadersFindWhatTheHeadersAnnounce)
{
    const Combination& c = GetParam();
    FakePrompter prompter;
    TempFolder tmp;
    TExportTask task = c.task.make();
    TDatasetFilter& filter = task.dataset->filter;
    filter.setIsOnlyPositiveDataEnabled(false);
    filter.setDoIncludeIPData(c.ip.include);
    filter.setDoSumIpData(c.ip.sum);
    filter.setStartIPSumWindow(c.ip.start);
    filter.setEndIPSumWindow(c.ip.end);
    filter.setDoPadBHData(c.pad);
    filter.setPointIsActive(1, false); // one culled point in every file

    TDataExporter exporter;
    const QString path = tmp.file("out");
    Problems problems;
    switch (c.task.format) {
    case Format::Txt:
        exporter.ExportToTxt(path, "Project", task, true);
        problems = checkTxt(readBytes(path), true);
        break;
    case Format::Usf:
        ASSERT_TRUE(exporter.ExportToUSF(path, task, {"Project", "KX-0042", "2.1.7"}));
        problems = checkUsf(readBytes(path));
        break;
    case Format::Res2:
        ASSERT_TRUE(exporter.ExportToDatFileRes2dinv(path, task));
        problems = checkRes2dinv(readBytes(path));
        break;
    case Format::Res3:
        ASSERT_TRUE(exporter.ExportToDatFileRes3dinv(path, task));
        problems = checkRes3dinv(readBytes(path));
        break;
    case Format::Las:
        exporter.ExportToVLTLOG(path, task, "Project");
        problems = checkLas(readBytes(path));
        break;
    }
    EXPECT_TRUE(problems.empty()) << join(problems) << "\n--- file ---\n" << readBytes(path);
    // A message only where the task's mode is not known.
    if (task.mode != "?") {
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
    }
}

void PrintTo(const Combination& c, std::ostream* os)
{
    *os << c.task.name << "/" << c.ip.name << (c.pad ? "/pad" : "");
}

INSTANTIATE_TEST_SUITE_P(Table, ExportStructure, ::testing::ValuesIn(combinations()),
                         [](const ::testing::TestParamInfo<Combination>& info) {
                             return std::string(info.param.task.name) + "_" + info.param.ip.name +
                                    (info.param.pad ? "_pad" : "");
                         });

} // namespace

// The demo's tasks begin as an instrument's do: at or before their first measurement, so that
// what the program shows and exports of a task's time (the summary, a sounding file's "/DAYTIME:")
// agrees with its data.
#include "tests/app/DemoHome.h"
#include "tests/app/MainWindowSupport.h"

#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "core/model/InternalTask.h"
#include "core/model/MM_Dataset.h"
#include "core/model/MM_ProjectHandler.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <set>

TEST(DemoTaskTimes, EveryTaskBeginsAtOrBeforeItsFirstMeasurement)
{
    KxHome home;
    ASSERT_NO_FATAL_FAILURE(makeDemoHome(home));

    FakePrompter prompter;
    TfBrontavaneUtilitySoftwareMain window;
    TProjectHandler& handler = *window.getProjectHandler();
    ASSERT_EQ(handler.ProjectGroups().size(), 1u);
    std::set<int> arrayCodes;
    int tasks = 0;
    for (const auto& project : handler.ProjectGroups().front()->ProjectsList()) {
        for (const auto& task : project->tasks()) {
            ++tasks;
            SCOPED_TRACE(project->name().toStdString() + " " + task->name().toStdString());
            arrayCodes.insert(task->taskArrayCode());
            const QDateTime begins = task->taskTime();
            ASSERT_TRUE(begins.isValid());
            const TTaskDataset& data = *task->getDataset();
            ASSERT_GT(data.number_of_datapoints(), 0);
            QDateTime first;
            for (int i = 0; i < data.number_of_datapoints(); ++i) {
                // Read as the task's time is: a wall-clock time of the same zone.
                QDateTime measured = QDateTime::fromString(data.MeasTime[size_t(i)], QStringLiteral("yyyy-MM-dd hh:mm:ss"));
                ASSERT_TRUE(measured.isValid()) << data.MeasTime[size_t(i)].toStdString();
                measured.setTimeZone(begins.timeZone());
                if (!first.isValid() || measured < first)
                    first = measured;
            }
            EXPECT_TRUE(begins <= first) << "the task begins " << begins.toString(Qt::ISODate).toStdString()
                                     << ", its first measurement " << first.toString(Qt::ISODate).toStdString();
        }
    }
    // Both projects, each with every kind of task: the lines, the borehole, the grid and the sounding.
    EXPECT_EQ(tasks, 10);
    EXPECT_EQ(arrayCodes, (std::set<int>{3, 6, 1001, 11, 7}));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
    window.close();
}

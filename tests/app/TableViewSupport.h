// Shared set-up of the table view and project summary tests: a generated survey opened as a
// linked project, a progress service that records its calls, and a window to dock views in.
#pragma once

#include "framework/DockableWindow.h"
#include "framework/DockableWindowControl.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"
#include "common/ProgressService.h"
#include "tests/fixtures/SurveyFixture.h"
#include "tests/support/TempFolder.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <ostream>
#include <stdexcept>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// A survey database written by the fixture generator and opened as the project "Survey".
struct SurveyProject {
    explicit SurveyProject(const kxfix::SurveyOptions& options = {}, const QString& name = QStringLiteral("Survey"))
    {
        database = kxfix::makeSurveyDatabase(folder.file(QStringLiteral("project.db")), options);
        project = std::make_shared<TInternalProject>(QString(), QString(), database.path, name, true, false);
    }
    // The index of a task in the project's task list.
    int indexOf(int taskId) const
    {
        const TInternalTaskArray& tasks = project->tasks();
        for (size_t i = 0; i < tasks.size(); ++i)
            if (tasks[i]->taskid() == taskId)
                return static_cast<int>(i);
        throw std::out_of_range("no such task");
    }

    TempFolder folder;
    kxfix::SurveyDatabase database;
    std::shared_ptr<TInternalProject> project;
};

// Records every call as one line: "init <max> <text>", "step <n>", "percent <p> <text>", "text <text>".
class RecordingProgress : public ProgressService {
public:
    int progressBarInitProcess(int maxValue, const QString& textString) override
    {
        calls << QStringLiteral("init %1 %2").arg(maxValue).arg(textString);
        return ++lastId;
    }
    void progessBarStepProcess(int progressId, int stepLength) override
    {
        calls << QStringLiteral("step %1").arg(stepLength);
        if (progressId != lastId)
            calls << QStringLiteral("stale id");
    }
    void progressBarShowPercent(int, int percent, const QString& textString) override
    {
        calls << QStringLiteral("percent %1 %2").arg(percent).arg(textString);
    }
    void statusBarShowText(const QString& textString) override { calls << QStringLiteral("text ") + textString; }

    QStringList calls;
    int lastId = 0;
};

// A top-level window with a tab host, in which views are docked as the main window docks them.
struct ViewWindow {
    ViewWindow()
    {
        tabs = new TDockableWindowControl(&window);
        window.setCentralWidget(tabs);
        window.resize(1100, 600);
    }
    template <class View>
    View* dock(View* view)
    {
        auto* host = new TfDockableWindow(view, tabs);
        tabs->addPage(host);
        return view;
    }

    QMainWindow window;
    TDockableWindowControl* tabs = nullptr;
};

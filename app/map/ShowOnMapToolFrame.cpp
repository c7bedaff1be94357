/*
 * A dockable tool view that shows one task's GPS position in an embedded browser, with a
 * plain-text message label above it for positions that cannot be shown and for failed loads. The
 * constructor checks the project and task, builds the label and browser, wires the browser's
 * signals, then calls showTaskOnMap, which runs again after each dock. The browser is held through
 * a QPointer so that startClosing and the destructor can both delete it; after the first deletion
 * it reads as null, and later calls do nothing.
 */
#include "app/map/ShowOnMapToolFrame.h"

#include "app/map/MapPageAddress.h"
#include "app/map/MapBrowserLoader.h"
#include "common/KXException.h"
#include "core/model/InternalProject.h"
#include "core/model/InternalTask.h"

#include <QLabel>
#include <QVBoxLayout>

TShowOnMapTool::TShowOnMapTool(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> project, int taskID)
    : TShowOnMapTool(params, std::move(project), taskID, webMapBrowserFactory())
{
}

TShowOnMapTool::TShowOnMapTool(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> project, int taskID,
                               const TMapBrowserFactory& makeBrowser)
    : TWindowToolBaseFrame(params), _project(std::move(project)), _taskIndex(taskID)
{
    if (!_project)
        throw KXException(QStringLiteral("No project to show"));
    // The index counts from 0 but the message counts from 1, so index 2 reports task 3. A null
    // entry in the task list is rejected like an index out of range.
    if (_taskIndex < 0 || static_cast<size_t>(_taskIndex) >= _project->tasks().size() || !_project->tasks()[_taskIndex])
        throw KXException(QStringLiteral("The project has no task %1").arg(_taskIndex + 1));
    _task = _project->tasks()[_taskIndex];

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    // Names and reasons come from outside: shown as they are, never as markup.
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setWordWrap(true);
    lblMessage->setMargin(8);
    lblMessage->hide();
    layout->addWidget(lblMessage);

    // An empty factory and a null result both become the same exception; a KXException thrown by
    // the factory itself passes through with its own message.
    WebBrowser1 = makeBrowser ? makeBrowser(this) : nullptr;
    if (!WebBrowser1)
        throw KXException(QStringLiteral("The map could not be opened."));
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    layout->addWidget(WebBrowser1, 1);
    // A new load hides any earlier message, and a failure shows its reason above the map.
    connect(WebBrowser1, &TMapBrowser::loadStarted, this, [this] { lblMessage->hide(); });
    connect(WebBrowser1, &TMapBrowser::loadFailed, this, [this](const QString& reason) {
        showMessage(QStringLiteral("The map could not be loaded (%1). The map page needs a connection to the internet.")
                        .arg(reason));
    });
    connect(WebBrowser1, &TMapBrowser::quitRequested, this, &TShowOnMapTool::WebBrowser1Quit);

    showTaskOnMap();
}

TShowOnMapTool::~TShowOnMapTool()
{
    delete WebBrowser1.data();
}

bool TShowOnMapTool::usesOpenGL() const
{
    return WebBrowser1 && WebBrowser1->usesOpenGL();
}

void TShowOnMapTool::handleWasDocked()
{
    showTaskOnMap();
}

void TShowOnMapTool::startClosing()
{
    if (!WebBrowser1)
        return;
    WebBrowser1->stop();
    delete WebBrowser1.data();
}

void TShowOnMapTool::WebBrowser1Quit()
{
    if (WebBrowser1 && WebBrowser1->isBusy())
        WebBrowser1->stop();
}

void TShowOnMapTool::showMessage(const QString& text)
{
    lblMessage->setText(text);
    lblMessage->show();
}

void TShowOnMapTool::showTaskOnMap()
{
    setCaption(_project->name() + QStringLiteral(" Task: ") + QString::number(_taskIndex + 1) + QStringLiteral(" ") +
               QStringLiteral("Map"));
    setHint(_task->name());
    if (!WebBrowser1)
        return;
    // Each early return leaves whatever page the browser already had and only shows the message.
    if (!_task->hasCoordinates()) {
        showMessage(QStringLiteral("The task has no GPS position to show on the map."));
        return;
    }
    const TCoordinate coordinate = _task->taskCoordinate();
    const QString problem = mapPositionProblem(coordinate.latitude, coordinate.longitude);
    if (!problem.isEmpty()) {
        showMessage(problem);
        return;
    }
    lblMessage->hide();
    WebBrowser1->navigate(mapPageAddress(coordinate.latitude, coordinate.longitude));
}

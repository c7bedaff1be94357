// Map view: the task's mean GPS position in an embedded web map.
#pragma once

#include "app/map/MapBrowser.h"
#include "framework/WindowToolBase.h"

#include <QPointer>
#include <memory>

class QLabel;
class TInternalProject;
class TInternalTask;

class TShowOnMapTool : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    // Keeps the project and the task's index (from 0) and loads the map at once. Raises KXException
    // when the project has no task at that index or no browser can be made (the message says why).
    TShowOnMapTool(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> project, int taskID,
                   const TMapBrowserFactory& makeBrowser);
    TShowOnMapTool(const TWindowBaseParams& params, std::shared_ptr<TInternalProject> project, int taskID);
    // The browser goes before the rest of the view.
    ~TShowOnMapTool() override;

    // After every dock and float the page is asked for again.
    void handleWasDocked() override;
    bool usesOpenGL() const override;
    // Stops the browser and frees it before its window goes.
    void startClosing() override;

    // Caption and hint, then the page of the task's position; a position that cannot be shown gives
    // a message in the view and no request.
    void showTaskOnMap();
    // The page asked to close: a load under way is stopped.
    void WebBrowser1Quit();

    // nullptr once the view is closing.
    TMapBrowser* browser() const { return WebBrowser1.data(); }
    // The message shown above the map when it cannot be shown or failed to load; hidden otherwise.
    QLabel* messageLabel() const { return lblMessage; }

private:
    void showMessage(const QString& text);

    std::shared_ptr<TInternalProject> _project;
    int _taskIndex = -1;
    std::shared_ptr<TInternalTask> _task;
    QPointer<TMapBrowser> WebBrowser1;
    QLabel* lblMessage = nullptr;
};

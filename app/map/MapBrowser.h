// What the map view needs of its embedded browser; tests put a recorder in the real one's place.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class TMapBrowser : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Starts loading a page; the page loads in the browser's own time, nothing waits for it.
    virtual void navigate(const QUrl& url) = 0;
    // Stops a load under way.
    virtual void stop() = 0;
    // A page is loading.
    virtual bool isBusy() const = 0;
    // The browser draws with OpenGL (the web engine does).
    virtual bool usesOpenGL() const { return false; }

signals:
    void loadStarted();
    // A page failed to load or its renderer stopped; the reason is readable text.
    void loadFailed(const QString& reason);
    // The page asked to close its window.
    void quitRequested();
};

// Makes the browser of one map view as a child of `parent`; raises KXException when no browser can
// be made (the message says why).
using TMapBrowserFactory = std::function<TMapBrowser*(QWidget* parent)>;

// The map view's browser on Qt WebEngine, built as a library of its own that the program loads at the
// first map view: pages of the site it was sent to stay inside, everything else goes to the desktop's
// browser.
#pragma once

#include "app/map/MapBrowser.h"

#include <QPointer>
#include <QWebEnginePage>

class QWebEngineProfile;
class QWebEngineView;

// A page that runs no bridge to the program and lets its main frame move only within the site it
// was sent to; links and new windows to other sites open in the desktop's browser.
class TMapWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    TMapWebPage(QWebEngineProfile* profile, QObject* parent);

    // The page the program asked for; its scheme, host and port are the page's site.
    void setRequestedUrl(const QUrl& url) { _requested = url; }
    // Opens an address in the desktop's browser (only http and https addresses get here).
    std::function<void(const QUrl&)> openExternally;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    bool sameSite(const QUrl& url) const;
    void handOut(const QUrl& url);

    QUrl _requested;
};

class TWebMapBrowser : public TMapBrowser {
    Q_OBJECT
public:
    // The caller has checked mapWebEngineProblem() (app/map/MapBrowserLoader.h) first.
    explicit TWebMapBrowser(QWidget* parent);
    // The view and its page go before the profile they use.
    ~TWebMapBrowser() override;

    void navigate(const QUrl& url) override;
    void stop() override;
    bool isBusy() const override { return _busy; }
    bool usesOpenGL() const override { return true; }

    TMapWebPage* page() const { return _page; }
    QWebEngineView* view() const { return _view; }

private:
    QWebEngineProfile* _profile = nullptr;
    TMapWebPage* _page = nullptr;
    QWebEngineView* _view = nullptr;
    bool _busy = false;
};

#include "app/map/webengine/WebMapBrowser.h"

#include <QDesktopServices>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace

TMapWebPage::TMapWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    openExternally = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // A new window (a link with a target, window.open) opens in the desktop's browser; the request
    // is left unanswered, so no window of the program's own is made.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { handOut(request.requestedUrl()); });
}

bool TMapWebPage::sameSite(const QUrl& url) const
{
    return url.scheme().compare(_requested.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(_requested.host(), Qt::CaseInsensitive) == 0 &&
           url.port(-1) == _requested.port(-1);
}

void TMapWebPage::handOut(const QUrl& url)
{
    // Only web addresses: any other scheme would start whatever program the desktop keeps for it.
    if (isWebAddress(url) && openExternally)
        openExternally(url);
}

bool TMapWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // The map's own frames are part of its page.
    if (!isMainFrame)
        return true;
    // The page the program asked for, and where its site sends it: never down to plain HTTP.
    if (type == NavigationTypeTyped)
        return true;
    if (type == NavigationTypeRedirect)
        return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0;
    if (sameSite(url))
        return true;
    handOut(url);
    return false;
}

TWebMapBrowser::TWebMapBrowser(QWidget* parent) : TMapBrowser(parent)
{
    // A private profile: nothing of the map site (cookies, cache) is written to disk.
    _profile = new QWebEngineProfile;
    _page = new TMapWebPage(_profile, nullptr);
    _view = new QWebEngineView(this);
    _view->setPage(_page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);

    connect(_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            _busy = true;
            emit loadStarted();
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            _busy = false;
            emit loadFailed(info.errorString().isEmpty() ? QStringLiteral("error %1").arg(info.errorCode())
                                                         : info.errorString());
            break;
        default:
            _busy = false;
            break;
        }
    });
    connect(_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                _busy = false;
                emit loadFailed(QStringLiteral("the page's renderer stopped (exit code %1)").arg(exitCode));
            });
    connect(_page, &QWebEnginePage::windowCloseRequested, this, &TMapBrowser::quitRequested);
}

TWebMapBrowser::~TWebMapBrowser()
{
    delete _view;
    _view = nullptr;
    delete _page;
    _page = nullptr;
    delete _profile;
    _profile = nullptr;
}

void TWebMapBrowser::navigate(const QUrl& url)
{
    _page->setRequestedUrl(url);
    _page->setUrl(url);
}

void TWebMapBrowser::stop()
{
    _page->triggerAction(QWebEnginePage::Stop);
    _busy = false;
}

// The one entry of this library: the program loads it when the first map view opens, so the web
// engine (and under X the GL stack it brings) is not loaded at start-up.
extern "C" Q_DECL_EXPORT TMapBrowser* kxCreateWebMapBrowser(QWidget* parent)
{
    return new TWebMapBrowser(parent);
}

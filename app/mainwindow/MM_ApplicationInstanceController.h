// At most one running copy per executable path: a second start brings the first copy's window to
// the front and ends.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

class TApplicationInstanceController : public QObject {
    Q_OBJECT
public:
    TApplicationInstanceController();
    // Releases the lock and the endpoint: the next start runs as the first copy. A copy that
    // crashed releases them too (the kernel drops the lock with the process).
    ~TApplicationInstanceController() override;

    // True when a copy from this executable path runs already: it has been asked to come to the
    // front and this copy must end now. False when this copy is registered and may run. Only a
    // limit of 1 is supported (the program passes 1).
    bool checkInstanceLimit(int limit = 1);

    // What the registered copy does when a later start asks it to come to the front. A request
    // that arrives before this is set is kept and run when it is set.
    void setActivationHandler(std::function<void()> handler);

    // The lock file and endpoint used for the current executable (for diagnostics and tests).
    QString lockFilePath() const { return _lockPath; }
    QString serverPath() const { return _serverPath; }

private:
    void onNewConnection();
    bool askRunningCopy();

    QString _lockPath;
    QString _serverPath;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer* _server = nullptr;
    std::function<void()> _activate;
    bool _pendingActivation = false;
};

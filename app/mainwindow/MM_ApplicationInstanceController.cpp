#include "app/mainwindow/MM_ApplicationInstanceController.h"

#include "common/AppPaths.h"
#include "common/UserPrompter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <cstdio>

namespace {

const QByteArray ActivateRequest = QByteArrayLiteral("activate\n");

// A short name from the full executable path: socket paths are limited to about 100 bytes.
QString instanceName()
{
    const QByteArray path = QCoreApplication::applicationFilePath().toUtf8();
    return QStringLiteral("brontavane-kx-") +
           QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(24));
}

} // namespace

TApplicationInstanceController::TApplicationInstanceController()
{
    const QString folder = AppPaths::runtimeFolder();
    _lockPath = folder + QLatin1Char('/') + instanceName() + QStringLiteral(".lock");
    _serverPath = folder + QLatin1Char('/') + instanceName() + QStringLiteral(".socket");
}

TApplicationInstanceController::~TApplicationInstanceController()
{
    if (_server) {
        _server->close();
        delete _server;
    }
    if (_lock)
        _lock->unlock();
}

bool TApplicationInstanceController::checkInstanceLimit(int)
{
    const QString folder = QFileInfo(_lockPath).absolutePath();
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    _lock = std::make_unique<QLockFile>(_lockPath);
    // Only a lock whose process is gone is stale, however long the running copy has been up.
    _lock->setStaleLockTime(0);
    if (!_lock->tryLock(0)) {
        if (_lock->error() == QLockFile::LockFailedError) {
            askRunningCopy();
            _lock.reset();
            return true;
        }
        // Without a usable lock folder no copy can be found: run rather than refuse to start.
        std::fprintf(stderr, "Single-instance check not possible (%s); starting anyway.\n",
                     qPrintable(QDir::toNativeSeparators(_lockPath)));
        _lock.reset();
        return false;
    }
    // This copy owns the lock: an endpoint left by a crashed copy is ours to replace.
    QLocalServer::removeServer(_serverPath);
    _server = new QLocalServer;
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_serverPath)) {
        std::fprintf(stderr, "Cannot listen on %s: %s\n", qPrintable(_serverPath), qPrintable(_server->errorString()));
    }
    connect(_server, &QLocalServer::newConnection, this, [this] { onNewConnection(); });
    return false;
}

bool TApplicationInstanceController::askRunningCopy()
{
    // The running copy may be between taking the lock and listening: try for a short while.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        QLocalSocket socket;
        socket.connectToServer(_serverPath);
        if (socket.waitForConnected(500)) {
            socket.write(ActivateRequest);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(500);
            return sent;
        }
        QThread::msleep(100);
    }
    return false;
}

void TApplicationInstanceController::onNewConnection()
{
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One fixed request; anything else (or more than it) is ignored.
            const QByteArray request = socket->read(64);
            if (request == ActivateRequest) {
                prompter().debugOutput(QStringLiteral("Brought to the front by a second start"));
                if (_activate)
                    _activate();
                else
                    _pendingActivation = true;
            }
            socket->disconnectFromServer();
        });
    }
}

void TApplicationInstanceController::setActivationHandler(std::function<void()> handler)
{
    _activate = std::move(handler);
    if (_activate && _pendingActivation) {
        _pendingActivation = false;
        _activate();
    }
}

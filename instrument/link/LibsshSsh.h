// The SSH component on libssh: shell commands on the instrument over exec channels.
#pragma once

#include "instrument/link/LibsshConnection.h"
#include "instrument/link/SshComponents.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <functional>
#include <map>

class LibsshSsh : public SshComponent {
public:
    LibsshSsh();
    ~LibsshSsh() override;

    QString LastErrorText() const override { return _lastError; }
    LinkRefusal LastRefusal() const override { return _connection.refusal(); }
    bool LastCallStopped() const override { return _stopped; }
    int Connect(const QString& host, int port) override;
    int AuthenticatePw(const QString& login, const QString& password) override;
    int OpenSessionChannel() override;
    int SendReqExec(int channel, const QString& commandLine) override;
    int ChannelReadAndPoll(int channel, int milliseconds) override;
    int ChannelSendClose(int channel) override;
    int ChannelReceiveToClose(int channel) override;
    QString GetReceivedText(int channel, const QString& charset) override;
    int GetChannelExitStatus(int channel) override;
    void Disconnect() override;

    // A command's output beyond this is refused (the command fails) so a runaway peer cannot fill memory.
    static constexpr qsizetype MaxOutputBytes = 64 * 1024 * 1024;

private:
    struct Channel {
        ssh_channel channel = nullptr;
        QByteArray output;
        int exitStatus = -1;
    };
    int fail(const QString& text);
    Channel* find(int channel);
    // Reads what is there of both streams; stdout is kept, stderr dropped. Bytes read or -1.
    int drain(Channel& c);
    bool heartbeat();
    // A call that talks to the peer begins: a Stop of the call before is forgotten.
    void begin() { _stopped = false; }
    // Calls `step` (a library call that may answer SSH_AGAIN) until it is done, waiting for the
    // peer in slices; SSH_AGAIN with the reason set when the wait was given up.
    int untilDone(const std::function<int()>& step);
    void freeChannels();

    LibsshConnection _connection;
    std::map<int, Channel> _channels;
    int _nextChannel = 0;
    QString _lastError;
    QElapsedTimer _sinceHeartbeat;
    bool _stopped = false; // the last call was ended by the caller's abort check
};

// A peer that accepts TCP connections and never sends a byte (no SSH banner): a hung instrument.
#pragma once

#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Listens on address:port while it lives; the system completes each connection without it.
class SilentPeer {
public:
    SilentPeer(const QString& address, quint16 port)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        ::inet_pton(AF_INET, address.toLatin1().constData(), &where.sin_addr);
        const int yes = 1;
        ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        _listening = _fd >= 0 && ::bind(_fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0
                     && ::listen(_fd, 16) == 0;
    }
    ~SilentPeer()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    bool listening() const { return _listening; }

private:
    int _fd = -1;
    bool _listening = false;
};

// A TCP relay on loopback that holds every chunk it forwards for a fixed time each way: a link with
// a long round trip between two programs of one machine, where the kernel offers no delaying qdisc.
#pragma once

#include <QString>
#include <thread>

namespace kxbench {

class DelayRelay {
public:
    DelayRelay() = default;
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    // Listens on listenAddress:port and forwards each connection to targetAddress:port, every
    // chunk `oneWayMs` after it came, in both directions (the round trip grows by twice that).
    // Bandwidth is not limited. False with `error` set when it cannot listen.
    bool start(const QString& listenAddress, const QString& targetAddress, int port, int oneWayMs, QString& error);
    // Closes the listener and every connection.
    void stop();

private:
    void loop();

    std::thread _thread;
    int _listener = -1;
    int _wake = -1; // an eventfd that ends the loop
    unsigned _target = 0; // IPv4, network order
    int _port = 0;
    long long _delayNs = 0;
};

} // namespace kxbench

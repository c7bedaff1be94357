// What the start-up benchmark's child programs report: when their window was first painted (the
// machine's monotonic clock, so the parent can subtract its own start time) and how much memory
// the process holds once it has sat idle.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace kxbench {

inline long long monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Resident memory of this process in KB (VmRSS), 0 when unknown.
inline long long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Prints "first_paint_ns: N" at the window's first paint, then, after `idleMs` of idling,
// "idle_rss_kb: N", and ends the event loop.
class StartupProbe : public QObject {
public:
    StartupProbe(QWidget& window, int idleMs) : _idleMs(idleMs) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!_painted && event->type() == QEvent::Paint) {
            _painted = true;
            std::printf("first_paint_ns: %lld\n", monotonicNs());
            std::fflush(stdout);
            QTimer::singleShot(_idleMs, [] {
                std::printf("idle_rss_kb: %lld\n", residentKb());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int _idleMs;
    bool _painted = false;
};

} // namespace kxbench

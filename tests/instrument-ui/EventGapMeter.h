// The longest time a window went without taking its events once a condition held.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

// A timer that fires as often as it can: the gap between two of its firings is a time in which
// the event loop did not run (a click on "Stop" waited that long at least).
//
//   EventGapMeter gaps([&] { return instrumentSilent.load(); });
//   window.btnListProjectsClick();
//   gaps.end();
//   EXPECT_LE(gaps.longestMs(), 200);
class EventGapMeter {
public:
    explicit EventGapMeter(std::function<bool()> from) : _from(std::move(from))
    {
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
        _sinceLast.start();
        _timer.start(5);
    }
    // The time since the last firing counts too: the run's end is where the window answers again.
    void end()
    {
        tick();
        _timer.stop();
    }
    // The longest gap that ended once the condition held (-1: none did). The gap in which the
    // condition began to hold counts whole.
    qint64 longestMs() const { return _longest; }

private:
    void tick()
    {
        const qint64 gap = _sinceLast.restart();
        if (_measuring || (_measuring = _from()))
            _longest = std::max(_longest, gap);
    }

    std::function<bool()> _from;
    QTimer _timer;
    QElapsedTimer _sinceLast;
    bool _measuring = false;
    qint64 _longest = -1;
};

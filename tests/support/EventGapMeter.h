// The longest time the GUI thread went without handling its events, while the meter lives.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

// A timer ticks every 5 ms on the calling (GUI) thread; the largest interval between two of its
// ticks is the longest the window would have gone without answering (a click on "Stop" waited that
// long at least). Measuring may start only once a condition holds (the instrument fell silent);
// the gap in which it began to hold counts whole.
//
//   EventGapMeter gaps([&] { return instrumentSilent.load(); });
//   window.btnListProjectsClick();
//   gaps.stop();
//   EXPECT_LE(gaps.longestGapMs(), 200);
class EventGapMeter {
public:
    EventGapMeter() : EventGapMeter([] { return true; }) {}
    explicit EventGapMeter(std::function<bool()> from) : _from(std::move(from))
    {
        _sinceTick.start();
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
        _timer.start(5);
    }
    // The time since the last tick counts too: a wait that ends without handling events is a gap.
    void stop()
    {
        if (!_timer.isActive())
            return;
        tick();
        _timer.stop();
    }
    // The longest gap that ended once the condition held; -1 when it never held.
    qint64 longestGapMs() const
    {
        if (!_timer.isActive() || !(_measuring || _from()))
            return _longestMs;
        return std::max(_longestMs, _sinceTick.elapsed());
    }

private:
    void tick()
    {
        const qint64 gap = _sinceTick.restart();
        if (_measuring || (_measuring = _from()))
            _longestMs = std::max(_longestMs, gap);
    }

    std::function<bool()> _from;
    QTimer _timer;
    QElapsedTimer _sinceTick;
    bool _measuring = false;
    qint64 _longestMs = -1;
};

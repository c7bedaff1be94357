// The longest time the GUI thread went without handling its events, while the meter lives.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

// A timer ticks every 10 ms on the calling (GUI) thread; the largest interval between two of its
// ticks is the longest the window would have gone without answering.
class EventGapMeter {
public:
    EventGapMeter()
    {
        _sinceTick.start();
        _timer.setInterval(10);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            _longestMs = qMax(_longestMs, _sinceTick.restart());
        });
        _timer.start();
    }
    // Also counts the time since the last tick: a wait that ends without handling events is a gap.
    qint64 longestGapMs() const { return qMax(_longestMs, _sinceTick.elapsed()); }
    void stop()
    {
        _longestMs = longestGapMs();
        _timer.stop();
    }

private:
    QTimer _timer;
    QElapsedTimer _sinceTick;
    qint64 _longestMs = 0;
};

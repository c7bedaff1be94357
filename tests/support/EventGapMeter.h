// The longest time the GUI thread went without handling its events, while the meter lives, and the
// bounds by which a test tells a window that answers from one that does not.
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
//   EXPECT_LT(gaps.longestGapMs(), AnsweringWindow::LongestGapMs);
//
// How long the window really pauses is a figure for a benchmark (bench/bench_window_waits.cpp),
// measured beside the same meter's floor; a test only tells a window that answers from one that
// does not (AnsweringWindow below).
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

// What tells a wait that keeps its window answering, and that "Stop" ends, from one that does not,
// with room for a machine ten times slower than a loaded one (a whole test run at load 20-30). A
// wait in slices hands the window its events every heartbeat (50 ms); the faults these bounds are
// for hold the window for a whole time-out, so a test gives its timed-out waits at least
// TimedOutWaitMs and the waits it stops StoppedWaitTimeoutMs.
namespace AnsweringWindow {
// The longest a window may go without its events in a test.
constexpr qint64 LongestGapMs = 2000;
// The shortest time-out of a wait that is left to time out: a wait that does not answer then goes
// well past LongestGapMs.
constexpr int TimedOutWaitMs = 5000;
// The time-out of a wait that the test ends with "Stop", and how soon "Stop" must end it: far
// below the time-out, far above what it takes.
constexpr int StoppedWaitTimeoutMs = 60000;
constexpr qint64 StopEndsWithinMs = 10000;
} // namespace AnsweringWindow

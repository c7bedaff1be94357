// Lets a simulated instrument's stopped processes go on after a while unless ended first: a wait
// that nothing bounds then ends too, and its test fails instead of hanging.
#pragma once

#include "tests/instrument-sim/InstrumentSim.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class SilenceWatchdog {
public:
    SilenceWatchdog(const InstrumentSim& sim, int seconds)
        : _thread([this, &sim, seconds] {
              std::unique_lock lock(_mutex);
              if (!_ended.wait_for(lock, std::chrono::seconds(seconds), [this] { return _done; })) {
                  fired = true;
                  sim.continueSessions();
              }
          })
    {
    }
    SilenceWatchdog(const SilenceWatchdog&) = delete;
    SilenceWatchdog& operator=(const SilenceWatchdog&) = delete;
    ~SilenceWatchdog() { end(); }

    void end()
    {
        {
            std::lock_guard lock(_mutex);
            _done = true;
        }
        _ended.notify_all();
        if (_thread.joinable())
            _thread.join();
    }
    // The processes had to be let go on.
    std::atomic<bool> fired{false};

private:
    std::mutex _mutex;
    std::condition_variable _ended;
    bool _done = false;
    std::thread _thread; // last: it starts once the rest is there
};

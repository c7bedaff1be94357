// The task data load's one progress report on the status bar ("Reading database...").
#pragma once

class ProgressService;

// Starts the report, steps it (never beyond its maximum) and ends it with the completion text, or
// clears it when the load fails. Without a status bar (nullptr) every call does nothing.
class TaskLoadProgress {
public:
    explicit TaskLoadProgress(ProgressService* service)
        : _service(service)
    {
    }

    // Starts a report of `maximum` steps; a second start replaces the first (a load that falls back
    // to its statements starts over).
    void start(int maximum);
    bool started() const { return _started; }
    int position() const { return _position; }
    int maximum() const { return _maximum; }

    void step(int count = 1);
    // Steps up to `position` (nothing when the report is already there).
    void stepTo(int position) { step(position - _position); }

    // "Loading data from database completed".
    void complete();
    // Clears a started report, so that it does not stay on the status bar after a failure.
    void fail() noexcept;

private:
    ProgressService* _service;
    int _id = 0;
    int _maximum = 0;
    int _position = 0;
    bool _started = false;
};

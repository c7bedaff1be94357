/*
 * Runs one status-bar progress report through ProgressService: start resets the position, step
 * advances it within the maximum, and complete or fail end it. Every service call is skipped when
 * the service pointer is null.
 */
#include "core/database/TaskLoadProgress.h"

#include "common/ProgressService.h"

#include <algorithm>

void TaskLoadProgress::start(int maximum)
{
    _maximum = std::max(maximum, 0);
    _position = 0;
    _started = true;
    if (_service)
        _id = _service->progressBarInitProcess(maximum, QStringLiteral("Reading database..."));
}

void TaskLoadProgress::step(int count)
{
    // The clamp comes before the started check, so a step past the maximum adds only what is left
    // (maximum 10, position 8, step(5) adds 2).
    count = std::min(count, _maximum - _position);
    if (!_started || count <= 0)
        return;
    _position += count;
    if (_service)
        _service->progessBarStepProcess(_id, count);
}

void TaskLoadProgress::complete()
{
    if (_service)
        _service->statusBarShowText(QStringLiteral("Loading data from database completed"));
    _started = false;
}

void TaskLoadProgress::fail() noexcept
{
    if (!_started)
        return;
    _started = false;
    try {
        if (_service)
            _service->statusBarShowText(QString());
    } catch (...) { // a failing status bar must not hide the load's own failure
    }
}

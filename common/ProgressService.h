// What long operations see of the status-bar progress service (the status bar lives in core/ui).
#pragma once

#include <QString>

class ProgressService {
public:
    virtual ~ProgressService() = default;
    // Starts a report of `maxValue` steps showing `textString`; returns its id.
    virtual int progressBarInitProcess(int maxValue, const QString& textString) = 0;
    // `stepLength` steps of report `progressId` (only the current report moves).
    virtual void progessBarStepProcess(int progressId, int stepLength) = 0;
    virtual void progressBarShowPercent(int progressId, int percent, const QString& textString) = 0;
    // Ends any report and shows a plain message.
    virtual void statusBarShowText(const QString& textString) = 0;
};

// The shared `StatusBarController` variable: the one service, or nullptr before the main window
// makes it (operations then report nowhere).
ProgressService* StatusBarController();
void setStatusBarController(ProgressService* service);

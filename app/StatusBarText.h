// Minimal status-bar service (message and progress) used until the shared one is wired in.
#pragma once

#include "core/ProgressService.h"

#include <QPointer>

class QLabel;
class QProgressBar;
class QStatusBar;

class StatusBarText final : public ProgressService {
public:
    explicit StatusBarText(QStatusBar* statusBar);
    int progressBarInitProcess(int maxValue, const QString& textString) override;
    void progessBarStepProcess(int progressId, int stepLength) override;
    void progressBarShowPercent(int progressId, int percent, const QString& textString) override;
    void statusBarShowText(const QString& textString) override;
    QString text() const;

private:
    QPointer<QLabel> percent;
    QPointer<QProgressBar> bar;
    QPointer<QLabel> message;
    int currentId = -1;
    int nextId = 0;
};

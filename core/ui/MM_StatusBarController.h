// Messages and the progress of long operations on the main window's status bar.
#pragma once

#include "common/ProgressService.h"

#include <QPointer>

class QLabel;
class QProgressBar;
class QStatusBar;

// Three panels on the status bar: 0 the percentage (35 wide while a report runs), 1 the progress
// bar (125 wide), 2 the message (the rest). Only the holder of the current report id moves the bar.
// Every call lets pending events run, except the step that ends a report.
class TStatusBarControllerClass final : public ProgressService {
public:
    static constexpr int PercentPanelWidth = 35;
    static constexpr int BarPanelWidth = 125;

    explicit TStatusBarControllerClass(QStatusBar* statusBar);
    // The bar and the panels belong to the status bar; nothing to free here.
    ~TStatusBarControllerClass() override = default;

    int progressBarInitProcess(int maxValue, const QString& textString) override;
    void progessBarStepProcess(int progressId, int stepLength) override;
    void progressBarShowPercent(int progressId, int percent, const QString& textString) override;
    void statusBarShowText(const QString& textString) override;

    QStatusBar* statusBar() const { return _statusBar; }
    QProgressBar* progressBar() const { return _progressBar; }
    // Panel 0, 1 or 2 (nullptr for other indexes or once the status bar is gone).
    QLabel* panel(int index) const;
    // The width a panel is set to: 35/125 while a report runs, 0 when only a message shows;
    // panel 2 takes the rest and answers -1.
    int panelWidth(int index) const;
    int progressBarProgressId() const { return _progressBarProgressId; }

private:
    void setPanelWidths(int percentWidth, int barWidth);
    static void processPendingEvents();

    QPointer<QStatusBar> _statusBar;
    QPointer<QProgressBar> _progressBar;
    QPointer<QLabel> _panels[3];
    int _progressBarProgressId = -1;
};

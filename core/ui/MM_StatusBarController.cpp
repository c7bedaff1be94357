#include "core/ui/MM_StatusBarController.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QStatusBar>

#include <algorithm>

TStatusBarControllerClass::TStatusBarControllerClass(QStatusBar* statusBar)
    : _statusBar(statusBar)
{
    if (!statusBar)
        return;
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(statusBar);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        statusBar->addWidget(label, i == 2 ? 1 : 0);
        _panels[i] = label;
    }
    // The bar fills panel 1 exactly; the panel itself shows nothing.
    auto* layout = new QHBoxLayout(_panels[1]);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(_panels[1]);
    bar->setObjectName(QStringLiteral("statusProgressBar"));
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    layout->addWidget(bar);
    _progressBar = bar;
    _panels[0]->clear();
    setPanelWidths(PercentPanelWidth, BarPanelWidth);
    bar->setVisible(true);
}

QLabel* TStatusBarControllerClass::panel(int index) const
{
    return index >= 0 && index < 3 ? _panels[index].data() : nullptr;
}

int TStatusBarControllerClass::panelWidth(int index) const
{
    if (index < 0 || index > 1 || !_panels[index])
        return -1;
    return _panels[index]->maximumWidth();
}

void TStatusBarControllerClass::setPanelWidths(int percentWidth, int barWidth)
{
    const int widths[2] = {percentWidth, barWidth};
    for (int i = 0; i < 2; ++i) {
        if (!_panels[i])
            continue;
        _panels[i]->setFixedWidth(widths[i]);
        // A zero-wide panel is hidden too, so that the status bar leaves no gap for it.
        _panels[i]->setVisible(widths[i] > 0);
    }
}

void TStatusBarControllerClass::processPendingEvents()
{
    QCoreApplication::processEvents();
}

int TStatusBarControllerClass::progressBarInitProcess(int maxValue, const QString& textString)
{
    setPanelWidths(PercentPanelWidth, BarPanelWidth);
    if (_progressBar) {
        _progressBar->setVisible(true);
        _progressBar->setRange(0, std::max(maxValue, 0));
        _progressBar->setValue(0);
    }
    if (_panels[0])
        _panels[0]->setText(QStringLiteral("0%"));
    if (_panels[2])
        _panels[2]->setText(textString);
    // A fresh id in 0..2147483646 that differs from the one it replaces.
    int id = 0;
    do
        id = static_cast<int>(QRandomGenerator::global()->bounded(2147483647u));
    while (id == _progressBarProgressId);
    _progressBarProgressId = id;
    processPendingEvents();
    return id;
}

void TStatusBarControllerClass::progessBarStepProcess(int progressId, int stepLength)
{
    for (int remaining = stepLength;; --remaining) {
        if (progressId == _progressBarProgressId && _progressBarProgressId >= 0) {
            const int maximum = _progressBar ? _progressBar->maximum() : 0;
            const int position = _progressBar ? _progressBar->value() : 0;
            if (position >= maximum) {
                if (_panels[2])
                    _panels[2]->setText(QStringLiteral("Done: ") + _panels[2]->text());
                _progressBarProgressId = -1;
                return;
            }
            if (_progressBar)
                _progressBar->setValue(position + 1);
            if (_panels[0])
                _panels[0]->setText(QString::number(static_cast<qint64>(position + 1) * 100 / maximum) +
                                    QLatin1Char('%'));
        }
        processPendingEvents();
        if (remaining <= 1)
            return;
    }
}

void TStatusBarControllerClass::progressBarShowPercent(int progressId, int percent, const QString& textString)
{
    if (progressId == _progressBarProgressId && _progressBarProgressId >= 0) {
        if (_panels[0])
            _panels[0]->setText(QString::number(percent) + QLatin1Char('%'));
        if (_progressBar) {
            _progressBar->setRange(0, 100);
            _progressBar->setValue(std::clamp(percent, 0, 100));
        }
        if (_panels[2])
            _panels[2]->setText(textString);
    }
    processPendingEvents();
}

void TStatusBarControllerClass::statusBarShowText(const QString& textString)
{
    setPanelWidths(0, 0);
    if (_progressBar)
        _progressBar->setVisible(false);
    if (_panels[2])
        _panels[2]->setText(textString);
    _progressBarProgressId = -1;
    processPendingEvents();
}

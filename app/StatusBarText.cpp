#include "app/StatusBarText.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

StatusBarText::StatusBarText(QStatusBar* statusBar)
{
    percent = new QLabel(statusBar);
    percent->setFixedWidth(35);
    bar = new QProgressBar(statusBar);
    bar->setFixedWidth(125);
    message = new QLabel(statusBar);
    statusBar->addWidget(percent);
    statusBar->addWidget(bar);
    statusBar->addWidget(message, 1);
    percent->hide();
    bar->hide();
}

int StatusBarText::progressBarInitProcess(int maxValue, const QString& textString)
{
    percent->show();
    bar->show();
    bar->setRange(0, maxValue);
    bar->setValue(0);
    percent->setText(QStringLiteral("0%"));
    message->setText(textString);
    currentId = nextId++;
    QCoreApplication::processEvents();
    return currentId;
}

void StatusBarText::progessBarStepProcess(int progressId, int stepLength)
{
    for (int i = 0; i < std::max(stepLength, 1); ++i) {
        if (progressId != currentId)
            break;
        if (bar->value() >= bar->maximum()) {
            message->setText(QStringLiteral("Done: ") + message->text());
            currentId = -1;
            return;
        }
        bar->setValue(bar->value() + 1);
        percent->setText(QString::number(bar->value() * 100 / std::max(bar->maximum(), 1)) + QLatin1Char('%'));
    }
    QCoreApplication::processEvents();
}

void StatusBarText::progressBarShowPercent(int progressId, int value, const QString& textString)
{
    if (progressId == currentId) {
        percent->setText(QString::number(value) + QLatin1Char('%'));
        bar->setRange(0, 100);
        bar->setValue(value);
        message->setText(textString);
    }
    QCoreApplication::processEvents();
}

void StatusBarText::statusBarShowText(const QString& textString)
{
    percent->hide();
    bar->hide();
    message->setText(textString);
    currentId = -1;
    QCoreApplication::processEvents();
}

QString StatusBarText::text() const
{
    return message ? message->text() : QString();
}

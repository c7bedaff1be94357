#include "core/ui/QtPrompter.h"

#include <QApplication>
#include <QDebug>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

namespace {

QWidget* parentWindow()
{
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
}

QString titleOr(const QString& title)
{
    return title.isEmpty() ? QtPrompter::applicationTitle() : title;
}

PromptAnswer ask(const QString& text, const QString& title, bool withCancel,
                 QMessageBox::Icon icon = QMessageBox::Question)
{
    QMessageBox box(icon, titleOr(title), text,
                    QMessageBox::Yes | QMessageBox::No | (withCancel ? QMessageBox::Cancel : QMessageBox::NoButton),
                    parentWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box is the safe answer: Cancel when there is one, else No.
    box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    default:
        return withCancel ? PromptAnswer::Cancel : PromptAnswer::No;
    }
}

} // namespace

const QString& QtPrompter::applicationTitle()
{
    static const QString title = QStringLiteral("Brontavane KX Toolbox");
    return title;
}

QString QtPrompter::toQtFilter(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

QtPrompter::~QtPrompter()
{
    delete _progress.data();
}

void QtPrompter::showMessage(const QString& text, MessageKind kind, const QString& title)
{
    const QMessageBox::Icon icon = kind == MessageKind::Error     ? QMessageBox::Critical
                                   : kind == MessageKind::Warning ? QMessageBox::Warning
                                                                  : QMessageBox::NoIcon;
    QMessageBox box(icon, titleOr(title), text, QMessageBox::Ok, parentWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

PromptAnswer QtPrompter::askYesNo(const QString& text, const QString& title)
{
    return ask(text, title, false);
}

PromptAnswer QtPrompter::askYesNoCancel(const QString& text, const QString& title)
{
    return ask(text, title, true);
}

PromptAnswer QtPrompter::askYesNoWarning(const QString& text, const QString& title)
{
    return ask(text, title, false, QMessageBox::Warning);
}

PromptAnswer QtPrompter::askYesNoWithIcon(const QString& text, QuestionIcon icon, const QString& title)
{
    const QMessageBox::Icon boxIcon = icon == QuestionIcon::Information ? QMessageBox::Information
                                      : icon == QuestionIcon::Warning   ? QMessageBox::Warning
                                      : icon == QuestionIcon::None      ? QMessageBox::NoIcon
                                                                        : QMessageBox::Question;
    return ask(text, title, false, boxIcon);
}

PromptAnswer QtPrompter::askYesNoCancelWithIcon(const QString& text, QuestionIcon icon, const QString& title)
{
    const QMessageBox::Icon boxIcon = icon == QuestionIcon::Information ? QMessageBox::Information
                                      : icon == QuestionIcon::Warning   ? QMessageBox::Warning
                                      : icon == QuestionIcon::None      ? QMessageBox::NoIcon
                                                                        : QMessageBox::Question;
    return ask(text, title, true, boxIcon);
}

std::optional<QString> QtPrompter::askText(const QString& title, const QString& label, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parentWindow(), titleOr(title), label, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtPrompter::openFile(const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(parentWindow(), titleOr(caption), folder, toQtFilter(filter));
}

QStringList QtPrompter::openFiles(const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parentWindow(), titleOr(caption), folder, toQtFilter(filter));
}

QString QtPrompter::saveFile(const QString& caption, const QString& suggestedPath, const QString& filter)
{
    return QFileDialog::getSaveFileName(parentWindow(), titleOr(caption), suggestedPath, toQtFilter(filter));
}

QString QtPrompter::chooseFolder(const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parentWindow(), titleOr(caption), folder);
}

void QtPrompter::debugOutput(const QString& text)
{
    qDebug().noquote() << text;
}

void QtPrompter::progressStart(const QString& title, const QString& text)
{
    delete _progress.data();
    _progress = new QProgressDialog(text, QStringLiteral("Cancel"), 0, 1000, parentWindow());
    _progress->setWindowTitle(titleOr(title));
    _progress->setWindowModality(Qt::WindowModal);
    _progress->setAutoClose(false);
    _progress->setAutoReset(false);
    _progress->setMinimumDuration(500);
    _progress->setValue(0);
}

bool QtPrompter::progressUpdate(qint64 done, qint64 total)
{
    if (!_progress)
        return true;
    const int value = total > 0 ? static_cast<int>(std::clamp<qint64>(done * 1000 / total, 0, 1000)) : 0;
    if (value != _progress->value())
        _progress->setValue(value);
    QCoreApplication::processEvents();
    return !_progress || !_progress->wasCanceled();
}

void QtPrompter::progressEnd()
{
    delete _progress.data();
}

#include "app/QtPrompterFallback.h"

#include <QApplication>
#include <QDebug>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
QWidget* owner()
{
    return QApplication::activeWindow();
}
} // namespace

void QtPrompterFallback::showMessage(const QString& text, MessageKind kind)
{
    const QString title = QApplication::applicationDisplayName();
    switch (kind) {
    case MessageKind::Warning:
        QMessageBox::warning(owner(), title, text);
        break;
    case MessageKind::Error:
        QMessageBox::critical(owner(), title, text);
        break;
    default:
        QMessageBox::information(owner(), title, text);
    }
}

PromptAnswer QtPrompterFallback::askYesNo(const QString& text, const QString& title)
{
    return QMessageBox::question(owner(), title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
               ? PromptAnswer::Yes
               : PromptAnswer::No;
}

PromptAnswer QtPrompterFallback::askYesNoCancel(const QString& text, const QString& title)
{
    switch (QMessageBox::question(owner(), title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    default:
        return PromptAnswer::Cancel;
    }
}

std::optional<QString> QtPrompterFallback::askText(const QString& title, const QString& label, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(owner(), title, label, QLineEdit::Normal, initial, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

QString QtPrompterFallback::openFile(const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(owner(), caption, folder, filter);
}

QStringList QtPrompterFallback::openFiles(const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileNames(owner(), caption, folder, filter);
}

QString QtPrompterFallback::saveFile(const QString& caption, const QString& suggestedPath, const QString& filter)
{
    return QFileDialog::getSaveFileName(owner(), caption, suggestedPath, filter);
}

QString QtPrompterFallback::chooseFolder(const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(owner(), caption, folder);
}

void QtPrompterFallback::debugOutput(const QString& text)
{
    qDebug().noquote() << text;
}

// The prompter of the running program: Qt message boxes, input and file dialogs.
#pragma once

#include "common/UserPrompter.h"

#include <QPointer>

class QFont;

class QProgressDialog;
class QWidget;

// Boxes carry the application title "Brontavane KX Toolbox" unless the caller gives a title, and
// are modal to the active window. File filters may be in Qt's form ("XML files (*.xml);;All (*)")
// or in the "description|*.a;*.b|..." form.
class QtPrompter : public UserPrompter {
public:
    static const QString& applicationTitle();
    // "desc|*.a;*.b|desc2|*.c" -> "desc (*.a *.b);;desc2 (*.c)"; a filter without "|" is returned as is.
    static QString toQtFilter(const QString& filter);
    // The least width of a small dialog whose title the window manager shows whole, with the
    // program's name behind it and the title bar's buttons ("Rename — Brontavane KX Toolbox").
    static int widthForTitle(const QString& title, const QFont& font);
    // The text as a box shows it: texts written for another platform end their lines with LF CR
    // or CR LF, and each such pair (and a CR alone) is one line break on screen.
    static QString shownText(const QString& text);

    QtPrompter() = default;
    ~QtPrompter() override;

    void showMessage(const QString& text, MessageKind kind = MessageKind::Information, const QString& title = {}) override;
    PromptAnswer askYesNo(const QString& text, const QString& title = {}) override;
    PromptAnswer askYesNoCancel(const QString& text, const QString& title = {}) override;
    PromptAnswer askYesNoWarning(const QString& text, const QString& title = {}) override;
    PromptAnswer askYesNoCancelWithIcon(const QString& text, QuestionIcon icon, const QString& title) override;
    PromptAnswer askYesNoWithIcon(const QString& text, QuestionIcon icon, const QString& title = {}) override;
    std::optional<QString> askText(const QString& title, const QString& label, const QString& initial = {}) override;
    std::optional<QString> askPassword(const QString& title, const QString& label) override;
    QString openFile(const QString& caption, const QString& folder, const QString& filter) override;
    QStringList openFiles(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& suggestedPath, const QString& filter) override;
    QString saveFileWithSuffix(const QString& caption, const QString& suggestedPath, const QString& filter,
                               const QString& defaultSuffix) override;
    QString chooseFolder(const QString& caption, const QString& folder) override;
    void debugOutput(const QString& text) override;
    void progressStart(const QString& title, const QString& text) override;
    bool progressUpdate(qint64 done, qint64 total) override;
    void progressEnd() override;

private:
    // One line of input; echoMode is a QLineEdit::EchoMode.
    std::optional<QString> askLine(const QString& title, const QString& label, const QString& initial, int echoMode);

    QPointer<QProgressDialog> _progress;
};

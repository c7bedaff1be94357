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
    // The font the window manager draws window titles in, as far as the program can know it: the
    // platform's title-bar font where it gives one, else the application font made bold and a
    // little larger (title bars draw bold, often larger than the text inside the window).
    static QFont titleFont();
    // The least width of a window whose title the window manager shows whole, with the program's
    // name behind it ("Rename — Brontavane KX Toolbox"), measured in the title font, and room for
    // the title bar's buttons on both sides (title bars often centre their title).
    static int widthForTitle(const QString& title);
    // The same; the window's own font plays no part in its title bar. For callers that pass it.
    static int widthForTitle(const QString& title, const QFont& windowFont);
    // The width a window opens at: at least `least`, wide enough for its whole title, and never
    // wider than its screen offers beside the window's frame. The user may make it narrower.
    static int openingWidthForTitle(const QWidget& window, int least);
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

// The seam for every message box, question, text input and file dialog the program shows.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

enum class PromptAnswer { Yes, No, Cancel };

enum class MessageKind { Information, Warning, Error };

// The icon a Yes/No question shows: the question mark by default; some questions are asked as a
// note (Information) or plainly (None).
enum class QuestionIcon { Question, Information, Warning, None };

class UserPrompter {
public:
    virtual ~UserPrompter() = default;

    // A plain modal box with an OK button; an empty title gives the program's title.
    virtual void showMessage(const QString& text, MessageKind kind = MessageKind::Information,
                             const QString& title = {}) = 0;
    virtual PromptAnswer askYesNo(const QString& text, const QString& title = {}) = 0;
    virtual PromptAnswer askYesNoCancel(const QString& text, const QString& title = {}) = 0;
    // A Yes/No question that warns of what the answer Yes does (the warning icon). Prompters that
    // show no icons ask it as a plain question.
    virtual PromptAnswer askYesNoWarning(const QString& text, const QString& title = {});
    // A Yes/No question with the given icon. Prompters that show no icons ask it as askYesNo (or
    // askYesNoWarning for the warning icon).
    virtual PromptAnswer askYesNoWithIcon(const QString& text, QuestionIcon icon, const QString& title = {});
    // A Yes/No/Cancel question with the given icon. Prompters that show no icons ask it as askYesNoCancel.
    virtual PromptAnswer askYesNoCancelWithIcon(const QString& text, QuestionIcon icon, const QString& title = {});
    // Text input; nullopt when the user cancels.
    virtual std::optional<QString> askText(const QString& title, const QString& label,
                                           const QString& initial = {}) = 0;
    // Masked input for a secret: what is typed is never shown, and prompters that record texts
    // never record the answer. nullopt when the user cancels; prompters that cannot mask the
    // input answer nullopt.
    virtual std::optional<QString> askPassword(const QString& title, const QString& label);
    // File dialogs return an empty text / list when the user cancels.
    virtual QString openFile(const QString& caption, const QString& folder, const QString& filter) = 0;
    virtual QStringList openFiles(const QString& caption, const QString& folder, const QString& filter) = 0;
    virtual QString saveFile(const QString& caption, const QString& suggestedPath, const QString& filter) = 0;
    // A save dialog that knows the extension it adds to a name without one, so that it asks about
    // replacing the file that will really be written. The default is saveFile.
    virtual QString saveFileWithSuffix(const QString& caption, const QString& suggestedPath, const QString& filter,
                                       const QString& defaultSuffix);
    virtual QString chooseFolder(const QString& caption, const QString& folder) = 0;
    // The debugger output of the original platform: a line for developers, never shown to the user.
    virtual void debugOutput(const QString& text) = 0;

    // Progress of a long file operation (a box with a bar and a Cancel button). progressStart opens
    // it, progressUpdate moves it and answers false once the user has cancelled, progressEnd closes
    // it. The defaults show nothing and never cancel.
    virtual void progressStart(const QString& title, const QString& text);
    virtual bool progressUpdate(qint64 done, qint64 total);
    virtual void progressEnd();
};

// The process-wide prompter. Until one is installed a headless prompter is used that answers
// "No"/"Cancel" to every question and writes messages to the debug output.
UserPrompter& prompter();
// Installs a prompter (not owned); nullptr restores the headless one.
void setPrompter(UserPrompter* p);

// Where a save dialog opens for `suggestedPath`: as it is when it is absolute; a name alone, or
// nothing, in the user's documents folder (the home folder when there is none).
QString saveDialogStart(const QString& suggestedPath);
// The path of a file to write, from the save dialog (opened at saveDialogStart): a name without an
// extension gets `defaultSuffix`, and when that final file exists (which the dialog may not have
// asked about) the user is asked before it is replaced. Empty when the user cancels or does not
// want it replaced.
QString askSaveFilePath(const QString& caption, const QString& suggestedPath, const QString& filter,
                        const QString& defaultSuffix);

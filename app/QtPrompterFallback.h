// Message boxes and file dialogs of the program, used until the shared Qt prompter is wired in.
#pragma once

#include "core/UserPrompter.h"

class QtPrompterFallback final : public UserPrompter {
public:
    void showMessage(const QString& text, MessageKind kind) override;
    PromptAnswer askYesNo(const QString& text, const QString& title) override;
    PromptAnswer askYesNoCancel(const QString& text, const QString& title) override;
    std::optional<QString> askText(const QString& title, const QString& label, const QString& initial) override;
    QString openFile(const QString& caption, const QString& folder, const QString& filter) override;
    QStringList openFiles(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& suggestedPath, const QString& filter) override;
    QString chooseFolder(const QString& caption, const QString& folder) override;
    void debugOutput(const QString& text) override;
};

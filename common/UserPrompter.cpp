#include "common/UserPrompter.h"

#include <QDebug>

PromptAnswer UserPrompter::askYesNoWarning(const QString& text, const QString& title)
{
    return askYesNo(text, title);
}

PromptAnswer UserPrompter::askYesNoWithIcon(const QString& text, QuestionIcon icon, const QString& title)
{
    return icon == QuestionIcon::Warning ? askYesNoWarning(text, title) : askYesNo(text, title);
}

PromptAnswer UserPrompter::askYesNoCancelWithIcon(const QString& text, QuestionIcon, const QString& title)
{
    return askYesNoCancel(text, title);
}

void UserPrompter::progressStart(const QString&, const QString&) {}

bool UserPrompter::progressUpdate(qint64, qint64)
{
    return true;
}

void UserPrompter::progressEnd() {}

namespace {

class HeadlessPrompter final : public UserPrompter {
public:
    void showMessage(const QString& text, MessageKind, const QString&) override { qDebug().noquote() << text; }
    PromptAnswer askYesNo(const QString& text, const QString&) override
    {
        qDebug().noquote() << text;
        return PromptAnswer::No;
    }
    PromptAnswer askYesNoCancel(const QString& text, const QString&) override
    {
        qDebug().noquote() << text;
        return PromptAnswer::Cancel;
    }
    std::optional<QString> askText(const QString&, const QString&, const QString&) override { return std::nullopt; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    void debugOutput(const QString& text) override { qDebug().noquote() << text; }
};

HeadlessPrompter headless;
UserPrompter* current = nullptr;

} // namespace

UserPrompter& prompter()
{
    return current ? *current : headless;
}

void setPrompter(UserPrompter* p)
{
    current = p;
}

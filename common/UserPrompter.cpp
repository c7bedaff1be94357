#include "common/UserPrompter.h"

#include "common/AppPaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

PromptAnswer UserPrompter::askYesNoWarning(const QString& text, const QString& title)
{
    return askYesNo(text, title);
}

QString UserPrompter::saveFileWithSuffix(const QString& caption, const QString& suggestedPath, const QString& filter,
                                        const QString&)
{
    return saveFile(caption, suggestedPath, filter);
}

PromptAnswer UserPrompter::askYesNoWithIcon(const QString& text, QuestionIcon icon, const QString& title)
{
    return icon == QuestionIcon::Warning ? askYesNoWarning(text, title) : askYesNo(text, title);
}

PromptAnswer UserPrompter::askYesNoCancelWithIcon(const QString& text, QuestionIcon, const QString& title)
{
    return askYesNoCancel(text, title);
}

std::optional<QString> UserPrompter::askPassword(const QString&, const QString&)
{
    return std::nullopt;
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

QString saveDialogStart(const QString& suggestedPath)
{
    if (!QFileInfo(suggestedPath).isRelative())
        return suggestedPath;
    // A dialog given a name alone, or nothing, opens in the program's working folder: for a
    // program started from its source folder with sudo, that folder.
    const QString documents = AppPaths::documentsFolder();
    const QString folder = QFileInfo(documents).isDir() ? documents : AppPaths::homeFolder();
    return suggestedPath.isEmpty() ? folder : QDir(folder).filePath(suggestedPath);
}

QString askSaveFilePath(const QString& caption, const QString& suggestedPath, const QString& filter,
                        const QString& defaultSuffix)
{
    QString path = prompter().saveFileWithSuffix(caption, saveDialogStart(suggestedPath), filter, defaultSuffix);
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty() || defaultSuffix.isEmpty())
        return path;
    path += QLatin1Char('.') + defaultSuffix;
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        const PromptAnswer answer = prompter().askYesNoWarning(
            info.fileName() + QStringLiteral(" already exists.\nDo you want to replace it?"), caption);
        if (answer != PromptAnswer::Yes)
            return {};
    }
    return path;
}

/*
 * Stands in for the program's prompter during a test. It registers itself via setPrompter on
 * construction and passes nullptr on destruction, so it should live for the whole test. Each
 * message, question, dialog and progress call is recorded in its own list and also, with a kind
 * prefix, in the combined log. Answers are taken from the front of scripted queues, with a default
 * when a queue is empty. The open, save and folder dialogs all draw from the one fileAnswers
 * queue, so answers must be queued in the order the window asks.
 */
#include "tests/support/FakePrompter.h"

#include <QRegularExpression>

FakePrompter::FakePrompter()
{
    setPrompter(this);
}

FakePrompter::~FakePrompter()
{
    setPrompter(nullptr);
}

void FakePrompter::showMessage(const QString& text, MessageKind, const QString& title)
{
    messages << text;
    messageTitles << title;
    log << QStringLiteral("message: ") + text;
}

PromptAnswer FakePrompter::ask(const QString& text, const QString& title, QuestionIcon icon, bool withCancel)
{
    questions << text;
    questionTitles << title;
    questionIcons.push_back(icon);
    log << QStringLiteral("question: ") + text;
    // With no scripted answer, a question declines: Cancel where Cancel is offered, otherwise No.
    if (answers.empty())
        return withCancel ? PromptAnswer::Cancel : PromptAnswer::No;
    const PromptAnswer a = answers.front();
    answers.pop_front();
    // A queued Cancel given to a yes/no question turns into No unless cancelReachesYesNo is set;
    // for example, answers {Cancel} with askYesNo returns No.
    return !withCancel && !cancelReachesYesNo && a == PromptAnswer::Cancel ? PromptAnswer::No : a;
}

PromptAnswer FakePrompter::askYesNo(const QString& text, const QString& title)
{
    return ask(text, title, QuestionIcon::Question, false);
}

PromptAnswer FakePrompter::askYesNoCancel(const QString& text, const QString& title)
{
    return ask(text, title, QuestionIcon::Question, true);
}

PromptAnswer FakePrompter::askYesNoWarning(const QString& text, const QString& title)
{
    return ask(text, title, QuestionIcon::Warning, false);
}

PromptAnswer FakePrompter::askYesNoWithIcon(const QString& text, QuestionIcon icon, const QString& title)
{
    return ask(text, title, icon, false);
}

PromptAnswer FakePrompter::askYesNoCancelWithIcon(const QString& text, QuestionIcon icon, const QString& title)
{
    return ask(text, title, icon, true);
}

std::optional<QString> FakePrompter::askText(const QString& title, const QString& label, const QString&)
{
    log << QStringLiteral("input: ") + title + QStringLiteral(" / ") + label;
    if (textAnswers.empty())
        return std::nullopt;
    auto a = textAnswers.front();
    textAnswers.pop_front();
    return a;
}

std::optional<QString> FakePrompter::askPassword(const QString& title, const QString& label)
{
    log << QStringLiteral("password: ") + title + QStringLiteral(" / ") + label;
    if (passwordAnswers.empty())
        return std::nullopt;
    auto a = passwordAnswers.front();
    passwordAnswers.pop_front();
    return a;
}

static QString takeFile(std::deque<QString>& q)
{
    // An empty queue yields an empty path, which the windows treat as a cancelled dialog.
    if (q.empty())
        return {};
    QString a = q.front();
    q.pop_front();
    return a;
}

QString FakePrompter::openFile(const QString& caption, const QString& folder, const QString&)
{
    log << QStringLiteral("open: ") + caption;
    // The open dialog's folder and the save dialog's suggested path go into dialogPaths in call
    // order, so after one open and one save, index 1 is the save path.
    dialogPaths << folder;
    return takeFile(fileAnswers);
}

QStringList FakePrompter::openFiles(const QString& caption, const QString&, const QString&)
{
    log << QStringLiteral("open: ") + caption;
    if (filesAnswers.empty())
        return {};
    QStringList a = filesAnswers.front();
    filesAnswers.pop_front();
    return a;
}

QString FakePrompter::saveFile(const QString& caption, const QString& suggestedPath, const QString&)
{
    log << QStringLiteral("save: ") + caption;
    dialogPaths << suggestedPath;
    return takeFile(fileAnswers);
}

// Takes from the same fileAnswers queue as the open and save dialogs, but records no path in
// dialogPaths.
QString FakePrompter::chooseFolder(const QString& caption, const QString&)
{
    log << QStringLiteral("folder: ") + caption;
    return takeFile(fileAnswers);
}

void FakePrompter::debugOutput(const QString& text)
{
    debugLines << text;
    log << QStringLiteral("debug: ") + text;
}

void FakePrompter::progressStart(const QString&, const QString& text)
{
    progressTexts << text;
    log << QStringLiteral("progress: ") + text;
}

bool FakePrompter::progressUpdate(qint64, qint64)
{
    ++progressUpdates;
    // A value of zero or less never cancels; with a value of 3, updates 1 and 2 return true and
    // update 3 returns false, which cancels.
    return cancelProgressAtUpdate <= 0 || progressUpdates < cancelProgressAtUpdate;
}

void FakePrompter::progressEnd()
{
    ++progressEnds;
}

QStringList FakePrompter::messagesWithoutTime() const
{
    // Strips a leading "hh:mm:ss: " stamp so tests can compare message text.
    static const QRegularExpression timePrefix(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: "));
    QStringList out;
    for (QString m : messages)
        out << m.remove(timePrefix);
    return out;
}

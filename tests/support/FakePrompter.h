// A scripted prompter for tests: records every text it is shown and answers from a queue.
#pragma once

#include "common/UserPrompter.h"

#include <QStringList>
#include <deque>
#include <vector>
#include <optional>

class FakePrompter : public UserPrompter {
public:
    // Installs itself as the process prompter; the destructor restores the previous headless one.
    FakePrompter();
    ~FakePrompter() override;

    // Everything shown, in order: messages, questions, text prompts and debug lines, each prefixed
    // by its kind ("message: ", "question: ", "input: ", "password: ", "debug: ", "open: ", "save: ",
    // "folder: ").
    QStringList log;
    QStringList messages;   // texts of showMessage
    QStringList questions;  // texts of askYesNo / askYesNoCancel
    QStringList debugLines; // texts of debugOutput
    QStringList messageTitles;  // titles of showMessage, in step with messages ("" = the program's)
    QStringList questionTitles; // titles of askYesNo / askYesNoCancel, in step with questions
    std::vector<QuestionIcon> questionIcons; // icons of the questions, in step with questions

    // Scripted answers, taken front first. An empty queue answers No / Cancel / nothing.
    std::deque<PromptAnswer> answers;
    // A queued Cancel reaches a Yes/No question as it is instead of as No: callers must take any
    // answer but Yes as "no", whatever a prompter makes of a box closed without an answer.
    bool cancelReachesYesNo = false;
    std::deque<std::optional<QString>> textAnswers;
    // askPassword: the answers, front first (empty: cancelled); the prompt is logged as
    // "password: title / label", the answer never.
    std::deque<std::optional<QString>> passwordAnswers;
    std::deque<QString> fileAnswers;   // openFile, saveFile and chooseFolder
    std::deque<QStringList> filesAnswers; // openFiles
    // The folder or suggested path each file or folder dialog was opened with, in order.
    QStringList dialogPaths;

    void showMessage(const QString& text, MessageKind kind, const QString& title) override;
    PromptAnswer askYesNo(const QString& text, const QString& title) override;
    PromptAnswer askYesNoCancel(const QString& text, const QString& title) override;
    PromptAnswer askYesNoWarning(const QString& text, const QString& title) override;
    PromptAnswer askYesNoCancelWithIcon(const QString& text, QuestionIcon icon, const QString& title) override;
    PromptAnswer askYesNoWithIcon(const QString& text, QuestionIcon icon, const QString& title) override;
    std::optional<QString> askText(const QString& title, const QString& label, const QString& initial) override;
    std::optional<QString> askPassword(const QString& title, const QString& label) override;
    QString openFile(const QString& caption, const QString& folder, const QString& filter) override;
    QStringList openFiles(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& suggestedPath, const QString& filter) override;
    QString chooseFolder(const QString& caption, const QString& folder) override;
    void debugOutput(const QString& text) override;
    void progressStart(const QString& title, const QString& text) override;
    bool progressUpdate(qint64 done, qint64 total) override;
    void progressEnd() override;

    // Progress boxes: the text of every progressStart (also logged as "progress: "), the number of
    // updates and of closes, and the update (counted from 1) from which the user cancels (0: never).
    QStringList progressTexts;
    int progressUpdates = 0;
    int progressEnds = 0;
    int cancelProgressAtUpdate = 0;

    // Message texts with the leading "hh:mm:ss: " of timed messages removed.
    QStringList messagesWithoutTime() const;

private:
    PromptAnswer ask(const QString& text, const QString& title, QuestionIcon icon, bool withCancel);
};

/*
 * Makes the converters' read-only, unwrapped log memo and appends text to it in blocks. It also
 * runs window commands, turning a thrown KXException or other std::exception into an error
 * message.
 */
#include "protocols/ui/ConverterLogView.h"

#include "common/KXException.h"
#include "common/UserPrompter.h"

#include <QPlainTextEdit>

QPlainTextEdit* makeConverterLogView(QWidget* parent)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    return memo;
}

void appendConverterLog(QPlainTextEdit* memo, const QStringList& lines)
{
    // An empty list returns before touching the memo.
    if (lines.isEmpty())
        return;
    appendConverterLog(memo, lines.join(QLatin1Char('\n')));
}

void appendConverterLog(QPlainTextEdit* memo, const QString& text)
{
    memo->setUpdatesEnabled(false);
    memo->appendPlainText(text);
    memo->setUpdatesEnabled(true);
}

void runConverterCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const KXException& e) {
        prompter().showMessage(e.message(), MessageKind::Error);
    } catch (const std::exception& e) {
        // what() is decoded as local 8-bit text.
        prompter().showMessage(QString::fromLocal8Bit(e.what()), MessageKind::Error);
    }
}

/*
 * Wraps one remote command in a full SSH session. cmd checks its inputs, connects, logs in with
 * the stored user and password, runs the line on a session channel and waits for the channel to
 * close. It then reads the output and exit status and disconnects. Every failed step goes through
 * failed(), which shows the component's error unless the user was told already or stopped the
 * command, and yields "". commandLine and quoteArgument build lines for cmd.
 */
#include "instrument/KXRemoteSH.h"

#include "common/UserPrompter.h"

#include <QRegularExpression>

KXRemoteSHClass::KXRemoteSHClass(SshComponent* sshinstance, const QString& hostname, const QString& UID,
                                 const QString& PW)
    : ssh(sshinstance), prHostname(hostname), prUID(UID), prPW(PW)
{
}

int KXRemoteSHClass::setTimeout(int timeout)
{
    const int old = prTimeout;
    prTimeout = timeout;
    return old;
}

QString KXRemoteSHClass::convertLineEnds(const QString& text)
{
    QString result = text;
    return result.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

QString KXRemoteSHClass::failed()
{
    // A refused host key has been explained in its own message already; a command the user
    // stopped needs no box.
    if (ssh->LastRefusal() != LinkRefusal::HostKey && !ssh->LastCallStopped())
        prompter().showMessage(ssh->LastErrorText(), MessageKind::Error);
    return {};
}

QString KXRemoteSHClass::cmd(const QString& cline)
{
    // Reset first, so a command that fails at any step reports -1 rather than an earlier command's
    // status.
    _lastExitStatus = -1;
    if (prHostname.isEmpty()) {
        prompter().showMessage(QStringLiteral("No hostname supplied"), MessageKind::Error);
        return {};
    }
    if (cline.isEmpty()) {
        prompter().showMessage(QStringLiteral("No command supplied"), MessageKind::Error);
        return {};
    }
    if (ssh == nullptr) {
        prompter().showMessage(QStringLiteral("No SSH component"), MessageKind::Error);
        return {};
    }
    // A window that keeps answering more often (and takes "Stop") keeps its shorter heartbeat.
    if (ssh->HeartbeatMs <= 0 || ssh->HeartbeatMs > 500)
        ssh->HeartbeatMs = 500;
    // Connect frees whatever an earlier, failed command left.
    if (ssh->Connect(prHostname, 22) != 1)
        return failed();
    ssh->IdleTimeoutMs = prTimeout;
    if (ssh->AuthenticatePw(prUID, prPW) != 1)
        return failed();
    const int channel = ssh->OpenSessionChannel();
    if (channel < 0)
        return failed();
    if (ssh->SendReqExec(channel, cline) != 1)
        return failed();
    if (ssh->ChannelReadAndPoll(channel, prTimeout) == -1)
        return failed();
    if (ssh->ChannelSendClose(channel) != 1)
        return failed();
    if (ssh->ChannelReceiveToClose(channel) != 1)
        return failed();
    const QString result = convertLineEnds(ssh->GetReceivedText(channel, QStringLiteral("ansi")));
    _lastExitStatus = ssh->GetChannelExitStatus(channel);
    ssh->Disconnect();
    return result;
}

QString KXRemoteSHClass::quoteArgument(const QString& argument)
{
    QString quoted = argument;
    // Example: it's becomes 'it'\''s'. The first quote closes, an escaped quote follows, and
    // quoting reopens.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString KXRemoteSHClass::commandLine(const QString& program, const QStringList& arguments)
{
    // A program name made only of letters, digits and _./+- goes out bare, so ls stays ls while
    // "my prog" becomes 'my prog'. Arguments are always quoted.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    QString line = plain.match(program).hasMatch() ? program : quoteArgument(program);
    for (const QString& argument : arguments)
        line += QLatin1Char(' ') + quoteArgument(argument);
    return line;
}

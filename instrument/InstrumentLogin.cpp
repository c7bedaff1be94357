#include "instrument/InstrumentLogin.h"

#include "common/KXException.h"
#include "common/UserPrompter.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/SshComponents.h"

#include <functional>

namespace {

constexpr int MaxTypedPasswords = 3;
const QString Login = QStringLiteral("root");

// One of the instrument's root passwords as the user is asked for it and as it is kept.
struct PasswordKind {
    QString title;  // of the prompts
    QString stored; // "The instrument at %1 refused the stored ..."
    QString enter;  // "Enter the ... of the instrument:"
    std::function<void(const QString&)> useForRun;
    std::function<void(const QString&)> store;
};

const PasswordKind& rootKind()
{
    static const PasswordKind kind{QStringLiteral("Instrument password"),
                                   QStringLiteral("The instrument at %1 refused the stored password."),
                                   QStringLiteral("Enter the root password of the instrument:"),
                                   InstrumentLinkSettings::setRootPassword, InstrumentLinkSettings::storeRootPassword};
    return kind;
}

const PasswordKind& updateKind()
{
    static const PasswordKind kind{QStringLiteral("Update password"),
                                   QStringLiteral("The instrument at %1 refused the stored update password."),
                                   QStringLiteral("Enter the update password of the instrument:"),
                                   InstrumentLinkSettings::setUpdatePassword,
                                   InstrumentLinkSettings::storeUpdatePassword};
    return kind;
}

std::optional<QString> askPassword(const PasswordKind& kind, const QString& host, int attempt)
{
    const QString refused = attempt == 0 ? kind.stored : QStringLiteral("The instrument at %1 refused that password.");
    return prompter().askPassword(kind.title, refused.arg(host) + QLatin1Char('\n') + kind.enter);
}

void keepTypedPassword(const PasswordKind& kind, const QString& password)
{
    kind.useForRun(password);
    const QString file = InstrumentLinkSettings::userSettingsFile();
    if (prompter().askYesNo(QStringLiteral("Remember this password when the program starts again?\n"
                                           "It is kept in %1, which only you can read.")
                                .arg(file),
                            kind.title)
        != PromptAnswer::Yes)
        return;
    try {
        kind.store(password);
    } catch (const KXException& e) {
        prompter().showMessage(e.message() + QStringLiteral("\nThe password is used until the program closes."),
                               MessageKind::Warning);
    }
}

// `attempt` logs in with a password and gives the status; `refusal` says why the last one failed.
int loginAsking(const PasswordKind& kind, const QString& host, const QString& stored,
                const std::function<int(const QString&)>& attempt, const std::function<LinkRefusal()>& refusal)
{
    int status = attempt(stored);
    for (int typedCount = 0; status != 1 && refusal() == LinkRefusal::Password && typedCount < MaxTypedPasswords;
         ++typedCount) {
        const std::optional<QString> typed = askPassword(kind, host, typedCount);
        if (!typed)
            break;
        status = attempt(*typed);
        if (status == 1)
            keepTypedPassword(kind, *typed);
    }
    return status;
}

} // namespace

int authenticateRoot(SftpComponent& sftp, const QString& host)
{
    return loginAsking(
        rootKind(), host, InstrumentLinkSettings::rootPassword(),
        [&](const QString& password) { return sftp.AuthenticatePw(Login, password); },
        [&] { return sftp.LastRefusal(); });
}

int authenticateUpdate(SshComponent& ssh, const QString& host)
{
    if (ssh.Connect(host, 22) != 1)
        return 0;
    return loginAsking(
        updateKind(), host, InstrumentLinkSettings::updatePassword(),
        [&](const QString& password) { return ssh.AuthenticatePw(Login, password); },
        [&] { return ssh.LastRefusal(); });
}

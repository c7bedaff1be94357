#include "instrument/InstrumentLogin.h"

#include "common/KXException.h"
#include "common/UserPrompter.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/link/SshComponents.h"

#include <functional>

namespace {

constexpr int MaxTypedPasswords = 3;
const QString Login = QStringLiteral("root");

// One of the instrument's root passwords as the user is asked for it and as it is kept.
struct PasswordKind {
    QString title; // of the prompts
    QString name;  // "root password", "update password"
    std::function<InstrumentLinkSettings::PasswordOrigin()> origin;
    std::function<void(const QString&)> useForRun;
    std::function<void(const QString&)> store;
};

const PasswordKind& rootKind()
{
    static const PasswordKind kind{QStringLiteral("Instrument password"), QStringLiteral("root password"),
                                   InstrumentLinkSettings::rootPasswordOrigin, InstrumentLinkSettings::setRootPassword,
                                   InstrumentLinkSettings::storeRootPassword};
    return kind;
}

const PasswordKind& updateKind()
{
    static const PasswordKind kind{QStringLiteral("Update password"), QStringLiteral("update password"),
                                   InstrumentLinkSettings::updatePasswordOrigin,
                                   InstrumentLinkSettings::setUpdatePassword,
                                   InstrumentLinkSettings::storeUpdatePassword};
    return kind;
}

// The first refusal names the password that was tried: a user who never stored one must not be
// told that a stored one was refused.
QString firstRefusal(const PasswordKind& kind, const QString& host)
{
    using InstrumentLinkSettings::PasswordOrigin;
    switch (kind.origin()) {
    case PasswordOrigin::ThisRun:
        return QStringLiteral("The instrument at %1 refused the %2 typed earlier in this run.").arg(host, kind.name);
    case PasswordOrigin::SettingsFile:
        return QStringLiteral("The instrument at %1 refused the %2 stored in %3.")
            .arg(host, kind.name, InstrumentLinkSettings::userSettingsFile());
    case PasswordOrigin::Factory:
        break;
    }
    return QStringLiteral("The instrument at %1 refused the factory %2.").arg(host, kind.name);
}

std::optional<QString> askPassword(const PasswordKind& kind, const QString& host, int attempt)
{
    const QString refused = attempt == 0 ? firstRefusal(kind, host)
                                         : QStringLiteral("The instrument at %1 refused that password.").arg(host);
    return prompter().askPassword(kind.title,
                                  refused + QStringLiteral("\nEnter the %1 of the instrument:").arg(kind.name));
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

// `attempt` logs in with a password and gives the status; `refusal` says why the last one failed;
// `reconnect` makes the connection again and gives its status.
int loginAsking(const PasswordKind& kind, const QString& host, const QString& stored,
                const std::function<int(const QString&)>& attempt, const std::function<LinkRefusal()>& refusal,
                const std::function<int()>& reconnect)
{
    // The instrument keeps a login open only so long: while the user answered a question or typed
    // a password, it may have closed the connection. The same password then goes over a new one,
    // never another password in its place.
    const auto login = [&](const QString& password) {
        int status = attempt(password);
        if (status != 1 && refusal() == LinkRefusal::Dropped && reconnect() == 1)
            status = attempt(password);
        return status;
    };
    int status = login(stored);
    for (int typedCount = 0; status != 1 && refusal() == LinkRefusal::Password && typedCount < MaxTypedPasswords;
         ++typedCount) {
        const std::optional<QString> typed = askPassword(kind, host, typedCount);
        if (!typed)
            break;
        status = login(*typed);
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
        [&] { return sftp.LastRefusal(); }, [&] { return sftp.Connect(host, 22); });
}

int authenticateUpdate(SshComponent& ssh, const QString& host)
{
    if (ssh.Connect(host, 22) != 1)
        return 0;
    return loginAsking(
        updateKind(), host, InstrumentLinkSettings::updatePassword(),
        [&](const QString& password) { return ssh.AuthenticatePw(Login, password); },
        [&] { return ssh.LastRefusal(); }, [&] { return ssh.Connect(host, 22); });
}

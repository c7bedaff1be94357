#include "instrument/InstrumentLogin.h"

#include "common/KXException.h"
#include "common/UserPrompter.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/SshComponents.h"

namespace {

constexpr int MaxTypedPasswords = 3;
const QString Login = QStringLiteral("root");

std::optional<QString> askPassword(const QString& host, int attempt)
{
    const QString refused = attempt == 0 ? QStringLiteral("The instrument at %1 refused the stored password.")
                                         : QStringLiteral("The instrument at %1 refused that password.");
    return prompter().askPassword(QStringLiteral("Instrument password"),
                                  refused.arg(host) + QStringLiteral("\nEnter the root password of the instrument:"));
}

void keepTypedPassword(const QString& password)
{
    InstrumentLinkSettings::setRootPassword(password);
    const QString file = InstrumentLinkSettings::userSettingsFile();
    if (prompter().askYesNo(QStringLiteral("Remember this password when the program starts again?\n"
                                           "It is kept in %1, which only you can read.")
                                .arg(file),
                            QStringLiteral("Instrument password"))
        != PromptAnswer::Yes)
        return;
    try {
        InstrumentLinkSettings::storeRootPassword(password);
    } catch (const KXException& e) {
        prompter().showMessage(e.message() + QStringLiteral("\nThe password is used until the program closes."),
                               MessageKind::Warning);
    }
}

} // namespace

int authenticateRoot(SftpComponent& sftp, const QString& host)
{
    int status = sftp.AuthenticatePw(Login, InstrumentLinkSettings::rootPassword());
    for (int attempt = 0; status != 1 && sftp.LastRefusal() == LinkRefusal::Password && attempt < MaxTypedPasswords;
         ++attempt) {
        const std::optional<QString> typed = askPassword(host, attempt);
        if (!typed)
            break;
        status = sftp.AuthenticatePw(Login, *typed);
        if (status == 1)
            keepTypedPassword(*typed);
    }
    return status;
}

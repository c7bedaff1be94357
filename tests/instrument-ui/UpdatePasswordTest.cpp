// The software update against the simulated instrument when the stored update password is wrong:
// the password is asked for (masked, up to three times) as the root password is, kept only when
// the user says so; still refused, nothing is sent and the box and the log file say which
// password the instrument refused.
#include "common/IniFile.h"
#include "common/MM_Common.h"
#include "core/model/GlobalVariables.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InternalInstrument.h"
#include "instrument/ui/KX_UpdateBrontavane.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/KxHomeScope.h"
#include "tests/support/TempFolder.h"
#include "tests/instrument-ui/UpdatePackage.h"
#include "tests/instrument-ui/UpdateWindowOnAnInstrumentThatGoes.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {


// One run of the update in which the stored update password is wrong.
struct UpdatePasswordCase {
    const char* what;
    // Each entry answers one password prompt, in order; std::nullopt cancels that prompt.
    std::vector<std::optional<QString>> typed; // "%P": the instrument's update password
    PromptAnswer remember;                     // the answer to "Remember this password ...?"
    // updated: btnUpdateClick returns true and the package reaches /updates/; stored: the user
    // settings file then holds the instrument's password as "Update password".
    bool updated;
    bool stored;
};

} // namespace

// The root password is right and the stored update password is not, so only the update login is
// refused and leads to the prompts.
TEST(UpdatePassword, ARefusedUpdatePasswordIsAskedForAndNamedWhenStillRefused)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    // Built once before the loop, so the settings are put back after every case; each case sets
    // its own passwords again.
    const UpdateSettingsScope restore;
    const UpdatePasswordCase cases[] = {
        {"cancelled", {std::nullopt}, PromptAnswer::No, false, false},
        {"three wrong ones", {QStringLiteral("not-it"), QStringLiteral("nor-this"), QStringLiteral("nor-that")},
         PromptAnswer::No, false, false},
        {"wrong then right and kept", {QStringLiteral("not-it"), QStringLiteral("%P")}, PromptAnswer::Yes, true, true},
        {"right but not kept", {QStringLiteral("%P")}, PromptAnswer::No, true, false},
    };
    // Gives each case its own package name, pw-1.tar to pw-4.tar, so the /updates/ check cannot
    // see an upload left by an earlier case.
    int n = 0;
    for (const UpdatePasswordCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own folder, home and prompter, so its log file, known_hosts and queued
        // answers do not carry into the next case.
        TempFolder temp;
        KxHomeScope home(temp.path());
        FakePrompter prompter;
        InstrumentLinkSettings::setRootPassword(sim.password());
        InstrumentLinkSettings::setUpdatePassword(QStringLiteral("not-the-update-password"));
        InstrumentLinkSettings::setKnownHostsFile(temp.file(QStringLiteral("known_hosts")));
        // With the host key trusted beforehand, the only refusal the run can meet is a password
        // refusal.
        ASSERT_TRUE(sim.trustHostKey(temp.file(QStringLiteral("known_hosts"))));
        auto instrument = std::make_shared<TInternalInstrument>(sim.serial());
        instrument->setConnectedIP(sim.host());
        const QString name = QStringLiteral("pw-%1.tar").arg(++n);
        const QString package = makeUpdatePackage(temp, name);

        TfrmUpdateBrontavane window;
        window.initData(nullptr, instrument);
        window.show();
        // Yes confirms the update; c.remember answers "Remember this password ...?".
        prompter.answers = {PromptAnswer::Yes, c.remember};
        prompter.fileAnswers.push_back(package);
        // "%P" becomes the simulator's real password here, because that password is known only
        // once the simulator runs.
        for (const auto& t : c.typed)
            prompter.passwordAnswers.push_back(t && *t == QStringLiteral("%P") ? std::optional(sim.password()) : t);

        EXPECT_EQ(window.btnUpdateClick(), c.updated) << window.logLines().join('\n').toStdString();

        // Asked for as the root password is: masked, once per refusal, naming the update password.
        const QStringList prompts = prompter.log.filter(QRegularExpression(QStringLiteral("^password: ")));
        // There is one masked prompt per typed answer: three for "three wrong ones", two for
        // "wrong then right and kept". The ASSERT also guards the prompts[0] access that follows.
        ASSERT_EQ(prompts.size(), qsizetype(c.typed.size())) << prompter.log.join('\n').toStdString();
        EXPECT_TRUE(prompts[0].contains(QStringLiteral("refused the update password typed earlier in this run")))
            << prompts[0].toStdString();
        // The log file is named after the package's base name, so "pw-3.tar" gives "pw-3.log" in
        // the temp folder.
        const QString logFile = temp.file(QFileInfo(name).completeBaseName() + QStringLiteral(".log"));
        const QString log = QString::fromLatin1(readFileBytes(logFile));
        // The real password must not appear in the prompts, in the window's log or in the log
        // file.
        for (const QString& line : prompter.log + window.logLines() + QStringList{log})
            EXPECT_FALSE(line.contains(sim.password())) << line.toStdString();
        // The password is read back from the settings file. Only the case answered Yes with a
        // password that works expects sim.password() there.
        const IniFile ini(InstrumentLinkSettings::userSettingsFile());
        EXPECT_EQ(ini.readString(QStringLiteral("Instrument link"), QStringLiteral("Update password")),
                  c.stored ? sim.password() : QString());
        EXPECT_EQ(sim.exists(QStringLiteral("/updates/") + name), c.updated);
        if (c.updated) {
            // The questions asked are exactly the confirmation and the remember question.
            EXPECT_EQ(prompter.questions.size(), 2); // the confirmation, "Remember this password ...?"
            EXPECT_TRUE(log.contains(QStringLiteral("// Update process completed.\r\n"))) << log.toStdString();
            // The checks below apply only to runs that are still refused.
            continue;
        }
        // Still refused: one box, and the log file and the window's log, name the update password.
        const QString refused = QStringLiteral("the instrument refused the update password");
        // A cancelled prompt and three refusals both end in exactly one message box.
        ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join('\n').toStdString();
        EXPECT_TRUE(prompter.messages[0].contains(refused)) << prompter.messages[0].toStdString();
        EXPECT_TRUE(log.contains(refused)) << log.toStdString();
        EXPECT_TRUE(window.logLines().join('\n').contains(refused)) << window.logLines().join('\n').toStdString();
        // No "Uploading" line in the log shows that nothing was sent.
        EXPECT_FALSE(log.contains(QStringLiteral("Uploading"))) << log.toStdString();
        // The Update button is enabled again, so the user can retry.
        EXPECT_TRUE(window.btnUpdate->isEnabled());
    }
}

// Here the update password is right, but the instrument stops just before the update's login
// connects, so that login fails for a reason other than its password.
TEST(UpdatePassword, AnUpdateLoginThatFailsForAnotherReasonIsNotTakenForARefusedPassword)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    const UpdateSettingsScope restore;
    TempFolder temp;
    KxHomeScope home(temp.path());
    FakePrompter prompter;
    InstrumentLinkSettings::setRootPassword(sim.password());
    InstrumentLinkSettings::setUpdatePassword(sim.password());
    InstrumentLinkSettings::setKnownHostsFile(temp.file(QStringLiteral("known_hosts")));
    ASSERT_TRUE(sim.trustHostKey(temp.file(QStringLiteral("known_hosts"))));
    auto instrument = std::make_shared<TInternalInstrument>(sim.serial());
    instrument->setConnectedIP(sim.host());
    const QString package = makeUpdatePackage(temp, QStringLiteral("gone.tar"));

    // This window's SSH component stops the simulator on its first Connect call only.
    UpdateWindowOnAnInstrumentThatGoes window(sim);
    window.initData(nullptr, instrument);
    window.show();
    // Only the confirmation is queued, because no remember question is expected.
    prompter.answers = {PromptAnswer::Yes};
    prompter.fileAnswers.push_back(package);
    EXPECT_FALSE(window.btnUpdateClick());

    const QString shown = (prompter.log + window.logLines()).join('\n');
    EXPECT_FALSE(shown.contains(QStringLiteral("refused the update password"))) << shown.toStdString();
    EXPECT_TRUE(prompter.log.filter(QRegularExpression(QStringLiteral("^password: "))).isEmpty())
        << "no password is asked for: none was refused\n" << shown.toStdString();
    // The failure is still reported, as a general "Update process failed: " line.
    EXPECT_FALSE(window.logLines().filter(QStringLiteral("Update process failed: ")).isEmpty()) << shown.toStdString();
    const QString log = QString::fromLatin1(readFileBytes(temp.file(QStringLiteral("gone.log"))));
    EXPECT_FALSE(log.contains(QStringLiteral("refused the update password"))) << log.toStdString();
    EXPECT_TRUE(window.btnUpdate->isEnabled());
}

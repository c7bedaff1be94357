// Getting onto an instrument and staying out of trouble: a root password other than the factory
// one (typed, kept when the user says so), a changed host key (one message, and "Delete" lets
// the new key be trusted), serial numbers that cannot be read, and the instrument list written
// whenever it changes.
#include "common/IniFile.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "core/model/GlobalVariables.h"
#include "instrument/InstrumentHandler.h"
#include "instrument/InstrumentLinkSettings.h"
#include "instrument/InstrumentsFile.h"
#include "instrument/InternalInstrument.h"
#include "instrument/KX_Common.h"
#include "instrument/KX_DataTransfer.h"
#include "instrument/link/KnownHostsFile.h"
#include "instrument/link/LibsshSftp.h"
#include "instrument/link/LibsshSsh.h"
#include "tests/instrument-sim/InstrumentSim.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/KxHomeScope.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A host key of no instrument: what the program stored for an address before the instrument
// there was reinstalled.
const QByteArray OldKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHkuQxiORGY7uvCIo4aJSXtIdCrqIS3Z2UjiXSb9JaHl";

int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

class Trust : public ::testing::Test {
protected:
    Trust()
    {
        ErrorLogFileName = temp.file(QStringLiteral("errorlog.txt"));
        InstrumentLinkSettings::setKnownHostsFile(knownHosts());
        handler.onListChanged = [this] {
            ++listChanges;
            handler.save(temp.file(QStringLiteral("storage")), InstrumentListFileName);
        };
    }
    ~Trust() override
    {
        InstrumentLinkSettings::setRootPassword({});
        InstrumentLinkSettings::setKnownHostsFile({});
        ErrorLogFileName.clear();
    }
    QString knownHosts() const { return temp.file(QStringLiteral("storage/instruments.known_hosts")); }
    QString listFile() const { return temp.file(QStringLiteral("storage/instruments.qevainstr")); }
    QStringList listed() const
    {
        QStringList serials;
        for (const TInstrumentListEntry& e : parseInstrumentsXml(readFileBytes(listFile())).instruments)
            serials << e.serialnumber + QLatin1Char('@') + e.lastUsedIP;
        return serials;
    }

    FakePrompter prompter;
    TempFolder temp;
    KxHomeScope home{temp.path()}; // the config folder with usersettings.ini
    LibsshSftp sftp;
    LibsshSsh ssh;
    TInstrumentHandler handler{&sftp, &ssh};
    int listChanges = 0;
};

} // namespace

// ---- the root password ----

struct PasswordCase {
    const char* title;
    std::vector<std::optional<QString>> typed; // "%P": the instrument's password
    PromptAnswer remember;
    bool connects;
    bool stored;
};

void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.title; }

class TypedPassword : public Trust, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(TypedPassword, IsAskedForWhenRefusedAndKeptOnlyWhenTheUserSaysSo)
{
    const PasswordCase& c = GetParam();
    InstrumentSim sim; // its root password is not the factory one
    KX_START_SIM_OR_SKIP(sim);
    ASSERT_TRUE(sim.trustHostKey(knownHosts()));
    sim.addProject(QStringLiteral("P1"), QStringLiteral("Line 1"));
    // A settings file of an earlier run, readable by everyone, without a password.
    const QString settings = temp.write(QStringLiteral("config/usersettings.ini"),
                                        "[UserSettings]\r\nLast used directory=/data\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0644), 0);
    for (const auto& t : c.typed)
        prompter.passwordAnswers.push_back(t && *t == QStringLiteral("%P") ? std::optional(sim.password()) : t);
    prompter.answers = {c.remember};
    prompter.cancelReachesYesNo = true;

    EXPECT_EQ(handler.connectNewInstrument(sim.host()), c.connects);

    const QStringList prompts = prompter.log.filter(QRegularExpression(QStringLiteral("^password: ")));
    ASSERT_EQ(prompts.size(), qsizetype(c.typed.size()));
    // Nothing was stored: the factory password was the one refused.
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("refused the factory root password"))) << prompts[0].toStdString();
    for (const QString& line : prompter.log)
        EXPECT_FALSE(line.contains(sim.password())) << line.toStdString();
    EXPECT_EQ(prompter.questions.size(), c.connects ? 1 : 0); // "Remember this password ...?"
    const IniFile ini(settings);
    EXPECT_EQ(ini.readString(QStringLiteral("Instrument link"), QStringLiteral("Root password")),
              c.stored ? sim.password() : QString());
    EXPECT_EQ(ini.readString(QStringLiteral("UserSettings"), QStringLiteral("Last used directory")), "/data");
    EXPECT_EQ(modeOf(settings), c.stored ? 0600 : 0644);
    if (!c.connects) {
        EXPECT_TRUE(handler.Instruments().empty());
        return;
    }
    EXPECT_EQ(listed(), QStringList({sim.serial() + QLatin1Char('@') + sim.host()}));

    // The download window's own client: no second question in this run, and the project comes.
    LibsshSftp windowSftp;
    KXClass client(&windowSftp, nullptr);
    client.setKXError_reportError(false);
    client.setKXError_raiseExceptionOnError(false);
    client.setHostname(sim.host());
    QStringList windowLog;
    ASSERT_TRUE(InitInstrumentComm(client, [&](const QString& line) { windowLog << line; }));
    ASSERT_TRUE(QDir().mkpath(temp.file(QStringLiteral("download"))));
    EXPECT_TRUE(client.KXDATA_downloadFileFromProject(temp.file(QStringLiteral("download")), QStringLiteral("P1"),
                                                      QStringLiteral("project.db")));
    EXPECT_GT(QFileInfo(temp.file(QStringLiteral("download/project.db"))).size(), 0);
    EXPECT_EQ(prompter.log.filter(QRegularExpression(QStringLiteral("^password: "))).size(), prompts.size());
    // The next start knows the password only when it was kept.
    InstrumentLinkSettings::setRootPassword({});
    EXPECT_EQ(InstrumentLinkSettings::rootPassword() == sim.password(), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedPassword,
    ::testing::Values(PasswordCase{"WrongThenRightAndKept", {QStringLiteral("not-it"), QStringLiteral("%P")},
                                   PromptAnswer::Yes, true, true},
                      PasswordCase{"RightButNotKept", {QStringLiteral("%P")}, PromptAnswer::No, true, false},
                      // Cancel stands for any answer but Yes and No (a box closed, say).
                      PasswordCase{"RightButKeepingCancelled", {QStringLiteral("%P")}, PromptAnswer::Cancel, true, false},
                      PasswordCase{"Cancelled", {std::nullopt}, PromptAnswer::No, false, false},
                      // Three refused passwords end the attempts: no fourth prompt.
                      PasswordCase{"ThreeRefused",
                                   {QStringLiteral("not-it"), QStringLiteral("nor-this"), QStringLiteral("nor-that")},
                                   PromptAnswer::Yes, false, false}),
    [](const auto& info) { return std::string(info.param.title); });

// The first prompt names the root password the instrument refused: the factory one while none is
// stored, the one in the settings file, or the one typed earlier in this run.
TEST_F(Trust, TheFirstPasswordPromptSaysWhichPasswordWasRefused)
{
    InstrumentSim sim; // its root password is not the factory one
    KX_START_SIM_OR_SKIP(sim);
    ASSERT_TRUE(sim.trustHostKey(knownHosts()));
    struct Case {
        const char* what;
        QByteArray settings; // usersettings.ini
        QString typedThisRun;
        QString refused;
    };
    const QString settingsFile = temp.file(QStringLiteral("config/usersettings.ini"));
    const Case cases[] = {
        {"nothing stored", "[UserSettings]\r\nLast used directory=/data\r\n", {},
         QStringLiteral("refused the factory root password")},
        {"stored in the settings file", "[Instrument link]\r\nRoot password=an-old-one\r\n", {},
         QStringLiteral("refused the root password stored in ") + settingsFile + QLatin1Char('.')},
        {"typed earlier in this run", "[UserSettings]\r\n", QStringLiteral("typed-before"),
         QStringLiteral("refused the root password typed earlier in this run")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp.write(QStringLiteral("config/usersettings.ini"), c.settings);
        InstrumentLinkSettings::setRootPassword(c.typedThisRun);
        prompter.log.clear();
        prompter.passwordAnswers = {std::nullopt}; // the prompt is cancelled
        EXPECT_FALSE(handler.connectNewInstrument(sim.host()));
        const QStringList prompts = prompter.log.filter(QRegularExpression(QStringLiteral("^password: ")));
        ASSERT_EQ(prompts.size(), 1) << prompter.log.join('\n').toStdString();
        EXPECT_TRUE(prompts[0].contains(c.refused)) << prompts[0].toStdString();
        EXPECT_FALSE(prompts[0].contains(QStringLiteral("stored")) && c.settings.indexOf("Root password") < 0)
            << prompts[0].toStdString();
    }
}

// ---- a changed host key ----

TEST_F(Trust, AChangedKeyIsExplainedOnceAndDeleteLetsTheNewKeyBeTrusted)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    InstrumentLinkSettings::setRootPassword(sim.password());
    const QByteArray otherLines = "# instruments of the field crew\n10.1.2.3 " + OldKey + "\n";
    temp.write(QStringLiteral("storage/instruments.known_hosts"), otherLines + sim.host().toLatin1() + ' ' + OldKey + '\n');
    const auto known = handler.createInstrument(sim.serial());
    known->setLastUsedIP(sim.host());

    // The explorer's "Connect": refused, with one message that says what happened and what to do.
    EXPECT_FALSE(handler.connectInstrument(known, sim.host()));
    ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join(QLatin1Char('|')).toStdString();
    const QString message = prompter.messages[0];
    for (const QString& part : {QStringLiteral("has changed"), sim.hostKeyFingerprint(),
                                QStringLiteral("no password was sent"), QStringLiteral("reinstalled"),
                                QStringLiteral("\"Delete\""), QStringLiteral("\"Connect new instrument\"")})
        EXPECT_TRUE(message.contains(part)) << part.toStdString() << " in: " << message.toStdString();
    EXPECT_FALSE(known->IsConnected());

    // A window opening its own link says it in its log, and shows no box beyond the key's.
    {
        LibsshSftp windowSftp;
        KXClass client(&windowSftp, nullptr);
        client.setKXError_reportError(false);
        client.setHostname(sim.host());
        QStringList windowLog;
        EXPECT_FALSE(InitInstrumentComm(client, [&](const QString& line) { windowLog << line; }));
        EXPECT_EQ(windowLog, QStringList({"ERROR: Could not initialise communication with Brontavane KX!"}));
        EXPECT_EQ(prompter.messages, QStringList({message, message}));
    }
    // The manager's client reports and raises every failure: it raises, and adds no box either.
    {
        LibsshSftp managerSftp;
        KXClass client(&managerSftp, nullptr);
        client.setHostname(sim.host());
        EXPECT_THROW(client.KXSpread_updateSpreadList(), KXException);
        EXPECT_EQ(prompter.messages, QStringList({message, message, message}));
    }
    EXPECT_FALSE(sim.sshdLog().contains(QStringLiteral("password for")));

    // "Delete" forgets the key of its address, and only that.
    handler.deleteInstrument(known);
    EXPECT_EQ(readFileBytes(knownHosts()), otherLines);
    EXPECT_TRUE(listed().isEmpty());

    // Connected again, the new key is shown and trusted.
    prompter.answers = {PromptAnswer::Yes};
    ASSERT_TRUE(handler.connectNewInstrument(sim.host()));
    ASSERT_EQ(prompter.questions.size(), 1);
    EXPECT_TRUE(prompter.questions[0].contains(sim.hostKeyFingerprint())) << prompter.questions[0].toStdString();
    ASSERT_EQ(handler.Instruments().size(), 1u);
    EXPECT_TRUE(handler.Instruments()[0]->IsConnected());
    EXPECT_EQ(listed(), QStringList({sim.serial() + QLatin1Char('@') + sim.host()}));
    EXPECT_TRUE(readFileBytes(knownHosts()).startsWith(otherLines));
    EXPECT_EQ(prompter.messages.size(), 3);
}

TEST_F(Trust, AChangedKeyOfAnAddressNoListedInstrumentUsesCanBeForgottenAtConnect)
{
    InstrumentSim sim;
    KX_START_SIM_OR_SKIP(sim);
    InstrumentLinkSettings::setRootPassword(sim.password());
    const QByteArray otherLines = "# instruments of the field crew\n10.1.2.3 " + OldKey + "\n";
    const QByteArray stored = otherLines + sim.host().toLatin1() + ' ' + OldKey + '\n';
    struct Case {
        const char* what;
        bool keyStored;         // else the instrument is new to the program
        bool listedUsesAddress; // "Delete" of that instrument is the way then
        std::deque<PromptAnswer> answers;
        int questions;
        bool connects;
        // How the listed instrument holds the address: as its last used one, with the blanks a
        // hand-edited list may hold, or only as the one it is connected at.
        enum class Held { LastUsed, LastUsedWithBlanks, ConnectedAt } held = Held::LastUsed;
    };
    const Case cases[] = {
        {"listedInstrumentUsesIt", true, true, {}, 0, false},
        {"listedInstrumentUsesItWithBlanks", true, true, {}, 0, false, Case::Held::LastUsedWithBlanks},
        {"listedInstrumentIsConnectedThere", true, true, {}, 0, false, Case::Held::ConnectedAt},
        {"offerDeclined", true, false, {PromptAnswer::No}, 1, false},
        // A new key the user declines leaves no stored key to offer to forget.
        {"newKeyDeclined", false, false, {PromptAnswer::No}, 1, false},
        // Forgotten, then the new key is shown and trusted as an unknown instrument's.
        {"forgottenAndTrusted", true, false, {PromptAnswer::Yes, PromptAnswer::Yes}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp.write(QStringLiteral("storage/instruments.known_hosts"), c.keyStored ? stored : otherLines);
        std::shared_ptr<TInternalInstrument> other;
        if (c.listedUsesAddress) {
            other = handler.createInstrument(QStringLiteral("KX9999"));
            if (c.held == Case::Held::ConnectedAt) {
                other->setConnectedIP(sim.host());
                other->setLastUsedIP(QStringLiteral("10.9.8.7"));
            } else {
                other->setLastUsedIP(c.held == Case::Held::LastUsedWithBlanks ? QLatin1Char(' ') + sim.host() + QLatin1Char(' ')
                                                                               : sim.host());
            }
        }
        prompter.messages.clear();
        prompter.questions.clear();
        prompter.answers = c.answers;

        EXPECT_EQ(handler.connectNewInstrument(sim.host()), c.connects);
        ASSERT_EQ(prompter.messages.size(), c.keyStored ? 1 : 0) << prompter.messages.join('|').toStdString();
        if (c.keyStored) {
            EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("offers to forget the old key")));
        }
        ASSERT_EQ(prompter.questions.size(), c.questions) << prompter.questions.join('|').toStdString();
        if (c.questions > 0 && c.keyStored) {
            EXPECT_TRUE(prompter.questions[0].contains(QStringLiteral("Forget that key now"))) << prompter.questions[0].toStdString();
        }
        const QByteArray after = readFileBytes(knownHosts());
        if (c.connects) {
            EXPECT_TRUE(prompter.questions[1].contains(sim.hostKeyFingerprint())) << prompter.questions[1].toStdString();
            EXPECT_TRUE(after.startsWith(otherLines)) << after.toStdString();
            EXPECT_FALSE(after.mid(otherLines.size()).contains(OldKey)) << after.toStdString();
            EXPECT_EQ(listed(), QStringList({sim.serial() + QLatin1Char('@') + sim.host()}));
        } else {
            EXPECT_EQ(after, c.keyStored ? stored : otherLines);
        }
        if (other)
            handler.deleteInstrument(other);
    }
}

TEST(KnownHosts, ForgettingAnAddressRemovesItsLinesOnly)
{
    TempFolder temp;
    const QString file = temp.write(QStringLiteral("known_hosts"),
                                    "# 10.0.0.5 the bench instrument\n"
                                    "10.0.0.5 ssh-ed25519 AAAA1\n"
                                    "10.0.0.50 ssh-ed25519 AAAA2\n"
                                    "kx-bench,10.0.0.5 ssh-ed25519 AAAA3\r\n"
                                    "[10.0.0.5]:2222 ssh-ed25519 AAAA4\n"
                                    "[10.0.0.50]:2222 ssh-ed25519 AAAA8\n"
                                    "[10.0.0.5.example]:22 ssh-ed25519 AAAA9\n"
                                    "@revoked 10.0.0.5 ssh-ed25519 AAAA5\n"
                                    "|1|c2FsdA==|aGFzaA== ssh-ed25519 AAAA6\n"
                                    "\n"
                                    "10.0.0.6 ssh-ed25519 AAAA7");
    EXPECT_EQ(KnownHostsFile::removeHost(file, QStringLiteral(" 10.0.0.5 ")), 4);
    EXPECT_EQ(readFileBytes(file), QByteArray("# 10.0.0.5 the bench instrument\n"
                                              "10.0.0.50 ssh-ed25519 AAAA2\n"
                                              "[10.0.0.50]:2222 ssh-ed25519 AAAA8\n"
                                              "[10.0.0.5.example]:22 ssh-ed25519 AAAA9\n"
                                              "|1|c2FsdA==|aGFzaA== ssh-ed25519 AAAA6\n"
                                              "\n"
                                              "10.0.0.6 ssh-ed25519 AAAA7"));
    EXPECT_EQ(KnownHostsFile::removeHost(file, QStringLiteral("10.0.0.5")), 0);
    EXPECT_EQ(KnownHostsFile::removeHost(temp.file(QStringLiteral("none")), QStringLiteral("10.0.0.5")), 0);
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("none"))));
    // An added key goes on a line of its own, also after a last line without its line end.
    KnownHostsFile::addEntry(file, "10.0.0.8 ssh-ed25519 AAAA8\n");
    EXPECT_TRUE(readFileBytes(file).endsWith("10.0.0.6 ssh-ed25519 AAAA7\n10.0.0.8 ssh-ed25519 AAAA8\n"));
}

// ---- serial numbers that cannot be read ----

struct SerialCase {
    const char* title;
    QString hostname;    // the instrument's /etc/hostname; empty: the file is missing
    QString stored;      // the serial number the program knows the instrument by
    QString reason;      // the start of what the message says after "could not be read: "
};

void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.title; }

class UnreadableSerial : public Trust, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(UnreadableSerial, IsNamedAndNeverTakenForAnInstrument)
{
    const SerialCase& c = GetParam();
    InstrumentSim::Options options;
    options.serial = c.hostname.isNull() ? QStringLiteral("KX1234") : c.hostname;
    InstrumentSim sim(options);
    KX_START_SIM_OR_SKIP(sim);
    if (c.hostname.isNull()) {
        ASSERT_TRUE(QFile::remove(sim.path(QStringLiteral("/etc/hostname"))));
    }
    ASSERT_TRUE(sim.trustHostKey(knownHosts()));
    InstrumentLinkSettings::setRootPassword(sim.password());
    const auto known = handler.createInstrument(c.stored);

    EXPECT_FALSE(handler.connectInstrument(known, sim.host()));
    ASSERT_EQ(prompter.messages.size(), 1);
    const QString prefix = QStringLiteral("The serial number of the instrument at ") + sim.host() +
                           QStringLiteral(" could not be read: ") + c.reason;
    EXPECT_TRUE(prompter.messages[0].startsWith(prefix)) << prompter.messages[0].toStdString();
    EXPECT_FALSE(known->IsConnected());
    EXPECT_TRUE(known->LastUsedIP().isEmpty());

    // Connecting the address as a new instrument adds nothing either.
    EXPECT_FALSE(handler.connectNewInstrument(sim.host()));
    EXPECT_EQ(handler.Instruments().size(), 1u);
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_TRUE(prompter.messages[1].startsWith(prefix)) << prompter.messages[1].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableSerial,
    ::testing::Values(SerialCase{"EmptyFileAndAnInstrumentStoredWithoutSerial", QStringLiteral(""), QString(),
                                 QStringLiteral("/etc/hostname on the instrument holds no serial number")},
                      SerialCase{"MissingFile", QString(), QStringLiteral("KX1234"),
                                 QStringLiteral("the file /etc/hostname could not be downloaded: ")}),
    [](const auto& info) { return std::string(info.param.title); });

// ---- the list is written when it changes ----

TEST_F(Trust, EveryChangeOfTheListIsWrittenAtOnce)
{
    const auto a = handler.createInstrument(QStringLiteral("KX1"));
    EXPECT_EQ(listed(), QStringList({"KX1@"}));
    handler.createInstrument(QStringLiteral("KX2"));
    EXPECT_EQ(listed(), QStringList({"KX1@", "KX2@"}));
    // Connected state is not kept in the list: nothing to write.
    a->setConnectedIP(QStringLiteral("10.0.0.1"));
    handler.disconnectInstrument(a);
    EXPECT_EQ(listChanges, 2);
    handler.deleteInstrument(a);
    EXPECT_EQ(listed(), QStringList({"KX2@"}));
    EXPECT_EQ(listChanges, 3);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();

    // A list that cannot be written is said at once; the instrument is made all the same.
    handler.onListChanged = [] { throw FileIOException(QStringLiteral("Cannot write file x: No space left on device")); };
    handler.createInstrument(QStringLiteral("KX3"));
    EXPECT_EQ(handler.Instruments().size(), 2u);
    EXPECT_EQ(prompter.messages, QStringList({"The list of instruments could not be saved: Cannot write file x: No "
                                              "space left on device"}));
}

#include "core/model/ApplicationSettings.h"
#include "core/model/GlobalVariables.h"
#include "common/KXException.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

QString testData(const QString& name)
{
    return qEnvironmentVariable("KX_TEST_DATA") + QStringLiteral("/projects/") + name;
}

// Settings whose folders all lie in a temporary folder.
struct SettingsInTemp {
    TempFolder temp;
    TApplicationSettins settings;
    SettingsInTemp() { settings.assignFolders(temp.file("docs"), temp.file("shared")); }
    QString file() const { return settings.settingsFilePath(); }
};

TEST(ApplicationSettings, FoldersAreDerivedFromTheDocumentsFolders)
{
    TApplicationSettins s;
    s.assignFolders("/home/u/Documents", "/var/lib/brontavane-kx/");
    EXPECT_EQ(s.ApplicationPersonalFileDir, "/home/u/Documents/BrontavaneKX/");
    EXPECT_EQ(s.ApplicationAllUsersFileDir, "/var/lib/brontavane-kx/BrontavaneKX/");
    EXPECT_EQ(s.ProjectsPersonalFileDir, "/home/u/Documents/BrontavaneKX/KXprojects/");
    EXPECT_EQ(s.ProjectsAllUsersDir, "/var/lib/brontavane-kx/BrontavaneKX/KXprojects/");
    EXPECT_EQ(s.settingsFilePath(), "/home/u/Documents/BrontavaneKX/appsettings.ini");
}

struct StorageCase {
    int storage;
    const char* otherPath;
    const char* expected;
};

class StorageCurrentPathTest : public ::testing::TestWithParam<StorageCase> {};

TEST_P(StorageCurrentPathTest, FollowsTheChoice)
{
    TApplicationSettins s;
    s.assignFolders("/p", "/s");
    s.setStorage(GetParam().storage);
    s.setStorageOtherPath(GetParam().otherPath);
    EXPECT_EQ(s.StorageCurrentPath().toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, StorageCurrentPathTest,
                         ::testing::Values(StorageCase{0, "/o", "/p/BrontavaneKX/KXprojects/"},
                                           StorageCase{1, "/o", "/s/BrontavaneKX/KXprojects/"},
                                           StorageCase{2, "/o/data", "/o/data"},
                                           StorageCase{2, "", ""},          // never the file-system root
                                           StorageCase{2, "data/kx", ""},   // never the working folder
                                           StorageCase{3, "/o", ""}, StorageCase{-1, "/o", ""}));

TEST(ApplicationSettings, DefaultsAreThePersonalDocuments)
{
    TApplicationSettins s;
    EXPECT_EQ(s.Storage(), 0);
    EXPECT_TRUE(s.StorageOtherPath().isEmpty());
    s.setStorage(2);
    s.setStorageOtherPath("/x");
    s.setDefaults();
    EXPECT_EQ(s.Storage(), 0);
    EXPECT_TRUE(s.StorageOtherPath().isEmpty());
}

struct GoldenCase {
    int storage;
    const char* otherPath;
    const char* golden;
};

class SettingsFileGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(SettingsFileGoldenTest, WritesTheGoldenFileAndReadsItBack)
{
    SettingsInTemp t;
    t.settings.setStorage(GetParam().storage);
    t.settings.setStorageOtherPath(QString::fromUtf8(GetParam().otherPath));
    ASSERT_TRUE(t.settings.saveSettings());
    const QByteArray golden = readFileBytes(testData(GetParam().golden));
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(readFileBytes(t.file()).toStdString(), golden.toStdString());

    TApplicationSettins back;
    back.assignFolders(t.temp.file("docs"), t.temp.file("shared"));
    back.setStorage(7);
    back.setStorageOtherPath("stale");
    ASSERT_TRUE(back.readSettingsFile());
    EXPECT_EQ(back.Storage(), GetParam().storage);
    EXPECT_EQ(back.StorageOtherPath().toStdString(), GetParam().otherPath);
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsFileGoldenTest,
                         ::testing::Values(GoldenCase{0, "", "appsettings-choice0.ini"},
                                           GoldenCase{2, "/srv/field data/KX & co", "appsettings-choice2.ini"}));

TEST(ApplicationSettings, ChoiceOneWithAnEmptyOtherPathReadsBackUnchanged)
{
    SettingsInTemp t;
    t.settings.setStorage(1);
    t.settings.saveSettings();
    TApplicationSettins back;
    back.assignFolders(t.temp.file("docs"), t.temp.file("shared"));
    ASSERT_TRUE(back.readSettingsFile());
    EXPECT_EQ(back.Storage(), 1);
    EXPECT_EQ(back.StorageOtherPath(), "");
    EXPECT_EQ(back.StorageCurrentPath(), back.ProjectsAllUsersDir);
}

TEST(ApplicationSettings, MissingFileKeepsDefaultsSilently)
{
    FakePrompter prompter;
    SettingsInTemp t;
    EXPECT_FALSE(t.settings.readSettingsFile());
    EXPECT_EQ(t.settings.Storage(), 0);
    EXPECT_TRUE(prompter.log.isEmpty());
}

TEST(ApplicationSettings, WrongRootIsReportedAndKeepsTheValues)
{
    FakePrompter prompter;
    SettingsInTemp t;
    t.temp.write("docs/BrontavaneKX/appsettings.ini",
                 "<?xml version=\"1.0\"?>\r\n<Settings><Storage StorageOption=\"2\" StorageOtherPath=\"/x\"/></Settings>\r\n");
    EXPECT_FALSE(t.settings.readSettingsFile());
    EXPECT_EQ(t.settings.Storage(), 0);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0], "Malformed settingsfile: " + t.file() + " Using default settings instead.");
}

TEST(ApplicationSettings, TheLastStorageElementWinsAndOthersAreIgnored)
{
    SettingsInTemp t;
    t.temp.write("docs/BrontavaneKX/appsettings.ini",
                 "<ApplicationSettings><Other StorageOption=\"9\"/><Storage StorageOption=\"1\" StorageOtherPath=\"/a\"/>"
                 "<Storage StorageOption=\"2\"/></ApplicationSettings>");
    ASSERT_TRUE(t.settings.readSettingsFile());
    EXPECT_EQ(t.settings.Storage(), 2);
    EXPECT_EQ(t.settings.StorageOtherPath(), ""); // a missing attribute reads as empty text
}

struct BadFileCase {
    const char* content;
};

class BadSettingsFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadSettingsFileTest, RaisesAndKeepsTheValues)
{
    SettingsInTemp t;
    t.settings.setStorage(1);
    t.temp.write("docs/BrontavaneKX/appsettings.ini", GetParam().content);
    EXPECT_THROW(t.settings.readSettingsFile(), KXException);
    EXPECT_EQ(t.settings.Storage(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadSettingsFileTest,
    ::testing::Values(BadFileCase{"not xml at all"}, BadFileCase{""},
                      BadFileCase{"<ApplicationSettings><Storage StorageOption=\"1\"/>"},          // unclosed
                      BadFileCase{"<ApplicationSettings><Storage StorageOption=\"x\"/></ApplicationSettings>"},
                      BadFileCase{"<ApplicationSettings><Storage StorageOtherPath=\"/a\"/></ApplicationSettings>"}));

TEST(ApplicationSettings, AFailedWriteRaisesAndKeepsTheOldFile)
{
    SettingsInTemp t;
    t.settings.saveSettings();
    const QByteArray before = readFileBytes(t.file());
    // A folder in the way of the temporary file's rename makes the write fail.
    QDir().rename(t.file(), t.file() + ".keep");
    QDir().mkpath(t.file());
    t.temp.write("docs/BrontavaneKX/appsettings.ini/inside", "x");
    t.settings.setStorage(1);
    EXPECT_THROW(t.settings.saveSettings(), KXException);
    EXPECT_EQ(readFileBytes(t.file() + ".keep"), before);
}

TEST(GlobalVariables, StartValues)
{
    EXPECT_EQ(InstrumentIPList[0], "Enter IP address here");
    for (size_t i = 1; i < InstrumentIPList.size(); ++i)
        EXPECT_TRUE(InstrumentIPList[i].isEmpty());
    EXPECT_EQ(ProtocolsFolderName, "Protocols");
    EXPECT_TRUE(ExportDirectory.isEmpty());
}

} // namespace

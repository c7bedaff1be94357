// The list file, the settings file and the exports on a full disk: the write fails with the
// system's reason and the previous file survives whole, for small and large contents alike.
#include "common/KXException.h"
#include "core/export/ExportText.h"
#include "core/model/ApplicationSettings.h"
#include "core/model/InternalProjectGroup.h"
#include "core/model/MM_ProjectHandler.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

const QByteArray OldContent = "the previous file";

// Runs `write` on a full disk that holds `name` with OldContent; the write must raise with the
// disk's reason and leave the file as it was.
template <typename Write>
void expectFullDiskKeepsTheFile(const SmallDisk& disk, const QString& name, Write write)
{
    ASSERT_TRUE(disk.write(name, OldContent));
    disk.fill();
    try {
        write();
        ADD_FAILURE() << "writing " << name.toStdString() << " on a full disk reported success";
    } catch (const FileIOException& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("No space left on device"))) << e.message().toStdString();
    }
    EXPECT_EQ(readFileBytes(disk.file(name)), OldContent) << name.toStdString();
}

class FullDisk : public ::testing::TestWithParam<int> {
protected:
    SmallDisk disk;
    FakePrompter prompter;
    void SetUp() override { ASSERT_TRUE(disk.mounted()) << disk.reason().toStdString(); }
};

// A small export fits the writer's buffers of old; a large one does not.
TEST_P(FullDisk, AnExportFails)
{
    ExportTextFile file;
    file.ascii(std::string(static_cast<size_t>(GetParam()), '1')).endLine();
    expectFullDiskKeepsTheFile(disk, QStringLiteral("line.dat"), [&] { file.saveTo(disk.file(QStringLiteral("line.dat"))); });
}

TEST_P(FullDisk, TheProjectListFailsAndStaysModified)
{
    TProjectHandler handler(disk.path(), disk.file(QStringLiteral("projects.qevaproj")));
    // Enough groups with long names for the list to reach the size under test.
    int n = 0;
    do
        ASSERT_TRUE(handler.createNewProjectGroup()->rename(QString::number(n) + QString(200, QLatin1Char('g'))));
    while (++n * 500 < GetParam());
    expectFullDiskKeepsTheFile(disk, QStringLiteral("projects.qevaproj"), [&] { handler.save(); });
    EXPECT_TRUE(handler.isProjectModified());
}

TEST_P(FullDisk, TheSettingsFileFails)
{
    TApplicationSettins settings;
    settings.assignFolders(disk.file(QStringLiteral("docs")), disk.file(QStringLiteral("shared")));
    // The storage path makes the file as large as the size under test.
    settings.setStorage(2);
    settings.setStorageOtherPath(QStringLiteral("/") + QString(GetParam(), QLatin1Char('p')));
    const QString name = QDir(disk.path()).relativeFilePath(settings.settingsFilePath());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings.settingsFilePath()).absolutePath()));
    expectFullDiskKeepsTheFile(disk, name, [&] { settings.saveSettings(); });
}

INSTANTIATE_TEST_SUITE_P(Sizes, FullDisk, ::testing::Values(40, 200000));

} // namespace

// Atomic whole-file writes, path-component guards and the program's folders.
#include "common/AppPaths.h"
#include "common/AtomicFile.h"
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "common/PathSafety.h"
#include "common/UserPrompter.h"
#include "tests/support/KxHomeScope.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

TEST(CommonAtomicFile, WritesCreatesFoldersAndReplacesWhole)
{
    TempFolder temp;
    const QString path = temp.file(QStringLiteral("a/b/list.xml"));
    // The missing folders a and b are created on the way.
    writeFileAtomically(path, "first version, long");
    EXPECT_EQ(readFileBytes(path), QByteArray("first version, long"));
    // The shorter second version must leave none of the first version's bytes, and an empty
    // payload gives an empty file.
    writeFileAtomically(path, "second");
    EXPECT_EQ(readFileBytes(path), QByteArray("second"));
    writeFileAtomically(path, QByteArray());
    EXPECT_EQ(readFileBytes(path), QByteArray());
}

// Who may read the written file: a new file and a replaced one, as before or for the owner only.
TEST(CommonAtomicFile, OwnerOnlyFilesAreNeverReadableByOthers)
{
    // One row per combination: before is the mode set on an existing file (0 for none), after is
    // the mode expected once the write is done.
    struct Case {
        const char* title;
        int before; // mode of the file replaced; 0: none
        FileAccess access;
        int after;
    };
    // With umask 022 a new AsBefore file gets 0644. The old mask is restored after the loop.
    const mode_t oldMask = ::umask(022);
    // AsBefore keeps a replaced file's mode, so 0640 stays 0640. OwnerOnly ends at 0600 whether
    // the file was new or open to others.
    for (const Case& c : {Case{"new, as before", 0, FileAccess::AsBefore, 0644},
                          Case{"replaced, as before", 0640, FileAccess::AsBefore, 0640},
                          Case{"new, owner only", 0, FileAccess::OwnerOnly, 0600},
                          Case{"replaced 0644, owner only", 0644, FileAccess::OwnerOnly, 0600},
                          Case{"replaced 0666, owner only", 0666, FileAccess::OwnerOnly, 0600}}) {
        TempFolder temp;
        const QString path = temp.file(QStringLiteral("usersettings.ini"));
        if (c.before != 0) {
            temp.write(QStringLiteral("usersettings.ini"), "old");
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.before)), 0);
        }
        writeFileAtomically(path, "[Instrument link]\r\n", c.access);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << c.title;
        // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file
        // type bits of st_mode.
        EXPECT_EQ(int(st.st_mode & 07777), c.after) << c.title;
        EXPECT_EQ(readFileBytes(path), QByteArray("[Instrument link]\r\n")) << c.title;
    }
    ::umask(oldMask);
}

TEST(CommonAtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    TempFolder temp;
    const QString path = temp.write(QStringLiteral("projects.qevaproj"), "old list");
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. Ignoring
    // the signal makes the write fail with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 4096 bytes is far below the 100000-byte payload, so the write must fail partway.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(writeFileAtomically(path, QByteArray(100000, 'x')), FileIOException);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(readFileBytes(path), QByteArray("old list"));
    // QDir::Hidden also lists dot-named files, so a temporary file left behind under any name
    // would appear here.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"projects.qevaproj"}));

    // A folder where the file should be, and a file where a folder should be.
    QDir().mkpath(temp.file(QStringLiteral("adir")));
    // A folder at the target path and a plain file where a parent folder should be both raise
    // FileIOException, and the old file stays as it was.
    EXPECT_THROW(writeFileAtomically(temp.file(QStringLiteral("adir")), "x"), FileIOException);
    EXPECT_THROW(writeFileAtomically(temp.file(QStringLiteral("projects.qevaproj/x")), "x"), FileIOException);
    EXPECT_EQ(readFileBytes(path), QByteArray("old list"));
}

// A full disk must fail the write, small payloads too (a buffered writer "commits" those as an
// empty file), and leave the old file and no temporary file behind.
TEST(CommonAtomicFile, AFullDiskFailsTheWriteAndKeepsTheOldFile)
{
    // Three payload sizes, each on a freshly mounted disk: 20 and 3000 bytes are small enough to
    // sit in a write buffer, 200000 is not.
    for (const qsizetype size : {qsizetype(20), qsizetype(3000), qsizetype(200000)}) {
        SmallDisk disk;
        ASSERT_TRUE(disk.mounted()) << disk.reason().toStdString();
        ASSERT_TRUE(disk.write(QStringLiteral("appsettings.ini"), "old settings"));
        // fill leaves no free space, and .filler is the only entry expected besides the old file.
        disk.fill();
        // Reaching ADD_FAILURE means the write did not raise. When it does raise, the error must
        // carry the system's out-of-space text.
        try {
            writeFileAtomically(disk.file(QStringLiteral("appsettings.ini")), QByteArray(size, 'x'));
            ADD_FAILURE() << size << " bytes written to a full disk";
        } catch (const FileIOException& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("No space left on device"))) << e.message().toStdString();
        }
        EXPECT_EQ(readFileBytes(disk.file(QStringLiteral("appsettings.ini"))), QByteArray("old settings")) << size;
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({".filler", "appsettings.ini"}));
    }
}

TEST(CommonAtomicFile, ACopyOntoAFullDiskFailsAndLeavesNoEmptyFile)
{
    TempFolder temp;
    const QString source = temp.write(QStringLiteral("Rawdata/1.bin"), QByteArray(100, 'r'));
    SmallDisk disk;
    ASSERT_TRUE(disk.mounted()) << disk.reason().toStdString();
    disk.fill();
    // The callback always lets the copy go on, so the failure comes from the full disk alone, and
    // no empty 1.bin may remain.
    EXPECT_FALSE(CopyFileOrFolder(source, disk.file(QStringLiteral("1.bin")), [](qint64, qint64) { return true; }));
    EXPECT_FALSE(QFileInfo::exists(disk.file(QStringLiteral("1.bin"))));
}

// One table row: a name, whether isSafeComponent accepts it, and what toSafeComponent turns it
// into.
struct ComponentCase {
    QString name;
    bool safe;
    QString sanitised;
};
class PathComponentTest : public ::testing::TestWithParam<ComponentCase> {};
TEST_P(PathComponentTest, OneComponentOnly)
{
    const ComponentCase& c = GetParam();
    EXPECT_EQ(PathSafety::isSafeComponent(c.name), c.safe) << c.name.toStdString();
    EXPECT_EQ(PathSafety::toSafeComponent(c.name), c.sanitised) << c.name.toStdString();
    // Whatever the input, the sanitised name must itself pass the check.
    EXPECT_TRUE(PathSafety::isSafeComponent(PathSafety::toSafeComponent(c.name)));
}
// ".", "..", the empty name and "/" each become a single underscore. A slash, backslash, NUL, line
// break, tab or DEL becomes an underscore, so "../etc" gives ".._etc". "..." and non-ASCII letters
// pass unchanged, and the NUL row gives length 3 so that byte is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, PathComponentTest,
    ::testing::Values(ComponentCase{"project.db", true, "project.db"}, ComponentCase{"My survey 2020", true, "My survey 2020"},
                      ComponentCase{"..", false, "_"}, ComponentCase{".", false, "_"}, ComponentCase{"", false, "_"},
                      ComponentCase{"../etc", false, ".._etc"}, ComponentCase{"a/b", false, "a_b"},
                      ComponentCase{"a\\b", false, "a_b"}, ComponentCase{QString::fromLatin1("a\0b", 3), false, "a_b"},
                      ComponentCase{"line\nbreak", false, "line_break"}, ComponentCase{"tab\t", false, "tab_"},
                      ComponentCase{"del\x7f", false, "del_"}, ComponentCase{"...", true, "..."},
                      ComponentCase{"caf\u00e9 \u20ac", true, "caf\u00e9 \u20ac"}, ComponentCase{"/", false, "_"}));

TEST(CommonPathSafety, InsideFolderAndJoin)
{
    // Paths are compared after cleaning, and a folder counts as inside itself with or without a
    // trailing slash.
    EXPECT_TRUE(PathSafety::isInsideFolder(QStringLiteral("/s/g/p"), QStringLiteral("/s/g")));
    EXPECT_TRUE(PathSafety::isInsideFolder(QStringLiteral("/s/g"), QStringLiteral("/s/g/")));
    EXPECT_TRUE(PathSafety::isInsideFolder(QStringLiteral("/s/g/./p/../q"), QStringLiteral("/s/g")));
    // "/s/g/../h" cleans to "/s/h", which is outside. "/s/gx" shares the text prefix but not the
    // whole component, so it is outside too.
    EXPECT_FALSE(PathSafety::isInsideFolder(QStringLiteral("/s/g/../h"), QStringLiteral("/s/g")));
    EXPECT_FALSE(PathSafety::isInsideFolder(QStringLiteral("/s/gx"), QStringLiteral("/s/g")));
    // An empty path is never inside, and anything is inside the root.
    EXPECT_FALSE(PathSafety::isInsideFolder(QString(), QStringLiteral("/s")));
    EXPECT_TRUE(PathSafety::isInsideFolder(QStringLiteral("/anything"), QStringLiteral("/")));
    // A trailing slash on the folder does not double the separator.
    EXPECT_EQ(PathSafety::joinComponent(QStringLiteral("/s"), QStringLiteral("p")), QStringLiteral("/s/p"));
    EXPECT_EQ(PathSafety::joinComponent(QStringLiteral("/s/"), QStringLiteral("p")), QStringLiteral("/s/p"));
    // ".." or a name containing a slash throws KXException instead of returning a path.
    EXPECT_THROW(PathSafety::joinComponent(QStringLiteral("/s"), QStringLiteral("..")), KXException);
    EXPECT_THROW(PathSafety::joinComponent(QStringLiteral("/s"), QStringLiteral("a/b")), KXException);
}

TEST(CommonAppPaths, KxHomeRootsEveryFolder)
{
    TempFolder temp;
    // The old values are kept to restore them at the end; a null QByteArray from qgetenv is
    // treated as "was unset".
    const QByteArray oldHome = qgetenv("KX_HOME");
    const QByteArray oldShared = qgetenv("KX_SHARED_DOCUMENTS");
    qputenv("KX_HOME", temp.path().toUtf8());
    qunsetenv("KX_SHARED_DOCUMENTS");
    EXPECT_EQ(AppPaths::kxHome(), temp.path());
    // With KX_SHARED_DOCUMENTS unset, every folder, shared documents included, lies under KX_HOME.
    for (const QString& folder : {AppPaths::documentsFolder(), AppPaths::sharedDocumentsFolder(),
                                  AppPaths::configFolder(), AppPaths::runtimeFolder(), AppPaths::homeFolder()})
        EXPECT_TRUE(PathSafety::isInsideFolder(folder, temp.path())) << folder.toStdString();
    // Once set, KX_SHARED_DOCUMENTS is used for the shared documents with its trailing slash
    // dropped.
    qputenv("KX_SHARED_DOCUMENTS", QByteArray("/srv/kx/"));
    EXPECT_EQ(AppPaths::sharedDocumentsFolder(), QStringLiteral("/srv/kx"));
    EXPECT_FALSE(AppPaths::userName().isEmpty());
    if (oldHome.isNull())
        qunsetenv("KX_HOME");
    else
        qputenv("KX_HOME", oldHome);
    if (oldShared.isNull())
        qunsetenv("KX_SHARED_DOCUMENTS");
    else
        qputenv("KX_SHARED_DOCUMENTS", oldShared);
}

// A save dialog never opens in the program's working folder: a name alone or nothing starts in
// the documents folder (the home folder while there is none); a whole path is kept.
TEST(CommonAppPaths, SaveDialogsStartInTheDocumentsFolderUnlessGivenAWholePath)
{
    TempFolder temp;
    // KxHomeScope makes temp's path the home folder for this test, and the documents folder is its
    // Documents child.
    const KxHomeScope home(temp.path());
    const QString documents = temp.file(QStringLiteral("Documents"));
    struct Case {
        const char* what;
        bool documentsExist;
        QString suggested;
        QString start;
    };
    // A bare name is joined to the documents folder, and nothing gives the folder itself. A whole
    // path comes back unchanged even though it does not exist. Without Documents, the home folder
    // takes its place.
    const Case cases[] = {
        {"a name alone", true, QStringLiteral("Survey_RawData.txt"), documents + QStringLiteral("/Survey_RawData.txt")},
        {"nothing", true, QString(), documents},
        {"a whole path", true, QStringLiteral("/data/projects/Survey/x.txt"), QStringLiteral("/data/projects/Survey/x.txt")},
        {"a name, no documents folder", false, QStringLiteral("x.png"), temp.file(QStringLiteral("x.png"))},
        {"nothing, no documents folder", false, QString(), temp.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one Documents folder, so each row creates or removes it first; the last
        // two rows run with it removed.
        if (c.documentsExist)
            QDir().mkpath(documents);
        else
            QDir(documents).removeRecursively();
        EXPECT_EQ(saveDialogStart(c.suggested), c.start);
    }
}

} // namespace

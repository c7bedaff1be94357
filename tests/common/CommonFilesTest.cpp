// Path, listing, text-file and file-tree helpers of MM_Common on real folders.
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes a symbolic link with POSIX symlink, which does not need the target to exist, so dangling
// links can be built; returns whether the call succeeded.
bool makeLink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool isLink(const QString& path)
{
    // QFileInfo::isSymLink looks at the link itself, so it stays true for a link whose target is
    // gone or never existed.
    return QFileInfo(path).isSymLink();
}

// Sets an environment variable for one test and restores it.
class EnvVar {
public:
    // Records whether the variable was set and its old bytes before overwriting it, so the
    // destructor can tell "was empty" from "was unset".
    EnvVar(const char* name, const QString& value)
        : _name(name), _had(qEnvironmentVariableIsSet(name)), _old(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    // Puts back the old value, or removes the variable if it was unset, so the tests that follow
    // see the environment as it was.
    ~EnvVar()
    {
        if (_had)
            qputenv(_name, _old);
        else
            qunsetenv(_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as the string literals used
    // here do.
    const char* _name;
    bool _had;
    QByteArray _old;
};

// ---- unique names, parent folder, listing

TEST(CommonFiles, UniqueFileNameInsertsTheFirstFreeNumberBeforeTheExtension)
{
    TempFolder temp;
    const QString data = temp.file(QStringLiteral("d/data.db"));
    // A free name comes back unchanged.
    EXPECT_EQ(UniqueFileName(data), data);
    temp.write(QStringLiteral("d/data.db"), "x");
    // The counter starts at 0 and goes before the extension: data.db taken gives data0.db, then
    // data0.db taken gives data1.db.
    EXPECT_EQ(UniqueFileName(data), temp.file(QStringLiteral("d/data0.db")));
    temp.write(QStringLiteral("d/data0.db"), "x");
    EXPECT_EQ(UniqueFileName(data), temp.file(QStringLiteral("d/data1.db")));
    // A name taken by a folder or a dangling link is not free either.
    QDir().mkpath(temp.file(QStringLiteral("d/data1.db")));
    ASSERT_TRUE(makeLink(QStringLiteral("/nonexistent"), temp.file(QStringLiteral("d/data2.db"))));
    // data1.db is a folder and data2.db is a link to a missing target; both count as taken, so the
    // first free name is data3.db.
    EXPECT_EQ(UniqueFileName(data), temp.file(QStringLiteral("d/data3.db")));
    temp.write(QStringLiteral("d/noext"), "x");
    // Without an extension the number is appended. With several dots it goes before the last one
    // only, so a.b.txt gives a.b0.txt.
    EXPECT_EQ(UniqueFileName(temp.file(QStringLiteral("d/noext"))), temp.file(QStringLiteral("d/noext0")));
    temp.write(QStringLiteral("d/a.b.txt"), "x");
    EXPECT_EQ(UniqueFileName(temp.file(QStringLiteral("d/a.b.txt"))), temp.file(QStringLiteral("d/a.b0.txt")));
}

TEST(CommonFiles, UniqueFolderNameDropsTheExtensionAndCountsFromZero)
{
    TempFolder temp;
    const QString group = temp.file(QStringLiteral("new project group"));
    EXPECT_EQ(UniqueFolderName(group), group);
    QDir().mkpath(group);
    // Counting starts at 0 once the plain folder name is taken.
    EXPECT_EQ(UniqueFolderName(group), temp.file(QStringLiteral("new project group0")));
    // A plain file named group0 takes that name as well, so the next free one is group1.
    temp.write(QStringLiteral("new project group0"), "a file takes the name too");
    EXPECT_EQ(UniqueFolderName(group), temp.file(QStringLiteral("new project group1")));
    QDir().mkpath(temp.file(QStringLiteral("survey.2020")));
    // A folder name drops its extension before counting, so survey.2020 taken gives survey0.
    EXPECT_EQ(UniqueFolderName(temp.file(QStringLiteral("survey.2020"))), temp.file(QStringLiteral("survey0")));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("survey0")))); // nothing is created
}

TEST(CommonFiles, ParentFolderIsTheCleanedContainingFolder)
{
    // The result is a cleaned path: a trailing slash is ignored and "." and ".." are resolved. The
    // root is its own parent, and a relative path is resolved from the current folder.
    EXPECT_EQ(ParentFolder(QStringLiteral("/a/b/c")), QStringLiteral("/a/b"));
    EXPECT_EQ(ParentFolder(QStringLiteral("/a/b/c/")), QStringLiteral("/a/b"));
    EXPECT_EQ(ParentFolder(QStringLiteral("/a/./b/../c/project.db")), QStringLiteral("/a/c"));
    EXPECT_EQ(ParentFolder(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(ParentFolder(QStringLiteral("rel/x")), QDir::cleanPath(QDir::currentPath() + QStringLiteral("/rel")));
}

TEST(CommonFiles, ListFilesMatchesMaskAndAttributes)
{
    TempFolder temp;
    temp.write(QStringLiteral("l/one.xml"), "1");
    temp.write(QStringLiteral("l/TWO.XML"), "2");
    temp.write(QStringLiteral("l/noext"), "3");
    temp.write(QStringLiteral("l/.hidden.xml"), "4");
    QDir().mkpath(temp.file(QStringLiteral("l/sub")));
    const QString l = temp.file(QStringLiteral("l/"));

    // "*.*" also matches names without a dot, such as noext. With faAnyFile it further lists ".",
    // ".." and the sub folder; hidden names are included.
    QStringList all = ListFiles(l + QStringLiteral("*.*"), faAnyFile);
    all.sort();
    EXPECT_EQ(all, QStringList({".", "..", ".hidden.xml", "TWO.XML", "noext", "one.xml", "sub"}));
    // faFiles keeps only files, dropping ".", ".." and sub.
    QStringList files = ListFiles(l + QStringLiteral("*.*"), faFiles);
    files.sort();
    EXPECT_EQ(files, QStringList({".hidden.xml", "TWO.XML", "noext", "one.xml"}));
    // The mask ignores case: "*.xml" matches TWO.XML.
    QStringList xml = ListFiles(l + QStringLiteral("*.xml"), faAnyFile);
    xml.sort();
    EXPECT_EQ(xml, QStringList({".hidden.xml", "TWO.XML", "one.xml"}));
    // With the attribute argument left out, a plain name lists just that file.
    EXPECT_EQ(ListFiles(l + QStringLiteral("one.xml")), QStringList({"one.xml"}));
    // No match, a missing folder, and a folder path with no mask each give an empty list rather
    // than an error.
    EXPECT_TRUE(ListFiles(l + QStringLiteral("*.db")).isEmpty());
    EXPECT_TRUE(ListFiles(temp.file(QStringLiteral("missing/*.*"))).isEmpty());
    EXPECT_TRUE(ListFiles(l).isEmpty());
}

// ---- text files and stream copies

TEST(CommonFiles, ReadWholeTextFileEndsEveryLineWithCrLf)
{
    TempFolder temp;
    struct Case {
        QByteArray bytes;
        QString text;
    };
    // Each case pairs raw file bytes with the expected text. A lone LF or lone CR ends a line like
    // CR LF, and an unterminated last line gets CR LF: "a\n\r\nb\r\r" is the four lines "a", "",
    // "b" and "", each ending in CR LF. Bytes above 0x7F read as the Windows-1252 characters
    // shown.
    const Case cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"a\rb\r", "a\r\nb\r\n"},
        {"a\n\r\nb\r\r", "a\r\n\r\nb\r\n\r\n"},
        {"\x80 caf\xe9", QStringLiteral("\u20ac caf\u00e9\r\n")},
    };
    for (const Case& c : cases) {
        // The same file name is rewritten for each case, so each read sees only that case's bytes.
        const QString path = temp.write(QStringLiteral("t.txt"), c.bytes);
        EXPECT_EQ(ReadWholeTextFile(path), c.text) << c.bytes.toStdString();
    }
    // A missing file raises FileIOException instead of giving empty text.
    EXPECT_THROW(ReadWholeTextFile(temp.file(QStringLiteral("missing.txt"))), FileIOException);
}

TEST(CommonFiles, CopyFileByStreamsCreatesOrTruncatesAndNeverWipesItsSource)
{
    TempFolder temp;
    // The length 10 is passed because the payload starts with a NUL byte, which would end a plain
    // C string.
    const QString source = temp.write(QStringLiteral("s.bin"), QByteArray("\0\1\2payload", 10));
    const QString target = temp.write(QStringLiteral("t.bin"), QByteArray(100, 'x'));
    // The 100-byte target must end up exactly the 10 source bytes, with no tail of 'x' left over.
    CopyFileByStreams(source, target);
    EXPECT_EQ(readFileBytes(target), QByteArray("\0\1\2payload", 10));
    CopyFileByStreams(source, temp.file(QStringLiteral("new.bin")));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("new.bin"))), QByteArray("\0\1\2payload", 10));
    // Copying a file onto itself must keep its 10 bytes, not leave it empty.
    CopyFileByStreams(source, source);
    EXPECT_EQ(readFileBytes(source), QByteArray("\0\1\2payload", 10));
    // A missing source, or a target in a missing folder, raises FileIOException.
    EXPECT_THROW(CopyFileByStreams(temp.file(QStringLiteral("missing")), target), FileIOException);
    EXPECT_THROW(CopyFileByStreams(source, temp.file(QStringLiteral("no/folder/x"))), FileIOException);
}

// ---- deletes

TEST(CommonFiles, DeleteFolderTreeRemovesTheTreeButNeverFollowsLinks)
{
    TempFolder temp;
    const QString sentinel = temp.write(QStringLiteral("outside/sentinel.txt"), "keep me");
    temp.write(QStringLiteral("tree/a/b/file.txt"), "x");
    temp.write(QStringLiteral("tree/.hidden"), "x");
    ASSERT_TRUE(makeLink(temp.file(QStringLiteral("outside")), temp.file(QStringLiteral("tree/a/linkdir"))));
    ASSERT_TRUE(makeLink(sentinel, temp.file(QStringLiteral("tree/linkfile"))));
    ::chmod(QFile::encodeName(temp.file(QStringLiteral("tree/a/b"))).constData(), 0500);

    // a/b has lost its write bit, yet the whole tree must still go. The two links are removed as
    // links, so the sentinel outside keeps its content.
    EXPECT_TRUE(DeleteFolderTree(temp.file(QStringLiteral("tree"))));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("tree"))));
    EXPECT_EQ(readFileBytes(sentinel), QByteArray("keep me"));

    // A link to a folder given with a trailing "/" is removed itself; its target stays.
    ASSERT_TRUE(makeLink(temp.file(QStringLiteral("outside")), temp.file(QStringLiteral("link"))));
    // A trailing "/" makes a path resolve through the link; the test still expects only the link
    // to go and its target to stay whole.
    EXPECT_TRUE(DeleteTempFolder(temp.file(QStringLiteral("link/"))));
    EXPECT_FALSE(isLink(temp.file(QStringLiteral("link"))));
    EXPECT_EQ(readFileBytes(sentinel), QByteArray("keep me"));

    // A single file, and something that is not there.
    EXPECT_TRUE(DeleteFolderTree(temp.write(QStringLiteral("single.txt"), "x")));
    // The file written just before was removed by that call, so a second delete finds nothing and
    // returns false.
    EXPECT_FALSE(DeleteFolderTree(temp.file(QStringLiteral("single.txt"))));
}

TEST(CommonFiles, DeleteRefusesEmptyPathsTheHomeFolderAndWhatHoldsIt)
{
    TempFolder temp;
    const QString home = temp.file(QStringLiteral("users/me"));
    const QString sentinel = temp.write(QStringLiteral("users/me/sentinel.txt"), "keep me");
    // HOME and KX_HOME point at the same folder, and it becomes the current folder, so "." names
    // it too.
    EnvVar homeVar("HOME", home);
    EnvVar kxHome("KX_HOME", home);
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(home);
    // Every spelling of the home folder, each of its ancestors, the empty string and blanks must
    // be refused. "home/x/.." resolves to home even though x does not exist.
    for (const QString& path : {QString(), QStringLiteral("  "), home, home + QStringLiteral("/"),
                                home + QStringLiteral("/."), home + QStringLiteral("/x/.."), temp.file(QStringLiteral("users")),
                                temp.path(), QStringLiteral(".")})
        EXPECT_FALSE(DeleteFolderTree(path)) << path.toStdString();
    // Moving the home folder away is refused as well.
    EXPECT_FALSE(MoveFileOrFolder(home, temp.file(QStringLiteral("moved"))));
    // The old current folder is restored here, before the EnvVar destructors run, so later tests
    // start where they expect.
    QDir::setCurrent(cwd);
    EXPECT_EQ(readFileBytes(sentinel), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("moved"))));
}

// ---- moves

TEST(CommonFiles, MoveIntoAFolderRenamesAndCreatesMissingFolders)
{
    TempFolder temp;
    const QString file = temp.write(QStringLiteral("src/data.db"), "db");
    QDir().mkpath(temp.file(QStringLiteral("dest")));
    // An existing folder as target means "into it", so the file keeps its name inside dest.
    EXPECT_TRUE(MoveFileOrFolder(file, temp.file(QStringLiteral("dest"))));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("dest/data.db"))), QByteArray("db"));
    EXPECT_FALSE(QFileInfo::exists(file));

    temp.write(QStringLiteral("src/tree/a/x.txt"), "x");
    // A target that does not exist becomes the new name, and its missing parents new/parent are
    // created.
    EXPECT_TRUE(MoveFileOrFolder(temp.file(QStringLiteral("src/tree")), temp.file(QStringLiteral("new/parent/renamed"))));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("new/parent/renamed/a/x.txt"))), QByteArray("x"));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("src/tree"))));

    // A symlink moves as the link; what it points to stays put.
    const QString sentinel = temp.write(QStringLiteral("outside/sentinel.txt"), "keep me");
    ASSERT_TRUE(makeLink(temp.file(QStringLiteral("outside")), temp.file(QStringLiteral("src/link"))));
    // The link lands inside dest still as a link, and the folder it points to is not moved.
    EXPECT_TRUE(MoveFileOrFolder(temp.file(QStringLiteral("src/link")), temp.file(QStringLiteral("dest"))));
    EXPECT_TRUE(isLink(temp.file(QStringLiteral("dest/link"))));
    EXPECT_EQ(readFileBytes(sentinel), QByteArray("keep me"));

    // A missing source gives false.
    EXPECT_FALSE(MoveFileOrFolder(temp.file(QStringLiteral("src/missing")), temp.file(QStringLiteral("dest"))));
}

TEST(CommonFiles, MoveNeverReplacesAFile)
{
    TempFolder temp;
    const QString source = temp.write(QStringLiteral("src/data.db"), "new");
    const QString existing = temp.write(QStringLiteral("dest/data.db"), "old");
    // The move is refused both when the target is the folder holding a same-named file and when it
    // is that file itself; neither file changes.
    EXPECT_FALSE(MoveFileOrFolder(source, temp.file(QStringLiteral("dest"))));
    EXPECT_FALSE(MoveFileOrFolder(source, existing));
    EXPECT_EQ(readFileBytes(existing), QByteArray("old"));
    EXPECT_EQ(readFileBytes(source), QByteArray("new"));
}

TEST(CommonFiles, MovingAFolderOntoAFolderMergesThemWhenNothingIsReplaced)
{
    TempFolder temp;
    temp.write(QStringLiteral("group/P1/project.db"), "p1");
    temp.write(QStringLiteral("group/P1/RawData/r1.bin"), "r1");
    temp.write(QStringLiteral("dest/P1/other.db"), "other");
    temp.write(QStringLiteral("dest/P1/RawData/r0.bin"), "r0");
    // P1 already exists in dest, so the two trees are merged file by file. Files from both sides
    // survive, and the source folder is gone afterwards.
    EXPECT_TRUE(MoveFileOrFolder(temp.file(QStringLiteral("group/P1")), temp.file(QStringLiteral("dest"))));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("dest/P1/project.db"))), QByteArray("p1"));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("dest/P1/RawData/r1.bin"))), QByteArray("r1"));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("dest/P1/RawData/r0.bin"))), QByteArray("r0"));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("dest/P1/other.db"))), QByteArray("other"));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("group/P1"))));

    // One clash deep inside: nothing moves at all.
    temp.write(QStringLiteral("group/P2/a.txt"), "a");
    temp.write(QStringLiteral("group/P2/RawData/same.bin"), "new");
    temp.write(QStringLiteral("dest/P2/RawData/same.bin"), "old");
    // One same-named file deep inside RawData fails the whole move. a.txt, which clashes with
    // nothing, must still be in the source and absent from dest, so the move is all or nothing.
    EXPECT_FALSE(MoveFileOrFolder(temp.file(QStringLiteral("group/P2")), temp.file(QStringLiteral("dest"))));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("dest/P2/RawData/same.bin"))), QByteArray("old"));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("group/P2/a.txt"))), QByteArray("a"));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("dest/P2/a.txt"))));
}

TEST(CommonFiles, AFolderCannotMoveIntoItself)
{
    TempFolder temp;
    temp.write(QStringLiteral("a/b/x.txt"), "x");
    // A folder cannot be moved into its own child or onto itself, and its content stays where it
    // was.
    EXPECT_FALSE(MoveFileOrFolder(temp.file(QStringLiteral("a")), temp.file(QStringLiteral("a/b"))));
    EXPECT_FALSE(MoveFileOrFolder(temp.file(QStringLiteral("a")), temp.file(QStringLiteral("a"))));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("a/b/x.txt"))), QByteArray("x"));
}

TEST(CommonFiles, MoveAcrossFileSystemsCopiesThenDeletes)
{
    TempFolder temp;
    // The other file system: a tmpfs of the test's own where it may mount one (as root, as in
    // CI), else the machine's /dev/shm.
    const SmallDisk disk(4 * 1024 * 1024);
    // The optional keeps the QTemporaryDir alive until the test ends, so its /dev/shm folder lasts
    // that long and is removed afterwards.
    std::optional<QTemporaryDir> shm;
    if (!disk.mounted())
        shm.emplace(QStringLiteral("/dev/shm/kxtest-XXXXXX"));
    // The test's own disk is preferred. A QTemporaryDir that could not be created leaves the path
    // empty.
    const QString otherPath = disk.mounted() ? disk.path() : shm->isValid() ? shm->path() : QString();
    struct stat a {};
    struct stat b {};
    // Equal st_dev numbers mean both paths share one file system, where the move would not cross
    // file systems at all. The test is then skipped, as it is when stat fails or no path exists.
    if (otherPath.isEmpty() || ::stat(QFile::encodeName(temp.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(otherPath).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at hand: " << disk.reason().toStdString();
    temp.write(QStringLiteral("tree/a/x.txt"), "x");
    temp.write(QStringLiteral("tree/y.bin"), QByteArray(300000, 'y'));
    const QString sentinel = temp.write(QStringLiteral("outside/sentinel.txt"), "keep me");
    ASSERT_TRUE(makeLink(temp.file(QStringLiteral("outside")), temp.file(QStringLiteral("tree/link"))));
    // The tree arrives under the target folder with its own name, including the 300000-byte file
    // and the link still as a link, and the source tree is removed.
    EXPECT_TRUE(MoveFileOrFolder(temp.file(QStringLiteral("tree")), otherPath));
    EXPECT_EQ(readFileBytes(otherPath + QStringLiteral("/tree/a/x.txt")), QByteArray("x"));
    EXPECT_EQ(readFileBytes(otherPath + QStringLiteral("/tree/y.bin")), QByteArray(300000, 'y'));
    EXPECT_TRUE(isLink(otherPath + QStringLiteral("/tree/link")));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("tree"))));
    EXPECT_EQ(readFileBytes(sentinel), QByteArray("keep me"));
}

// ---- copies

TEST(CommonFiles, CopyIntoAFolderKeepsContentModeAndTimeAndShowsProgress)
{
    TempFolder temp;
    FakePrompter prompter;
    const QString source = temp.write(QStringLiteral("src/data.db"), QByteArray(200000, 'd'));
    ::chmod(QFile::encodeName(source).constData(), 0640);
    // setFileTime acts on an open file, hence the open before it.
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // A fixed time well in the past, so a copy stamped with the current time fails the comparison.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1500000000);
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    f.close();
    QDir().mkpath(temp.file(QStringLiteral("dest")));

    // dest exists, so the copy goes inside it as dest/data.db.
    EXPECT_TRUE(CopyFileOrFolder(source, temp.file(QStringLiteral("dest"))));
    const QString copy = temp.file(QStringLiteral("dest/data.db"));
    EXPECT_EQ(readFileBytes(copy), QByteArray(200000, 'd'));
    EXPECT_EQ(QFileInfo(copy).lastModified(), old);
    EXPECT_EQ(QFileInfo(copy).permissions(), QFileInfo(source).permissions());
    // For this 200000-byte copy the prompter expects one progress text, at least two updates and
    // exactly one end. No question is asked, since nothing is replaced.
    EXPECT_EQ(prompter.progressTexts.size(), 1);
    EXPECT_GE(prompter.progressUpdates, 2);
    EXPECT_EQ(prompter.progressEnds, 1);
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(source));
}

TEST(CommonFiles, CopyOfATreeCopiesLinksAsLinks)
{
    TempFolder temp;
    FakePrompter prompter;
    temp.write(QStringLiteral("Rawdata/m1/a.bin"), "a");
    temp.write(QStringLiteral("Rawdata/.hidden"), "h");
    const QString sentinel = temp.write(QStringLiteral("outside/sentinel.txt"), "keep me");
    ASSERT_TRUE(makeLink(temp.file(QStringLiteral("outside")), temp.file(QStringLiteral("Rawdata/link"))));
    // p does not exist, so the target is created as p/Rawdata. Hidden files come along, and the
    // link is copied as a link, not as the folder it points to.
    EXPECT_TRUE(CopyFileOrFolder(temp.file(QStringLiteral("Rawdata")), temp.file(QStringLiteral("p/Rawdata"))));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("p/Rawdata/m1/a.bin"))), QByteArray("a"));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("p/Rawdata/.hidden"))), QByteArray("h"));
    EXPECT_TRUE(isLink(temp.file(QStringLiteral("p/Rawdata/link"))));
    EXPECT_EQ(readFileBytes(sentinel), QByteArray("keep me"));
    // The target exists now: a second copy goes inside it.
    EXPECT_TRUE(CopyFileOrFolder(temp.file(QStringLiteral("Rawdata")), temp.file(QStringLiteral("p/Rawdata"))));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("p/Rawdata/Rawdata/m1/a.bin"))), QByteArray("a"));
}

TEST(CommonFiles, CopyAsksBeforeReplacingAFile)
{
    TempFolder temp;
    const QString source = temp.write(QStringLiteral("src/data.db"), "new");
    const QString target = temp.write(QStringLiteral("dest/data.db"), "old");
    struct Case {
        PromptAnswer answer;
        bool result;
        const char* content;
    };
    // Cancel returns false and keeps the old file; No skips the file but still returns true; Yes
    // replaces it.
    for (const Case& c : {Case{PromptAnswer::Cancel, false, "old"}, Case{PromptAnswer::No, true, "old"},
                          Case{PromptAnswer::Yes, true, "new"}}) {
        // Each case starts again from the old content and uses a fresh prompter holding only that
        // case's answer.
        temp.write(QStringLiteral("dest/data.db"), "old");
        FakePrompter prompter;
        prompter.answers = {c.answer};
        EXPECT_EQ(CopyFileOrFolder(source, temp.file(QStringLiteral("dest"))), c.result);
        EXPECT_EQ(readFileBytes(target), QByteArray(c.content));
        ASSERT_EQ(prompter.questions.size(), 1);
        // The question names the full path of the file that would be replaced.
        EXPECT_TRUE(prompter.questions[0].contains(target));
        // Only data.db may remain in dest after any answer, so no temporary or partial copy is
        // left.
        EXPECT_EQ(QDir(temp.file(QStringLiteral("dest"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"data.db"}));
    }
}

TEST(CommonFiles, CancelledCopyLeavesNoHalfWrittenFile)
{
    TempFolder temp;
    FakePrompter prompter;
    // The fake prompter cancels at the third progress update, partway through the 1 MiB file.
    prompter.cancelProgressAtUpdate = 3;
    temp.write(QStringLiteral("src/big.bin"), QByteArray(1 << 20, 'b'));
    EXPECT_FALSE(CopyFileOrFolder(temp.file(QStringLiteral("src")), temp.file(QStringLiteral("dest"))));
    // The progress display is ended exactly once even after a cancel, and dest holds no file.
    EXPECT_EQ(prompter.progressEnds, 1);
    EXPECT_TRUE(QDir(temp.file(QStringLiteral("dest"))).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The same through a caller's own progress function.
    int calls = 0;
    // The callback returns true on its first call and false on its second, which cancels the copy;
    // its two arguments are unused here.
    EXPECT_FALSE(CopyFileOrFolder(temp.file(QStringLiteral("src/big.bin")), temp.file(QStringLiteral("own.bin")),
                                  [&](qint64, qint64) { return ++calls < 2; }));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("own.bin"))));
    // Only folders remain in temp's root, and the listing is limited to files, so any partial
    // own.bin or temporary file would show here.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(CommonFiles, CopyRefusesAFolderIntoItselfAndMissingSources)
{
    TempFolder temp;
    FakePrompter prompter;
    temp.write(QStringLiteral("a/b/x.txt"), "x");
    // Copying a into its own child, onto itself, or to a new name inside itself is refused. a/b/a,
    // where a copy into a/b would have gone, is never created.
    EXPECT_FALSE(CopyFileOrFolder(temp.file(QStringLiteral("a")), temp.file(QStringLiteral("a/b"))));
    EXPECT_FALSE(CopyFileOrFolder(temp.file(QStringLiteral("a")), temp.file(QStringLiteral("a"))));
    EXPECT_FALSE(CopyFileOrFolder(temp.file(QStringLiteral("a")), temp.file(QStringLiteral("a/new"))));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("a/b/a"))));
    // A missing source and an empty path both give false.
    EXPECT_FALSE(CopyFileOrFolder(temp.file(QStringLiteral("missing")), temp.file(QStringLiteral("dest"))));
    EXPECT_FALSE(CopyFileOrFolder(QString(), temp.file(QStringLiteral("dest"))));
    // A file copied onto itself stays as it is.
    EXPECT_TRUE(CopyFileOrFolder(temp.file(QStringLiteral("a/b/x.txt")), temp.file(QStringLiteral("a/b"))));
    EXPECT_EQ(readFileBytes(temp.file(QStringLiteral("a/b/x.txt"))), QByteArray("x"));
}

} // namespace

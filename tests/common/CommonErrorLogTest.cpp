// The coded error reporter: the box, the debug line and the log file's lines.
#include "common/KXException.h"
#include "common/MM_Common.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempFolder.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Sets the log path for one test and clears it again.
struct LogPath {
    // Assigns the global log path that LogError and LogErrorQuiet read. The destructor empties it
    // again, so no later test inherits a path. An empty path is exactly what the first test relies
    // on.
    explicit LogPath(const QString& path) { ErrorLogFileName = path; }
    ~LogPath() { ErrorLogFileName.clear(); }
};

// The pattern is read as Latin-1 and may match anywhere in the text, so every caller anchors it
// with ^ and $ to check the whole message.
bool matches(const QString& text, const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

TEST(CommonErrorLog, EmptyLogPathShowsTheBoxThenAsksForALogFileAndWritesNothing)
{
    TempFolder temp;
    FakePrompter prompter;
    // With an empty path the error's box still comes first, then a second box asks for a log file;
    // nothing goes to the debug output.
    LogPath none({});
    LogError(QStringLiteral("Window not found"), 6, true, false);
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_TRUE(matches(prompter.messages[0], "^\\d\\d:\\d\\d:\\d\\d: Window not found \\(6\\)$"))
        << prompter.messages[0].toStdString();
    EXPECT_EQ(prompter.messages[1], QStringLiteral("You must specify a logfile!"));
    EXPECT_TRUE(prompter.debugLines.isEmpty());
}

TEST(CommonErrorLog, CreatesMissingFoldersAndAppendsOneCrLfLinePerCall)
{
    TempFolder temp;
    FakePrompter prompter;
    const QString path = temp.file(QStringLiteral("a/b/errorlog.txt"));
    LogPath log(path);
    // The box text reads "HH:MM:SS: text (7)", while the file line reads "YYYY-MM-DD HH:MM:SS: (7)
    // text" and ends in CR LF on this platform too.
    LogError(QStringLiteral("Problem executing database query"), 7, true, false);
    ASSERT_TRUE(QFileInfo::exists(path));
    const QByteArray first = readFileBytes(path);
    EXPECT_TRUE(matches(QString::fromLatin1(first),
                        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: \\(7\\) Problem executing database query\\r\\n$"))
        << first.toStdString();
    LogError(QStringLiteral("Window not found"), 6, true, false);
    const QByteArray both = readFileBytes(path);
    // The second call must append: the first line stays as the file's prefix, and what follows it
    // is exactly one more line.
    ASSERT_TRUE(both.startsWith(first));
    EXPECT_TRUE(matches(QString::fromLatin1(both.mid(first.size())),
                        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: \\(6\\) Window not found\\r\\n$"));
    // Both calls also show their box; messagesWithoutTime lets them be compared without their
    // varying leading clock time.
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_EQ(prompter.messagesWithoutTime(),
              QStringList({QStringLiteral("Problem executing database query (7)"), QStringLiteral("Window not found (6)")}));
}

TEST(CommonErrorLog, BoxOnlyCodesWriteNothing)
{
    TempFolder temp;
    FakePrompter prompter;
    const QString path = temp.file(QStringLiteral("errorlog.txt"));
    LogPath log(path);
    // With a false third argument the box is still shown, but no log file is created.
    LogError(QStringLiteral("Mismatching length"), 8, false, false);
    LogError(QStringLiteral("Missmatching length"), 9, false, false);
    EXPECT_EQ(prompter.messagesWithoutTime(),
              QStringList({QStringLiteral("Mismatching length (8)"), QStringLiteral("Missmatching length (9)")}));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(CommonErrorLog, QuietReportGoesToTheDebugOutputAndTheFileWithoutABox)
{
    TempFolder temp;
    FakePrompter prompter;
    const QString path = temp.file(QStringLiteral("errorlog.txt"));
    LogPath log(path);
    // The quiet call shows no box. Its text, in the box's format, goes once to the debug output,
    // and the file line is written in the same form LogError uses.
    LogErrorQuiet(QStringLiteral("Unable to remove temporary files"), 0);
    EXPECT_TRUE(prompter.messages.isEmpty());
    ASSERT_EQ(prompter.debugLines.size(), 1);
    EXPECT_TRUE(matches(prompter.debugLines[0], "^\\d\\d:\\d\\d:\\d\\d: Unable to remove temporary files \\(0\\)$"));
    EXPECT_TRUE(matches(QString::fromLatin1(readFileBytes(path)),
                        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: \\(0\\) Unable to remove temporary files\\r\\n$"));
}

TEST(CommonErrorLog, LinesAreWindows1252AndOneReportIsOneLine)
{
    TempFolder temp;
    FakePrompter prompter;
    const QString path = temp.file(QStringLiteral("errorlog.txt"));
    LogPath log(path);
    // A file name from outside with a line break must not forge a second log line.
    LogError(QStringLiteral("Attempted to read a non-existant file: /d/\u00e9t\u00e9\u20ac\r\n2020-01-01 00:00:00: (9) x"), 4,
             true, true);
    // The CR and the LF inside the text each become a space, so the file holds a single CR LF. The
    // accented letters and the euro sign are stored as the single Windows-1252 bytes the expected
    // text shows.
    const QByteArray bytes = readFileBytes(path);
    EXPECT_EQ(bytes.count("\r\n"), 1);
    EXPECT_TRUE(bytes.contains("/d/\xe9t\xe9\x80  2020-01-01 00:00:00: (9) x\r\n")) << bytes.toStdString();
}

TEST(CommonErrorLog, ALogFileThatCannotBeWrittenRaises)
{
    TempFolder temp;
    FakePrompter prompter;
    // A plain file sits where the log's folder would be, so that folder cannot be created and the
    // write raises FileIOException.
    temp.write(QStringLiteral("plainfile"), "x");
    LogPath log(temp.file(QStringLiteral("plainfile/errorlog.txt")));
    EXPECT_THROW(LogError(QStringLiteral("Window not found"), 6, true, true), FileIOException);
    // A folder given as the log path cannot be opened as a file and raises too; both LogPath
    // objects empty the path when the test ends.
    LogPath folder(temp.path());
    EXPECT_THROW(LogError(QStringLiteral("Window not found"), 6, true, true), FileIOException);
}

} // namespace

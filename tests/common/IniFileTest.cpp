// The ini-file class: lookup rules, kept content, line ends and the exact bytes written.
#include "common/IniFile.h"
#include "common/KXException.h"
#include "tests/support/TempFolder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Section and key names ignore case. A value is everything after the first equals sign with outer
// blanks trimmed, so Path keeps its second equals sign and Quoted keeps its quotes. readInteger
// reads a $ prefix as hexadecimal ($1F is 31) and returns the default for unparsable or empty
// text, though valueExists still reports the empty key; readBool reads 2 as true.
TEST(IniFile, SectionsAndKeysAreCaseInsensitiveAndValuesRaw)
{
    TempFolder temp;
    const QString path = temp.write(QStringLiteral("s.ini"), "[Main]\r\nStorage = 2 \r\nPath=C:\\x=y\r\n"
                                                               "Float=1.5\r\nHex=$1F\r\nBad=12a\r\nEmpty=\r\n"
                                                               "Quoted=\"a b\"\r\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("MAIN"), QStringLiteral("storage")), QStringLiteral("2"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("main"), QStringLiteral("STORAGE"), -1), 2);
    EXPECT_EQ(ini.readString(QStringLiteral("Main"), QStringLiteral("Path")), QStringLiteral("C:\\x=y"));
    EXPECT_EQ(ini.readString(QStringLiteral("Main"), QStringLiteral("Quoted")), QStringLiteral("\"a b\""));
    EXPECT_DOUBLE_EQ(ini.readFloat(QStringLiteral("Main"), QStringLiteral("Float"), 0), 1.5);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Main"), QStringLiteral("Hex"), 0), 31);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Main"), QStringLiteral("Bad"), 7), 7);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Main"), QStringLiteral("Empty"), 7), 7);
    EXPECT_EQ(ini.readString(QStringLiteral("Main"), QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.readString(QStringLiteral("Other"), QStringLiteral("Storage"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_TRUE(ini.readBool(QStringLiteral("Main"), QStringLiteral("Storage"), false));
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("mAIN")));
    EXPECT_TRUE(ini.valueExists(QStringLiteral("main"), QStringLiteral("EMPTY")));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("main"), QStringLiteral("nothing")));
}

TEST(IniFile, ReadsCrLfAndCrAndLfLineEnds)
{
    TempFolder temp;
    for (const char* end : {"\r\n", "\r", "\n"}) {
        // Each line-end style gets the same layout with a blank line between sections, and byte E9
        // must read back as é.
        QByteArray bytes = QByteArray("[A]") + end + "x=1" + end + end + "[B]" + end + "y=caf\xe9" + end;
        const IniFile ini(temp.write(QStringLiteral("e.ini"), bytes));
        EXPECT_EQ(ini.readSections(), QStringList({"A", "B"}));
        EXPECT_EQ(ini.readString(QStringLiteral("A"), QStringLiteral("x")), QStringLiteral("1"));
        EXPECT_EQ(ini.readString(QStringLiteral("B"), QStringLiteral("y")), QStringLiteral("caf\u00e9"));
    }
}

// The file has a comment before any section, a duplicate Left and bare LF line ends. Updating
// rewrites the first Left in place and drops the later one. It keeps comments and unknown keys
// where they stood, appends the new section at the end and strips line breaks from written
// strings. True is written as 1, the euro sign as byte 80 hex and a character with no 8-bit form
// as a question mark, with CRLF throughout and a blank line between sections.
TEST(IniFile, KeepsOrderUnknownKeysAndCommentsAndWritesExactBytes)
{
    TempFolder temp;
    const QString path = temp.write(QStringLiteral("d/u.ini"), "; made by hand\n[Window]\nLeft=10\n; note\nUnknown=keep\n"
                                                                 "Left=99\n\n[Data]\nB=2\nA=1\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readSection(QStringLiteral("window")), QStringList({"Left", "Unknown"}));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Window"), QStringLiteral("Left"), 0), 10); // the first one wins
    EXPECT_FALSE(ini.isModified());
    ini.writeInteger(QStringLiteral("WINDOW"), QStringLiteral("left"), 20);
    ini.writeString(QStringLiteral("New"), QStringLiteral("Text"), QStringLiteral("two\r\nlines\n"));
    ini.writeFloat(QStringLiteral("New"), QStringLiteral("F"), 0.25);
    ini.writeBool(QStringLiteral("New"), QStringLiteral("B"), true);
    ini.writeString(QStringLiteral("Data"), QStringLiteral("A"), QStringLiteral("\u20ac \u4e2d"));
    EXPECT_TRUE(ini.isModified());
    ini.updateFile();
    EXPECT_FALSE(ini.isModified());
    EXPECT_EQ(readFileBytes(path), QByteArray("; made by hand\r\n[Window]\r\nLeft=20\r\n; note\r\nUnknown=keep\r\n\r\n"
                                              "[Data]\r\nB=2\r\nA=\x80 ?\r\n\r\n[New]\r\nText=twolines\r\nF=0.25\r\nB=1\r\n"));
    const IniFile again(path);
    EXPECT_EQ(again.readString(QStringLiteral("new"), QStringLiteral("text")), QStringLiteral("twolines"));

    // These calls change only the buffer; toBytes shows the result unwritten, with no blank line
    // after the last section.
    ini.deleteKey(QStringLiteral("data"), QStringLiteral("b"));
    ini.eraseSection(QStringLiteral("NEW"));
    EXPECT_EQ(ini.toBytes(), QByteArray("; made by hand\r\n[Window]\r\nLeft=20\r\n; note\r\nUnknown=keep\r\n\r\n"
                                        "[Data]\r\nA=\x80 ?\r\n"));
}

TEST(IniFile, WritingTheSameValueChangesNothing)
{
    TempFolder temp;
    IniFile ini(temp.write(QStringLiteral("same.ini"), "[S]\r\nk=v\r\n"));
    // The key matches case-insensitively and the value is unchanged, so the modified flag must
    // stay clear.
    ini.writeString(QStringLiteral("s"), QStringLiteral("K"), QStringLiteral("v"));
    EXPECT_FALSE(ini.isModified());
}

TEST(IniFile, MissingFileIsEmptyAndUpdateCreatesIt)
{
    TempFolder temp;
    // The parent folders do not exist; updateFile must create them.
    const QString path = temp.file(QStringLiteral("new/folder/x.ini"));
    IniFile ini(path);
    EXPECT_TRUE(ini.readSections().isEmpty());
    ini.writeInteger(QStringLiteral("S"), QStringLiteral("n"), -3);
    ini.updateFile();
    EXPECT_EQ(readFileBytes(path), QByteArray("[S]\r\nn=-3\r\n"));
}

TEST(IniFile, AFailedUpdateLeavesTheOldFile)
{
    TempFolder temp;
    const QString path = temp.write(QStringLiteral("keep.ini"), "[S]\r\nk=old\r\n");
    IniFile ini(path);
    ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QString(200000, QLatin1Char('n')));
    // A file-size limit makes the write fail part-way, as a full disk would.
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // SIGXFSZ is ignored so that writing past the 4096-byte limit returns an error instead of
    // ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(ini.updateFile(), FileIOException);
    // Limit and handler are restored before the checks so later tests can write freely.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(readFileBytes(path), QByteArray("[S]\r\nk=old\r\n"));
    // Hidden files are listed too, so a leftover partial or temporary file would fail this check.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"keep.ini"}));
}

} // namespace

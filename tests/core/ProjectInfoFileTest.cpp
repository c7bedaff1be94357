// The project file written beside a downloaded project and the reader of its folder name.
#include "core/model/DownloadedProjectFile.h"
#include "common/KXException.h"
#include "tests/support/TempFolder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QString testData(const QString& name)
{
    return qEnvironmentVariable("KX_TEST_DATA") + QStringLiteral("/projects/") + name;
}

TEST(DownloadedProjectFile, WritesTheGoldenFile)
{
    TempFolder t;
    const QString file = t.file("new/sub/Line1_1234.brontavane");
    writeProjectInfoFile("Line1_1234_2012-06-12_10-15-00", file, "1234");
    EXPECT_EQ(readFileBytes(file).toStdString(), readFileBytes(testData("Line1_1234.brontavane")).toStdString());
    const auto r = readProjectFileDirValue(file);
    EXPECT_EQ(r.status, TProjectFileDirResult::Ok);
    EXPECT_EQ(r.value, "Line1_1234_2012-06-12_10-15-00");
}

TEST(DownloadedProjectFile, RefusesAFolderNameThatIsNotOneComponent)
{
    TempFolder t;
    for (const char* bad : {"..", "a/b", "/abs", "", "a\\b"}) {
        EXPECT_THROW(writeProjectInfoFile(bad, t.file("p.brontavane"), "1"), KXException) << bad;
        EXPECT_FALSE(QFileInfo::exists(t.file("p.brontavane")));
    }
}

struct ReadCase {
    const char* content; // nullptr: no file
    TProjectFileDirResult::Status status;
    const char* value;
};

class ReadProjectFileDirTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadProjectFileDirTest, ReadsTheFirstTrimmedFolder)
{
    TempFolder t;
    const QString file = t.file("x.QEVA");
    if (GetParam().content)
        t.write("x.QEVA", GetParam().content);
    const auto r = readProjectFileDirValue(file);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.value.toStdString(), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadProjectFileDirTest,
    ::testing::Values(
        ReadCase{nullptr, TProjectFileDirResult::Missing, ""},
        ReadCase{"<Project><ProjectFileDir> \t P1 \r\n</ProjectFileDir><ProjectFileDir>P2</ProjectFileDir></Project>",
                 TProjectFileDirResult::Ok, "P1"},
        ReadCase{"<Project><Version>1.0</Version></Project>", TProjectFileDirResult::Ok, ""},
        ReadCase{"<Project><Sub><ProjectFileDir>deep</ProjectFileDir></Sub></Project>", TProjectFileDirResult::Ok, ""},
        ReadCase{"<Projects><ProjectFileDir>P</ProjectFileDir></Projects>", TProjectFileDirResult::Malformed, ""},
        ReadCase{"garbage", TProjectFileDirResult::Malformed, ""},
        ReadCase{"<Project><ProjectFileDir>P</ProjectFileDir>", TProjectFileDirResult::Malformed, ""}));

} // namespace

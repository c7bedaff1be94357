/*
 * Tests reading and writing the project group list as XML. parseProjectGroupsXml turns bytes into
 * a TProjectGroupsXml that holds a status and the groups, and writeProjectGroupsXml turns groups
 * back into bytes. Golden files fix the exact written bytes, and those bytes must read back to the
 * same entries and write out to the same bytes again. Further cases cover the older form without
 * folderName, elements the parser does not know, malformed or wrongly rooted input, characters XML
 * cannot hold, line breaks inside attributes and the accepted spellings of boolean attributes.
 */
#include "core/model/ProjectGroupsFile.h"
#include "common/XmlDocumentText.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Golden files are looked up in the projects subfolder of the folder named by the environment
// variable KX_TEST_DATA.
QString testData(const QString& name)
{
    return qEnvironmentVariable("KX_TEST_DATA") + QStringLiteral("/projects/") + name;
}

// The entries need escaping in the written file: angle brackets, an ampersand and double quotes
// appear in names, and paths contain spaces. There is also a group with no projects, plus both a
// linked and a stored project whose booleans are given as text.
std::vector<TProjectGroupListEntry> threeGroups()
{
    return {
        {"Survey 2012",
         "/data/KXprojects/Survey 2012",
         {{"Line 1 <north>", "project.db", "/data/KXprojects/Survey 2012", "Line1", "false", "true"},
          {"Dam", "/mnt/usb/dam/project.db", "/mnt/usb", "dam", "true", "false"}}},
        {"new project group", "/data/KXprojects/new project group", {}},
        {"B&W \"test\"", "/data/KXprojects/B&W", {{"x", "x0.db", "/data/KXprojects/B&W", "x", "false", "false"}}},
    };
}

// Compares field by field so that a failure names the field. The ASSERTs on sizes return from this
// helper before indexing past the shorter list.
void expectSame(const std::vector<TProjectGroupListEntry>& a, const std::vector<TProjectGroupListEntry>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t g = 0; g < a.size(); ++g) {
        EXPECT_EQ(a[g].groupname, b[g].groupname);
        EXPECT_EQ(a[g].path, b[g].path);
        ASSERT_EQ(a[g].projects.size(), b[g].projects.size());
        for (size_t p = 0; p < a[g].projects.size(); ++p) {
            const auto& x = a[g].projects[p];
            const auto& y = b[g].projects[p];
            EXPECT_EQ(x.name, y.name);
            EXPECT_EQ(x.filePath, y.filePath);
            EXPECT_EQ(x.workDir, y.workDir);
            EXPECT_EQ(x.folderName, y.folderName);
            EXPECT_EQ(x.isLinked, y.isLinked);
            EXPECT_EQ(x.hasRawData, y.hasRawData);
        }
    }
}

// Pairs a golden file name with a function that builds the expected groups, so the empty list can
// be given as a lambda.
struct GoldenCase {
    const char* file;
    std::vector<TProjectGroupListEntry> (*groups)();
};

class ProjectGroupsGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ProjectGroupsGoldenTest, WritesTheGoldenBytesAndReadsThemBack)
{
    const QByteArray golden = readFileBytes(testData(GetParam().file));
    ASSERT_FALSE(golden.isEmpty());
    const auto groups = GetParam().groups();
    // The written bytes must equal the golden ones exactly. Both sides are compared as std::string
    // so that a failure prints readable text.
    EXPECT_EQ(writeProjectGroupsXml(groups).toStdString(), golden.toStdString());
    const TProjectGroupsXml back = parseProjectGroupsXml(golden);
    ASSERT_EQ(back.status, TProjectGroupsXml::Ok);
    expectSame(back.groups, groups);
    // Writing what was parsed gives the golden bytes again, so one read and write cycle changes
    // nothing.
    EXPECT_EQ(writeProjectGroupsXml(back.groups), golden);
}

INSTANTIATE_TEST_SUITE_P(Table, ProjectGroupsGoldenTest,
                         ::testing::Values(GoldenCase{"projects-three-groups.qevaproj", &threeGroups},
                                           GoldenCase{"projects-empty.qevaproj",
                                                      [] { return std::vector<TProjectGroupListEntry>{}; }}));

TEST(ProjectGroupsFile, OlderFormWithoutFolderNameTakesTheName)
{
    const auto r = parseProjectGroupsXml("<Projectgroups><Projectgroup groupname=\"g\" path=\"/g\">"
                                         "<Project name=\"P1\" filePath=\"a.db\" workDir=\"/g\" isLinked=\"false\" hasRawData=\"false\"/>"
                                         "<Project name=\"P2\" folderName=\"\" filePath=\"b.db\"/>"
                                         "</Projectgroup></Projectgroups>");
    ASSERT_EQ(r.status, TProjectGroupsXml::Ok);
    ASSERT_EQ(r.groups.size(), 1u);
    ASSERT_EQ(r.groups[0].projects.size(), 2u);
    // P1 has no folderName attribute and takes its name instead. P2's attribute is present but
    // empty and stays empty, so only a missing attribute triggers the fallback.
    EXPECT_EQ(r.groups[0].projects[0].folderName, "P1");
    EXPECT_EQ(r.groups[0].projects[1].folderName, ""); // present but empty stays empty
}

// Unknown elements are skipped together with everything inside them. The Projectgroup nested in
// Note and the Project nested in Extra are not read, and stray text between elements does not
// disturb the parse.
TEST(ProjectGroupsFile, SkipsForeignElementsWithTheirContent)
{
    const auto r = parseProjectGroupsXml(
        "<?xml version=\"1.0\"?>\n<Projectgroups>\n  <Note><Projectgroup groupname=\"hidden\" path=\"/h\"/></Note>\n"
        "  <Projectgroup groupname=\"g\" path=\"/g\">\n    <Extra><Project name=\"deep\"/></Extra>text"
        "    <Project name=\"P\" filePath=\"p.db\" workDir=\"/g\" folderName=\"P\" isLinked=\"false\" hasRawData=\"true\"/>\n"
        "  </Projectgroup>\n</Projectgroups>\n");
    ASSERT_EQ(r.status, TProjectGroupsXml::Ok);
    ASSERT_EQ(r.groups.size(), 1u);
    EXPECT_EQ(r.groups[0].groupname, "g");
    ASSERT_EQ(r.groups[0].projects.size(), 1u);
    EXPECT_EQ(r.groups[0].projects[0].name, "P");
}

struct BadCase {
    const char* content;
    TProjectGroupsXml::Status status;
};

class BadProjectGroupsTest : public ::testing::TestWithParam<BadCase> {};

// Every refused input, whatever its status, must give an empty group list, so a caller never gets
// a partial list.
TEST_P(BadProjectGroupsTest, IsRefusedWithoutGroups)
{
    const auto r = parseProjectGroupsXml(GetParam().content);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_TRUE(r.groups.empty());
}

// Plain text, empty input, unclosed elements and a second root are not well formed. A lower-case
// root and a Project document parse but are refused as WrongRoot, so the root name is matched case
// sensitively.
INSTANTIATE_TEST_SUITE_P(
    Table, BadProjectGroupsTest,
    ::testing::Values(BadCase{"this is no XML", TProjectGroupsXml::NotWellFormed},
                      BadCase{"", TProjectGroupsXml::NotWellFormed},
                      BadCase{"<Projectgroups><Projectgroup groupname=\"g\" path=\"/g\">", TProjectGroupsXml::NotWellFormed},
                      BadCase{"<Projectgroups/><second/>", TProjectGroupsXml::NotWellFormed},
                      BadCase{"<projectgroups/>", TProjectGroupsXml::WrongRoot},
                      BadCase{"<Project><ProjectFileDir>x</ProjectFileDir></Project>", TProjectGroupsXml::WrongRoot}));

TEST(ProjectGroupsFile, CharactersXmlCannotHoldAreLeftOut)
{
    // The literal is split so that the hex escapes do not swallow the letters that follow them.
    // The control characters 0x01 and 0x1f cannot appear in XML 1.0, so they are dropped on
    // writing, and the name reads back as abc.
    std::vector<TProjectGroupListEntry> groups{{QStringLiteral("a\x01" "b\x1f" "c"), "/g", {}}};
    const QByteArray bytes = writeProjectGroupsXml(groups);
    const auto r = parseProjectGroupsXml(bytes);
    ASSERT_EQ(r.status, TProjectGroupsXml::Ok);
    EXPECT_EQ(r.groups[0].groupname, "abc");
}

TEST(ProjectGroupsFile, LineBreaksInNamesStayInsideTheirAttribute)
{
    std::vector<TProjectGroupListEntry> groups{{QStringLiteral("two\nlines\r"), "/g", {}}};
    const QByteArray bytes = writeProjectGroupsXml(groups);
    // declaration, root start, the group element, root end: the breaks of the name are escaped
    EXPECT_EQ(bytes.count("\r\n"), 4);
    // Equal counts of bare newlines and CRLF pairs mean that every newline in the output ends a
    // line. A raw newline from the name would raise this count to five.
    EXPECT_EQ(bytes.count('\n'), 4);
    const auto r = parseProjectGroupsXml(bytes);
    ASSERT_EQ(r.status, TProjectGroupsXml::Ok);
    EXPECT_EQ(r.groups[0].groupname, QStringLiteral("two\nlines\r"));
}

TEST(ProjectGroupsFile, BooleanAttributes)
{
    // The words true and False and the numbers -1 and 0 are accepted. Anything else, including an
    // empty value, gives std::nullopt, so a bad value can be told apart from false.
    EXPECT_EQ(listFileBoolean("true"), true);
    EXPECT_EQ(listFileBoolean("False"), false);
    EXPECT_EQ(listFileBoolean("-1"), true);
    EXPECT_EQ(listFileBoolean("0"), false);
    EXPECT_EQ(listFileBoolean(""), std::nullopt);
    EXPECT_EQ(listFileBoolean("yes"), std::nullopt);
}

} // namespace

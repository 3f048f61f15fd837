#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/apputil/apputil.h"
#include "tests/platform/TempFolder.h"

namespace {

std::string Fixture(const char* name) { return std::string(DBU_APPUTIL_FIXTURES) + "/" + name; }

// Name and chosen attribute of every node of a collection, in order.
std::vector<std::string> Names(apputil::XMLNodeCollection collection, const char* attribute) {
    std::vector<std::string> names;
    apputil::XMLNode node;
    while (names.size() < static_cast<std::size_t>(collection.GetCount()) && collection.GetNext(node)) {
        CString name, value;
        node.GetName(name);
        node.GetAttribute(attribute, value);
        names.push_back(name.str() + "=" + value.str());
    }
    return names;
}

TEST(XML, CollectionsYieldElementsOnlyInDocumentOrder) {
    apputil::XMLDocument document;
    ASSERT_TRUE(document.OpenFile(Fixture("manifest.xml").c_str())) << document.GetLastError().str();

    apputil::XMLNodeCollection versions(document);
    EXPECT_EQ(versions.GetCount(), 2);  // the document element's children: no comment, PI or white space
    EXPECT_EQ(Names(apputil::XMLNodeCollection(document), "Version"),
              (std::vector<std::string>{"DatabaseVersion=23.0", "DatabaseVersion=24.0"}));

    apputil::XMLNode version;
    ASSERT_TRUE(versions.GetNext(version));
    apputil::XMLNodeCollection builds(version);
    EXPECT_EQ(Names(apputil::XMLNodeCollection(version), "Build"), (std::vector<std::string>{"DatabaseBuild=2300"}));
    apputil::XMLNode build;
    ASSERT_TRUE(builds.GetNext(build));
    EXPECT_FALSE(builds.GetNext(build));
    EXPECT_EQ(Names(apputil::XMLNodeCollection(build), "Missing"), (std::vector<std::string>{"SQL=", "SQL="}));

    ASSERT_TRUE(versions.GetNext(version));
    CString value("old");
    version.GetAttribute("Note", value);
    EXPECT_STREQ(value, "");
    version.GetAttribute("NoSuchAttribute", value);
    EXPECT_STREQ(value, "");
    apputil::XMLNodeCollection empty(version);
    ASSERT_EQ(empty.GetCount(), 1);
    apputil::XMLNode emptyBuild;
    ASSERT_TRUE(empty.GetNext(emptyBuild));
    EXPECT_EQ(apputil::XMLNodeCollection(emptyBuild).GetCount(), 0);
    EXPECT_FALSE(versions.GetNext(version));
}

TEST(XML, TextIsWholeAndUntrimmed) {
    apputil::XMLDocument document;
    ASSERT_TRUE(document.OpenFile(Fixture("manifest.xml").c_str()));
    apputil::XMLNodeCollection versions(document);
    apputil::XMLNode version, build, sql;
    ASSERT_TRUE(versions.GetNext(version));
    apputil::XMLNodeCollection builds(version);
    ASSERT_TRUE(builds.GetNext(build));
    apputil::XMLNodeCollection statements(build);

    CString text;
    ASSERT_TRUE(statements.GetNext(sql));
    sql.GetText(text);
    EXPECT_STREQ(text, "SELECT 1\nGO\nSELECT 2");  // a comment does not cut it; line ends as XML reads them
    ASSERT_TRUE(statements.GetNext(sql));
    sql.GetText(text);
    EXPECT_STREQ(text, "IF 1 < 2 PRINT 'a & b' -- & more ");  // CDATA and text joined, blanks kept
    CString whole;
    build.GetText(whole);
    EXPECT_NE(whole.Find("SELECT 1"), -1);  // a parent's text holds its children's
}

TEST(XML, FailuresAreExplained) {
    dbutest::TempFolder temp;
    struct Case {
        std::string path;
        const char* error;
    };
    const Case cases[] = {
        {temp / "missing.xml", "No such file or directory"},
        {temp.Write("bad.xml", "<a>\n<b>\n</a>\n"), "Line 3: Start-end tags mismatch."},
        {temp.Write("empty.xml", ""), "No document element found"},
        {temp.Write("noroot.xml", "<!-- only a comment -->"), "No document element found"},
    };
    for (const Case& c : cases) {
        apputil::XMLDocument document;
        EXPECT_FALSE(document.OpenFile(c.path.c_str())) << c.path;
        EXPECT_NE(document.GetLastError().Find(c.error), -1) << document.GetLastError().str();
        EXPECT_EQ(apputil::XMLNodeCollection(document).GetCount(), 0);
    }
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "interfaces/apputil/apputil.h"
#include "tests/platform/TempFolder.h"

namespace {

std::string Fixture(const char* name) {
    return std::string(DBU_APPUTIL_FIXTURES) + "/" + name;
}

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
        {temp.Write("bad.xml", "<a>\n<b>\n</a>\n"), "Line 3: mismatched tag."},
        {temp.Write("empty.xml", ""), "Line 1: no element found."},
        {temp.Write("noroot.xml", "<!-- only a comment -->"), "Line 1: no element found."},
        {temp.Write("tworoots.xml", "<a><b>1</b></a>\n<a><b>2</b></a>\n"), "Line 2: junk after document element."},
        {temp.Write("trailing.xml", "<a/>\ntext after the root\n"), "Line 2: junk after document element."},
        {temp.Write("ampersand.xml", "<a>\nSELECT 1 & 2</a>"), "Line 2: not well-formed (invalid token)."},
        {temp.Write("duplicate.xml", "<a>\n<b x=\"1\" x=\"2\"/></a>"), "Line 2: duplicate attribute."},
        {temp.Write("control.xml", "<a>\n\x01</a>"), "Line 2: not well-formed (invalid token)."},
        {temp.Write("badutf8.xml", "<a>\n\xC3\x28</a>"), "Line 2: not well-formed (invalid token)."},
        {temp.Write("badlatin.xml", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a>\x81</a>"),
         "Line 2: not well-formed (invalid token)."},
        {temp.Write("ebcdic.xml", "<?xml version=\"1.0\" encoding=\"EBCDIC-US\"?><a/>"),
         "the encoding \"EBCDIC-US\" is not supported"},
        {temp.Write("doctype.xml", "<!DOCTYPE a [<!ENTITY e \"x\">]>\n<a>&e;</a>"),
         "a document type declaration is not allowed"},
        {temp.Write("utf16.xml", std::string("\xFF\xFE<\0a\0/\0>\0", 10)), "UTF-16 is not supported"},
        {temp / ".", "It is not a regular file."},
        {"/dev/zero", "It is not a regular file."},
    };
    for (const Case& c : cases) {
        apputil::XMLDocument document;
        EXPECT_FALSE(document.OpenFile(c.path.c_str())) << c.path;
        EXPECT_NE(document.GetLastError().Find(c.error), -1) << document.GetLastError().str();
        EXPECT_EQ(apputil::XMLNodeCollection(document).GetCount(), 0);
    }
}

TEST(XML, DeclaredSingleByteEncodingsAreReadAsSuch) {
    dbutest::TempFolder temp;
    struct Case {
        const char* encoding;
        std::string text;      // the element's bytes in that encoding
        const char* expected;  // as UTF-8
    };
    const Case cases[] = {
        {"ISO-8859-1", "caf\xE9 \x80", "caf\xC3\xA9 \xC2\x80"},
        {"windows-1252", "caf\xE9 \x80 \x93q\x94", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"utf-8", "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        std::string path =
            temp.Write(std::string(c.encoding) + ".xml", std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                                                             "\"?>\n<a><b>" + c.text + "</b></a>\n");
        apputil::XMLDocument document;
        ASSERT_TRUE(document.OpenFile(path.c_str())) << c.encoding << ": " << document.GetLastError().str();
        apputil::XMLNodeCollection children(document);
        apputil::XMLNode b;
        ASSERT_TRUE(children.GetNext(b));
        CString text;
        b.GetText(text);
        EXPECT_EQ(text.str(), c.expected) << c.encoding;
    }
}

TEST(XML, DeepNestingIsReadWithoutRecursion) {
    dbutest::TempFolder temp;
    constexpr int kDepth = 200000;
    std::string xml = "<a><SQL>";
    for (int i = 0; i < kDepth; ++i) xml += "<x>";
    xml += "deep";
    for (int i = 0; i < kDepth; ++i) xml += "</x>";
    xml += "tail</SQL></a>";
    std::string path = temp.Write("deep.xml", xml);
    apputil::XMLDocument document;
    ASSERT_TRUE(document.OpenFile(path.c_str())) << document.GetLastError().str();
    apputil::XMLNodeCollection children(document);
    apputil::XMLNode sql;
    ASSERT_TRUE(children.GetNext(sql));
    CString text;
    sql.GetText(text);
    EXPECT_EQ(text.str(), "deeptail");
}

TEST(XML, AFifoOrAHugeFileIsRefusedBeforeReading) {
    dbutest::TempFolder temp;
    std::string fifo = temp / "fifo.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string huge = temp.Write("huge.xml", "<a/>");
    ASSERT_EQ(::truncate(huge.c_str(), 256LL * 1024 * 1024 + 1), 0);  // sparse: nothing is written
    const std::pair<std::string, const char*> cases[] = {
        {fifo, "It is not a regular file."},
        {huge, "The file is larger than 256 MiB."},
    };
    for (const auto& [path, error] : cases) {
        apputil::XMLDocument document;
        EXPECT_FALSE(document.OpenFile(path.c_str()));
        EXPECT_EQ(document.GetLastError().str(), error);
    }
}

}  // namespace

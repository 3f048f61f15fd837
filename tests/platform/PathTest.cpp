#include <gtest/gtest.h>

#include "platform/win32/Path.h"

namespace {

TEST(JoinPath, PutsOneSeparatorAtTheSeam) {
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/Orvane", "DatabaseUpgrades.xml", "/data/Orvane/DatabaseUpgrades.xml"},
        {"/data/Orvane/", "DataServer", "/data/Orvane/DataServer"},
        {"/data", "/abs", "/data/abs"},  // a name is always appended, as PathAppend does
        {"/", "etc", "/etc"},
        {"", "file", "file"},
        {"dir", "", "dir/"},
        {"a b", "c d", "a b/c d"},
    };
    for (const Case& c : cases) EXPECT_EQ(dbu::JoinPath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}

}  // namespace

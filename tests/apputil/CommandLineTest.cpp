#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/apputil/apputil.h"
#include "platform/afx/CommandLine.h"

namespace {

struct Expect {
    const char* key;
    bool present;
    const char* value;
};

struct Case {
    std::vector<const char*> args;  // without the program name
    std::vector<Expect> expect;
};

void SetArgs(const std::vector<const char*>& args) {
    std::vector<const char*> argv{"dbupgrader"};
    argv.insert(argv.end(), args.begin(), args.end());
    AfxSetCommandLine(static_cast<int>(argv.size()), argv.data());
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {{"/Autorun"}, {{"Autorun", true, ""}, {"autorun", true, ""}, {"NoGrant", false, ""}}},
        {{"/DataSource:Live"}, {{"DataSource", true, "Live"}}},
        {{"-DataSource:Live"}, {{"datasource", true, "Live"}}},
        {{"-DataSource=Live"}, {{"DataSource", true, "Live"}}},
        {{"--DataSource=Live"}, {{"DataSource", true, "Live"}}},
        {{"-NoGrant"}, {{"NoGrant", true, ""}}},
        {{"/DataSource:"}, {{"DataSource", true, ""}}},              // present with an empty value
        {{"/DataSource: Live "}, {{"DataSource", true, " Live "}}},  // the value keeps its blanks
        {{"/UpgradePath:/srv/a b/DatabaseUpgrades.xml"}, {{"UpgradePath", true, "/srv/a b/DatabaseUpgrades.xml"}}},
        {{"/SQLPwd:a:b=c"}, {{"SQLPwd", true, "a:b=c"}}},  // the first separator ends the name
        {{"-Build=24:1"}, {{"Build", true, "24:1"}}},
        {{"/Build:1", "/BUILD:2"}, {{"Build", true, "2"}}},  // the last repeated key wins
        {{"DataSource:Live", "Autorun"}, {{"DataSource", false, ""}, {"Autorun", false, ""}}},  // no mark: no key
        {{"/", "-", "/:x"}, {{"", false, ""}}},
        {{}, {{"Autorun", false, ""}}},
    };
    return cases;
}

TEST(CommandLine, CommandLineInfoExGivesKeysAndValues) {
    for (const Case& c : Cases()) {
        SetArgs(c.args);
        apputil::CCommandLineInfoEx info;
        AfxParseCommandLine(info);
        for (const Expect& e : c.expect) {
            std::string where = std::string(c.args.empty() ? "(none)" : c.args[0]) + " key " + e.key;
            EXPECT_EQ(info.DoesKeyExist(e.key), e.present ? 1 : 0) << where;
            EXPECT_STREQ(info.GetKeyValue(e.key), e.present ? e.value : "") << where;
        }
    }
}

TEST(CommandLine, GetCommandLineArgReadsTheSameKeys) {
    for (const Case& c : Cases()) {
        SetArgs(c.args);
        for (const Expect& e : c.expect) {
            std::string where = std::string(c.args.empty() ? "(none)" : c.args[0]) + " key " + e.key;
            CString value("unchanged");
            EXPECT_EQ(apputil::GetCommandLineArg(e.key, value), e.present) << where;
            EXPECT_STREQ(value, e.present ? e.value : "unchanged") << where;
        }
    }
}

}  // namespace

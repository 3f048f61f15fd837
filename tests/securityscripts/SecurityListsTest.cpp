// The two statement lists built from the embedded scripts: the joined security text of
// security creation, and the scripts' part of an upgrade with and without Script For
// Hosting and NoGrant.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app/CDatabaseUpgraderApp.h"
#include "tests/plan/DataSourceFixture.h"
#include "tests/securityscripts/SecurityConfiguration.h"
#include "tests/support/ProductDatabase.h"
#include "tests/support/ScriptConfiguration.h"

namespace {

using dbutest::ScriptText;

std::vector<std::string> Split(const std::string& text) {
    return dbutest::SplitBatches(text);
}

const auto* const kConfiguration =
    ::testing::AddGlobalTestEnvironment(new DataSourceFixture(sectest::SecurityDataSourceXml("LocalServer")));

// The contract with the data-mining script: its first batch, and the comment after its last GO.
constexpr const char* kFirstOf143 = "IF OBJECT_ID(N'dbo.SplitAddress') IS NOT NULL DROP FUNCTION dbo.SplitAddress\r\n";
constexpr const char* kEndOf143 = "GO\r\n-- End of the data-mining objects\r\n";

std::vector<std::string> Strings(const CStringArray& statements) {
    std::vector<std::string> out;
    for (const CString& s : statements) out.push_back(s.str());
    return out;
}

class SecurityLists : public ::testing::Test {
protected:
    SecurityLists() { app.m_strDatabaseName = sectest::kDatabase; }

    std::vector<std::string> ExpandedBatches(int id) {
        CString text(ScriptText(id));
        app.ExpandPlaceholders(text);
        return Split(text.str());
    }

    std::vector<std::string> UpgradeList(bool hosting, bool noGrant) {
        app.m_strUpgradePath = DBU_SECURITY_FIXTURES "/manifest.xml";
        app.m_bScriptForHosting = hosting;
        app.m_bNoGrant = noGrant;
        CStringArray statements;
        UINT earliestBuild = 0;
        CString earliestVersion;
        app.ReadUpgradeManifest(statements, 2300, earliestBuild, earliestVersion);
        return Strings(statements);
    }

    CDatabaseUpgraderApp app;
};

bool Holds(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

bool AnyHolds(const std::vector<std::string>& list, const std::string& part) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

TEST_F(SecurityLists, TheDataMiningScriptKeepsItsSideOfTheJoins) {
    const std::string text = ScriptText(143);
    EXPECT_EQ(Split(text).front(), kFirstOf143);
    ASSERT_GE(text.size(), std::string(kEndOf143).size());
    EXPECT_EQ(text.substr(text.size() - std::string(kEndOf143).size()), kEndOf143);
}

// 153 and 143 end without a GO line: their last batches run on into the next script's first.
TEST_F(SecurityLists, TheJoinedSecurityTextRunsTwoPairsOfBatchesTogether) {
    CStringArray statements;
    app.BuildSecurityStatements(statements);
    const std::vector<std::string> list = Strings(statements);

    const std::vector<std::string> security = ExpandedBatches(142);
    const std::vector<std::string> login = ExpandedBatches(153);
    const std::vector<std::string> grants = ExpandedBatches(154);
    ASSERT_EQ(security.size(), 3u);
    ASSERT_EQ(login.size(), 3u);
    // 142 ends with a GO line: its line end goes in front of 153's first batch.
    std::vector<std::string> expectedStart = {security[0], security[1], security[2] + login[0], login[1],
                                              login[2] + kFirstOf143};
    ASSERT_GE(list.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 5), expectedStart);
    EXPECT_EQ(grants.front(), "GRANT EXECUTE ON [dbo].[ListDataMiningDatasources] TO [QuillexDM]\r\n");
    EXPECT_TRUE(Holds(list, "\r\n-- End of the data-mining objects\r\n" + grants.front()));
    for (std::size_t i = 1; i + 1 < grants.size(); ++i) EXPECT_TRUE(Holds(list, grants[i])) << i;
    // 156 is one batch and the last; the procedure call follows it separately.
    EXPECT_EQ(list.back(), "\r\n" + ScriptText(156));
    for (const std::string& placeholder : dbutest::kPlaceholders)
        EXPECT_FALSE(AnyHolds(list, placeholder)) << placeholder;
    EXPECT_TRUE(AnyHolds(list, "DECLARE @password varbinary(13) = 0x0102030405060708090A0B0C0D\r\n"));
    EXPECT_TRUE(AnyHolds(list, "DECLARE @salt nvarchar(11) = N'-1234567'\r\n"));
    EXPECT_FALSE(AnyHolds(list, "{CALL Security}"));
}

struct UpgradeCase {
    const char* name;
    bool hosting;
    bool noGrant;
    bool security;  // 153, 154, 142 and 156
    bool call;      // 136
};

void PrintTo(const UpgradeCase& c, std::ostream* os) {
    *os << c.name;
}

class UpgradeLists : public SecurityLists, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeLists, CarryTheSecurityScriptsSeparatelyOrNotAtAll) {
    const UpgradeCase& c = GetParam();
    const std::vector<std::string> list = UpgradeList(c.hosting, c.noGrant);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), "UPDATE [Version] SET [nBuild] = [nBuild]");

    for (const std::string& batch : ExpandedBatches(141)) EXPECT_TRUE(Holds(list, batch));
    EXPECT_TRUE(Holds(list, kFirstOf143)) << "143 starts a batch of its own";
    EXPECT_TRUE(Holds(list, "\r\n-- End of the data-mining objects\r\n"));
    for (int id : {153, 154, 142, 156}) {
        for (const std::string& batch : ExpandedBatches(id)) {
            if (batch.find_first_not_of("\r\n") == std::string::npos) continue;
            EXPECT_EQ(Holds(list, batch), c.security) << id << ": " << batch.substr(0, 60);
        }
    }
    EXPECT_EQ(AnyHolds(list, "CREATE LOGIN"), c.security);
    EXPECT_EQ(AnyHolds(list, "GRANT "), c.security);

    const std::vector<std::string> call = ExpandedBatches(136);
    ASSERT_EQ(call.size(), 4u);
    EXPECT_NE(call[2].find("ALTER DATABASE [Quillex] SET COMPATIBILITY_LEVEL"), std::string::npos);
    if (c.call) {
        ASSERT_GE(list.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(list.end() - 4, list.end()), call) << "the security call comes last";
    } else {
        EXPECT_FALSE(AnyHolds(list, "{CALL Security}"));
        EXPECT_FALSE(AnyHolds(list, "**NO_TRANSACTION**"));
        EXPECT_FALSE(AnyHolds(list, "COMPATIBILITY_LEVEL"));
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, UpgradeLists,
                         ::testing::Values(UpgradeCase{"Upgrade", false, false, true, true},
                                           UpgradeCase{"NoGrant", false, true, true, false},
                                           UpgradeCase{"ScriptForHosting", true, false, false, false},
                                           UpgradeCase{"ScriptForHostingAndNoGrant", true, true, false, false}),
                         [](const ::testing::TestParamInfo<UpgradeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

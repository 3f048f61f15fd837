#include "tools/localserver/LocalServerTool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "libs/sqlstore/local/server/OsAccount.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "tests/localserver/TempFolder.h"
#include "tools/localserver/SqlCommands.h"

namespace dbu::localserver {
namespace {

using sqlstore::local::server::ServerFolder;
using ::testing::HasSubstr;
using ::testing::Not;

struct ToolRun {
    int code;
    std::string out, err;
};

ToolRun Tool(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int code = RunLocalServerTool(args, {in, out, err});
    return {code, out.str(), err.str()};
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
};

class ToolUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ToolUsageTest, WrongUsageExitsWithTwoAndShowsTheUsage) {
    const ToolRun run = Tool(GetParam().args, "pw\n");
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_THAT(run.err, HasSubstr("Usage: dbu-localserver"));
    EXPECT_THAT(run.err, Not(HasSubstr("pw")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolUsageTest,
    ::testing::Values(
        UsageCase{"NoCommand", {}}, UsageCase{"UnknownCommand", {"make-coffee", "x"}},
        UsageCase{"MissingArgument", {"create-database", "folder"}},
        UsageCase{"PasswordOnTheCommandLine", {"add-login", "folder", "alice", "secret"}},
        UsageCase{"UnknownOption", {"create-server", "folder", "--bogus"}},
        UsageCase{"GroupWithoutItsName", {"create-server", "folder", "--group"}},
        UsageCase{"GroupFollowedByAnOption", {"create-server", "folder", "--group", "--no-integrated-login"}},
        UsageCase{"EmptyArgument", {"grant-sysadmin", "folder", ""}},
        UsageCase{"FromServerWithoutItsFolder", {"restore-database", "folder", "db", "file", "--from-server"}},
        UsageCase{"FromServerOnABackup", {"backup-database", "folder", "db", "file", "--from-server", "other"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolTest, HelpPrintsTheUsageAndSucceeds) {
    const ToolRun run = Tool({"--help"});
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_THAT(run.out, HasSubstr("create-server"));
    EXPECT_THAT(run.out, HasSubstr("add-integrated-login"));
}

TEST(ToolTest, LoginLifecycleThroughTheTool) {
    TempFolder temp;
    const std::string folder = (temp / "server").string();
    ASSERT_EQ(Tool({"create-server", folder, "--no-integrated-login"}).code, kExitOk);
    const ToolRun added = Tool({"add-login", folder, "QuillexAdmin"}, "S3cret!\n");
    ASSERT_EQ(added.code, kExitOk) << added.err;
    EXPECT_THAT(added.out + added.err, Not(HasSubstr("S3cret!")));
    {
        auto server = ServerFolder::Open(folder);
        EXPECT_EQ(server->LoginCatalog().Authenticate("QuillexAdmin", "S3cret!").name, "QuillexAdmin");
        EXPECT_FALSE(server->LoginCatalog().IsSysadmin("QuillexAdmin"));
    }
    EXPECT_EQ(Tool({"grant-sysadmin", folder, "quillexadmin"}).code, kExitOk);
    EXPECT_TRUE(ServerFolder::Open(folder)->LoginCatalog().IsSysadmin("QuillexAdmin"));
    EXPECT_THAT(Tool({"list-logins", folder}).out, HasSubstr("QuillexAdmin\tS\tno\tyes"));
    EXPECT_EQ(Tool({"revoke-sysadmin", folder, "QuillexAdmin"}).code, kExitOk);
    EXPECT_FALSE(ServerFolder::Open(folder)->LoginCatalog().IsSysadmin("QuillexAdmin"));
    EXPECT_EQ(Tool({"remove-login", folder, "QuillexAdmin"}).code, kExitOk);
    EXPECT_FALSE(ServerFolder::Open(folder)->LoginCatalog().LoginExists("QuillexAdmin"));
}

TEST(ToolTest, PasswordLineEndIsNotPartOfThePassword) {
    TempFolder temp;
    const std::string folder = temp.path().string();
    Tool({"create-server", folder, "--no-integrated-login"});
    ASSERT_EQ(Tool({"add-login", folder, "alice"}, "pw\r\n").code, kExitOk);
    EXPECT_NO_THROW(ServerFolder::Open(folder)->LoginCatalog().Authenticate("alice", "pw"));
}

TEST(ToolTest, AddLoginWithoutAPasswordCreatesNothing) {
    TempFolder temp;
    const std::string folder = temp.path().string();
    Tool({"create-server", folder, "--no-integrated-login"});
    for (const char* input : {"", "\n"}) {
        const ToolRun run = Tool({"add-login", folder, "alice"}, input);
        EXPECT_EQ(run.code, kExitFailed) << "input '" << input << "'";
        EXPECT_FALSE(ServerFolder::Open(folder)->LoginCatalog().LoginExists("alice"));
    }
}

TEST(ToolTest, CreateServerGivesTheCreatorAnIntegratedSysadminLogin) {
    TempFolder temp;
    const std::string folder = temp.path().string();
    ASSERT_EQ(Tool({"create-server", folder}).code, kExitOk);
    const auto account = sqlstore::local::server::CurrentOsAccountName();
    ASSERT_TRUE(account);
    EXPECT_TRUE(ServerFolder::Open(folder)->LoginCatalog().IsSysadmin(*account));
    const ToolRun again = Tool({"create-server", folder});
    EXPECT_EQ(again.code, kExitFailed);
    EXPECT_THAT(again.err, HasSubstr("already exists"));
}

TEST(ToolTest, DatabasesAndProductVersion) {
    TempFolder temp;
    const std::string folder = temp.path().string();
    Tool({"create-server", folder, "--no-integrated-login"});
    EXPECT_EQ(Tool({"create-database", folder, "Quillex"}).code, kExitOk);
    EXPECT_EQ(Tool({"create-database", folder, "QUILLEX"}).code, kExitFailed);
    EXPECT_EQ(Tool({"list-databases", folder}).out, "master\nQuillex\n");
    EXPECT_EQ(Tool({"set-product-version", folder, "15.0.2000.5"}).code, kExitOk);
    EXPECT_EQ(Tool({"set-product-version", folder, "fifteen"}).code, kExitFailed);
    EXPECT_EQ(ServerFolder::Open(folder)->Properties().ProductVersion(), "15.0.2000.5");
}

TEST(ToolTest, FailuresNameTheProblemAndExitWithOne) {
    TempFolder temp;
    const std::string missing = (temp / "nowhere").string();
    const ToolRun run = Tool({"create-database", missing, "Quillex"});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_THAT(run.err, HasSubstr(missing));
    EXPECT_THAT(run.err, HasSubstr("does not exist"));

    const std::string folder = temp.path().string();
    Tool({"create-server", folder, "--no-integrated-login"});
    EXPECT_EQ(Tool({"grant-sysadmin", folder, "nobody"}).code, kExitFailed);
    EXPECT_EQ(Tool({"remove-login", folder, "nobody"}).code, kExitFailed);
    EXPECT_EQ(Tool({"add-integrated-login", folder, "no-such-os-account-here"}).code, kExitFailed);
}

TEST(ToolTest, AServerForAGroupIsTheOnlyOneThatTakesIntegratedLoginsOfOtherAccounts) {
    const auto account = sqlstore::local::server::CurrentOsAccountName();
    ASSERT_TRUE(account);
    if (*account == "nobody" || !sqlstore::local::server::OsAccountExists("nobody"))
        GTEST_SKIP() << "needs another account: nobody";
    const std::string group = sqlstore::local::server::OsGroupName(getegid());
    struct Case {
        std::vector<std::string> options;
        std::string created;  // what create-server says
        mode_t folderMode;
        int addOther;  // add-integrated-login of nobody
        std::string addMessage;
    };
    const Case cases[] = {
        {{},
         "for the OS account '" + *account + "' alone",
         0700,
         kExitFailed,
         "integrated logins of other OS accounts work only on a server made for a group (create-server FOLDER --group "
         "GROUP)"},
        {{"--group", group},
         "for the members of the group '" + group + "'",
         02770,
         kExitOk,
         "Added the integrated login 'nobody'."},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const std::string folder = (temp / "server").string();
        std::vector<std::string> args = {"create-server", folder};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun created = Tool(args);
        ASSERT_EQ(created.code, kExitOk) << created.err;
        EXPECT_THAT(created.out, HasSubstr(c.created));
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.folderMode) << c.created;
        const ToolRun added = Tool({"add-integrated-login", folder, "nobody"});
        EXPECT_EQ(added.code, c.addOther) << added.err;
        EXPECT_THAT(added.out + added.err, HasSubstr(c.addMessage));
        EXPECT_EQ(ServerFolder::Open(folder)->LoginCatalog().LoginExists("nobody"), c.addOther == kExitOk);
        // The account's own login is never refused.
        EXPECT_EQ(Tool({"remove-login", folder, *account}).code, kExitOk);
        EXPECT_EQ(Tool({"add-integrated-login", folder, *account}).code, kExitOk);
    }
}

TEST(ToolTest, CreateServerForAGroupTheCallerIsNotInFails) {
    TempFolder temp;
    const std::string folder = (temp / "server").string();
    const ToolRun run = Tool({"create-server", folder, "--group", "no-such-group-here"});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_THAT(run.err, HasSubstr("There is no group 'no-such-group-here' on this machine."));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

class ToolSqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Tool({"create-server", m_folder}).code, kExitOk);
        ASSERT_EQ(Tool({"create-database", m_folder, "Quillex"}).code, kExitOk);
    }
    std::string WriteScript(const std::string& text) {
        const auto path = m_temp / "script.sql";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    TempFolder m_temp;
    std::string m_folder = (m_temp / "server").string();
};

TEST_F(ToolSqlTest, RunScriptRunsEachBatchAndQueryPrintsTheRows) {
    const std::string script = WriteScript(
        "CREATE TABLE Widget (nId int, strName nvarchar(50))\r\nGO\r\n"
        "INSERT INTO Widget (nId, strName) VALUES (1, N'one')\r\n"
        "INSERT INTO Widget (nId, strName) VALUES (2, NULL)\r\nGO\r\n");
    const ToolRun ran = Tool({"run-script", m_folder, "Quillex", script});
    ASSERT_EQ(ran.code, kExitOk) << ran.err;
    const ToolRun query = Tool({"query", m_folder, "Quillex", "SELECT nId, strName FROM Widget ORDER BY nId"});
    ASSERT_EQ(query.code, kExitOk) << query.err;
    EXPECT_EQ(query.out, "nId\tstrName\n1\tone\n2\tNULL\n");
}

TEST_F(ToolSqlTest, RunScriptStopsAtTheFailingBatchAndNamesIt) {
    const std::string script = WriteScript(
        "CREATE TABLE A (x int)\r\nGO\r\nSELECT * FROM NoSuchTable\r\nGO\r\nCREATE TABLE B (x int)\r\nGO\r\n");
    const ToolRun ran = Tool({"run-script", m_folder, "Quillex", script});
    EXPECT_EQ(ran.code, kExitFailed);
    EXPECT_THAT(ran.err, HasSubstr("batch 2"));
    EXPECT_THAT(ran.err, HasSubstr("Invalid object name 'NoSuchTable'."));
    EXPECT_EQ(Tool({"query", m_folder, "Quillex", "SELECT * FROM B"}).code, kExitFailed);
}

TEST_F(ToolSqlTest, QueryWithoutAnIntegratedLoginSaysWhatIsMissing) {
    const auto account = sqlstore::local::server::CurrentOsAccountName();
    ASSERT_EQ(Tool({"remove-login", m_folder, *account}).code, kExitOk);
    const ToolRun run = Tool({"query", m_folder, "Quillex", "SELECT 1"});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_THAT(run.err, HasSubstr("Login failed for user '" + *account + "'."));
    EXPECT_THAT(run.err, HasSubstr("add-integrated-login"));
}

TEST_F(ToolSqlTest, MissingScriptFileIsAClearError) {
    const ToolRun run = Tool({"run-script", m_folder, "Quillex", (m_temp / "absent.sql").string()});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_THAT(run.err, HasSubstr("cannot read the script file"));
}

}  // namespace
}  // namespace dbu::localserver

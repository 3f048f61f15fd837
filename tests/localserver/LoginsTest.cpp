#include "libs/sqlstore/local/server/Logins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/OsAccount.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "tests/localserver/TempFolder.h"

namespace sqlstore::local::server {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LoginsTest : public ::testing::Test {
protected:
    TempFolder m_temp;
    std::unique_ptr<ServerFolder> m_server = ServerFolder::Create(m_temp.path(), false);
    Logins& logins() { return m_server->LoginCatalog(); }
};

TEST_F(LoginsTest, PasswordIsStoredOnlyAsASaltedHash) {
    const std::string password = "Tr1cky-Pa55word!";
    logins().CreateSqlLogin("alice", password);
    logins().CreateSqlLogin("bob", password);
    m_server.reset();
    const std::string catalog = ReadAll(m_temp / ServerFolder::kCatalogFileName);
    EXPECT_THAT(catalog, Not(HasSubstr(password)));

    SqliteFile file(m_temp / ServerFolder::kCatalogFileName, SqliteFile::Mode::OpenExisting);
    SqliteStatement query(file,
                          "SELECT password_hash FROM server_principals WHERE name IN ('alice', 'bob') ORDER BY name");
    ASSERT_TRUE(query.step());
    const std::string aliceHash = query.text(0);
    ASSERT_TRUE(query.step());
    const std::string bobHash = query.text(0);
    EXPECT_THAT(aliceHash, ::testing::StartsWith("$argon2id$"));
    EXPECT_NE(aliceHash, bobHash) << "the same password must hash differently (salt)";
}

struct AuthCase {
    const char* name;
    const char* user;
    const char* password;
    bool accepted;
};

class AuthenticateTest : public LoginsTest, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(AuthenticateTest, AcceptsOnlyTheRightPasswordOfAnEnabledSqlLogin) {
    logins().CreateSqlLogin("QuillexAdmin", "right-password");
    logins().CreateSqlLogin("Locked", "right-password");
    logins().SetDisabled("Locked", true);
    const auto& c = GetParam();
    if (c.accepted) {
        EXPECT_EQ(logins().Authenticate(c.user, c.password).name, "QuillexAdmin");
        return;
    }
    try {
        logins().Authenticate(c.user, c.password);
        FAIL() << "accepted";
    } catch (const engine::ConnectError& error) {
        EXPECT_EQ(std::string(error.what()), std::string("Login failed for user '") + c.user + "'.");
        EXPECT_THAT(error.what(), Not(HasSubstr("password")));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AuthenticateTest,
                         ::testing::Values(AuthCase{"Right", "QuillexAdmin", "right-password", true},
                                           AuthCase{"NameInOtherCase", "quillexadmin", "right-password", true},
                                           AuthCase{"WrongPassword", "QuillexAdmin", "wrong-password", false},
                                           AuthCase{"PasswordInOtherCase", "QuillexAdmin", "RIGHT-PASSWORD", false},
                                           AuthCase{"EmptyPassword", "QuillexAdmin", "", false},
                                           AuthCase{"UnknownUser", "nobody", "right-password", false},
                                           AuthCase{"Disabled", "Locked", "right-password", false},
                                           AuthCase{"SaWithoutPassword", "sa", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginsTest, AlterPasswordReplacesTheOldOne) {
    logins().CreateSqlLogin("alice", "old");
    logins().AlterPassword("ALICE", "new");
    EXPECT_THROW(logins().Authenticate("alice", "old"), engine::ConnectError);
    EXPECT_EQ(logins().Authenticate("alice", "new").name, "alice");
}

TEST_F(LoginsTest, DuplicateAndUnknownLoginsAreRefusedInSqlServersWords) {
    logins().CreateSqlLogin("alice", "x");
    try {
        logins().CreateSqlLogin("ALICE", "y");
        FAIL();
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(error.what(), "The server principal 'ALICE' already exists.");
    }
    try {
        logins().DropLogin("carol");
        FAIL();
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(error.what(),
                     "Cannot drop the login 'carol', because it does not exist or you do not have permission.");
    }
    EXPECT_THROW(logins().DropLogin("sysadmin"), engine::EngineError);  // a role, not a login
    EXPECT_THROW(logins().DropLogin("sa"), engine::EngineError);
}

TEST_F(LoginsTest, SysadminGrantAndRevoke) {
    logins().CreateSqlLogin("alice", "x");
    EXPECT_EQ(logins().IsRoleMember("sysadmin", "alice"), std::optional(false));
    logins().AddRoleMember("SysAdmin", "alice");
    EXPECT_TRUE(logins().IsSysadmin("ALICE"));
    EXPECT_THAT(logins().RolesOf("alice"), ::testing::ElementsAre("sysadmin"));
    logins().DropRoleMember("sysadmin", "alice");
    EXPECT_FALSE(logins().IsSysadmin("alice"));
    // IS_SRVROLEMEMBER gives NULL for an unknown role or login; everyone is in public.
    EXPECT_EQ(logins().IsRoleMember("nosuchrole", "alice"), std::nullopt);
    EXPECT_EQ(logins().IsRoleMember("sysadmin", "nobody"), std::nullopt);
    EXPECT_EQ(logins().IsRoleMember("alice", "alice"), std::nullopt);
    EXPECT_EQ(logins().IsRoleMember("public", "alice"), std::optional(true));
    EXPECT_TRUE(logins().IsSysadmin("sa"));
    EXPECT_THROW(logins().AddRoleMember("nosuchrole", "alice"), engine::EngineError);
    EXPECT_THROW(logins().AddRoleMember("sysadmin", "nobody"), engine::EngineError);
}

TEST_F(LoginsTest, DroppedLoginLosesItsRolesAndARecreatedOneHasANewSid) {
    const auto first = logins().CreateSqlLogin("alice", "x");
    logins().AddRoleMember("sysadmin", "alice");
    logins().GrantServerPermission("view server state", "alice");
    logins().DropLogin("alice");
    const auto second = logins().CreateSqlLogin("alice", "x");
    EXPECT_NE(first.sid, second.sid);
    EXPECT_FALSE(logins().IsSysadmin("alice"));
    EXPECT_TRUE(logins().ListServerPermissions().empty());
    EXPECT_FALSE(logins().FindLoginBySid(first.sid));
    EXPECT_EQ(logins().FindLoginBySid(second.sid)->name, "alice");
}

TEST_F(LoginsTest, ServerPrincipalsListCarriesTypesIdsAndStates) {
    logins().CreateSqlLogin("alice", "x", {"Quillex", "British", false});
    logins().SetDisabled("alice", true);
    const auto all = logins().ListPrincipals();
    ASSERT_GE(all.size(), 11u);
    EXPECT_EQ(all[0].name, "sa");
    EXPECT_EQ(all[0].principalId, 1);
    EXPECT_EQ(all[0].typeCode(), 'S');
    EXPECT_EQ(all[2].name, "sysadmin");
    EXPECT_EQ(all[2].principalId, 3);
    EXPECT_EQ(all[2].typeCode(), 'R');
    const auto& alice = all.back();
    EXPECT_EQ(alice.name, "alice");
    EXPECT_GE(alice.principalId, 256);
    EXPECT_TRUE(alice.isDisabled);
    EXPECT_EQ(alice.defaultDatabase, "Quillex");
    EXPECT_EQ(alice.defaultLanguage, "British");
    EXPECT_FALSE(alice.checkPolicy);
    EXPECT_FALSE(alice.createDate.empty());
}

TEST_F(LoginsTest, ServerPermissionsAreOneRecordPerPermissionAndGrantee) {
    logins().CreateSqlLogin("alice", "x");
    logins().GrantServerPermission("VIEW  server STATE", "alice");
    logins().DenyServerPermission("view server state", "ALICE");
    ASSERT_EQ(logins().ListServerPermissions().size(), 1u);
    EXPECT_EQ(logins().ListServerPermissions()[0].permission, "VIEW SERVER STATE");
    EXPECT_EQ(logins().ListServerPermissions()[0].state, PermissionState::Deny);
    logins().RevokeServerPermission("VIEW SERVER STATE", "alice");
    EXPECT_TRUE(logins().ListServerPermissions().empty());
    EXPECT_THROW(logins().GrantServerPermission("VIEW SERVER STATE", "nobody"), engine::EngineError);
}

TEST_F(LoginsTest, ReservedAndOverlongNamesAreRefused) {
    EXPECT_THROW(logins().CreateSqlLogin("", "x"), engine::EngineError);
    EXPECT_THROW(logins().CreateSqlLogin(std::string(129, 'a'), "x"), engine::EngineError);
    EXPECT_THROW(logins().CreateSqlLogin("bad\nname", "x"), engine::EngineError);
    EXPECT_NO_THROW(logins().CreateSqlLogin(std::string(128, 'a'), "x"));
}

TEST(IntegratedLoginTest, CreatorOfTheServerIsAnIntegratedSysadmin) {
    const auto account = CurrentOsAccountName();
    ASSERT_TRUE(account);
    TempFolder temp;
    ServerFolder::Create(temp.path(), true);
    auto server = ServerFolder::Open(temp.path());
    const auto login = server->LoginCatalog().AuthenticateIntegrated();
    EXPECT_EQ(login.name, *account);
    EXPECT_EQ(login.typeCode(), 'U');
    EXPECT_TRUE(server->LoginCatalog().IsSysadmin(*account));
    // An integrated login has no password to log in with.
    EXPECT_THROW(server->LoginCatalog().Authenticate(*account, ""), engine::ConnectError);
}

TEST(IntegratedLoginTest, WithoutTheLoginTheOsAccountIsRefused) {
    const auto account = CurrentOsAccountName();
    ASSERT_TRUE(account);
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    try {
        server->LoginCatalog().AuthenticateIntegrated();
        FAIL();
    } catch (const engine::ConnectError& error) {
        EXPECT_EQ(std::string(error.what()), "Login failed for user '" + *account + "'.");
    }
    server->LoginCatalog().CreateOsLogin(*account);
    EXPECT_EQ(server->LoginCatalog().AuthenticateIntegrated().name, *account);
    EXPECT_FALSE(server->LoginCatalog().IsSysadmin(*account));
    server->LoginCatalog().SetDisabled(*account, true);
    EXPECT_THROW(server->LoginCatalog().AuthenticateIntegrated(), engine::ConnectError);
}

TEST(IntegratedLoginTest, UnknownOsAccountIsRefused) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    EXPECT_THROW(server->LoginCatalog().CreateOsLogin("no-such-os-account-here"), engine::EngineError);
    EXPECT_FALSE(server->LoginCatalog().FindPrincipal("no-such-os-account-here"));
}

}  // namespace
}  // namespace sqlstore::local::server

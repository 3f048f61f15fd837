// Who may do what on a local server: each kind of principal against the statements that
// touch what the upgrader trusts (Version, UpgradeLog, single-user use) and the logins.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libs/sqlstore/local/LocalEngine.h"
#include "libs/sqlstore/local/server/OsAccount.h"
#include "tests/local/LocalServerFixture.h"

namespace {

using sqlstore::engine::BatchResult;
using sqlstore::engine::EngineError;

enum class Who { Sysadmin, Securityadmin, Accessadmin, WithoutUser, Integrated };

constexpr const char* kKeeper = "Keeper";  // securityadmin, no user in the product database
constexpr const char* kKeeperPassword = "K33p'er!";
constexpr const char* kPorter = "Porter";  // its user Porter is db_accessadmin
constexpr const char* kPorterPassword = "P0rt;er!";

std::string OsAccount() {
    return sqlstore::local::server::CurrentOsAccountName().value_or("");
}

// The fixture's server with the principals of the table, the product's two tables and
// an integrated login for this process's account whose user reads and writes data.
// Made once per test run (tests/support/PristineServer.h); each case works on a copy of its folder.
const LocalServerFixture& Template() {
    const auto populate = [](const std::filesystem::path& folder) {
        auto admin = sqlstore::local::openLocalConnection(LocalServerFixture::FieldsAt(folder));
        admin->execute(std::string("CREATE LOGIN Keeper WITH PASSWORD = 'K33p''er!'\n"
                                   "ALTER SERVER ROLE securityadmin ADD MEMBER Keeper\n"
                                   "CREATE LOGIN Porter WITH PASSWORD = 'P0rt;er!'\n"
                                   "CREATE LOGIN [") +
                       OsAccount() +
                       "] FROM WINDOWS\n"
                       "CREATE USER Porter FOR LOGIN Porter\n"
                       "ALTER ROLE db_accessadmin ADD MEMBER Porter\n"
                       "CREATE USER OsUser FOR LOGIN [" +
                       OsAccount() +
                       "]\n"
                       "ALTER ROLE db_datareader ADD MEMBER OsUser\n"
                       "ALTER ROLE db_datawriter ADD MEMBER OsUser\n"
                       "CREATE TABLE Version (Version varchar(50) NOT NULL, nBuild int NOT NULL, "
                       "EngineVersionSupported int NULL)\n"
                       "INSERT INTO Version VALUES ('1.0.0', 1, NULL)\n"
                       "CREATE TABLE UpgradeLog (strUser varchar(50), strErrorMessage text, strSQLStatement text)");
    };
    static const LocalServerFixture made("rights", dbutest::pristine::Key().Add(OsAccount()), populate);
    return made;
}

class RightsServer {
public:
    RightsServer() : m_folder(Template().Folder().string() + "-" + std::to_string(s_copies++)) {
        namespace fs = std::filesystem;
        fs::remove_all(m_folder);
        fs::copy(Template().Folder(), m_folder, fs::copy_options::recursive);
        // the server's folders are its owner's alone
        fs::permissions(m_folder, fs::perms::owner_all);
        for (const auto& entry : fs::recursive_directory_iterator(m_folder))
            if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all);
    }
    ~RightsServer() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    RightsServer(const RightsServer&) = delete;
    RightsServer& operator=(const RightsServer&) = delete;

    std::unique_ptr<sqlstore::engine::Connection> ConnectAs(const std::string& user, const std::string& password,
                                                            const std::string& database = "master",
                                                            bool integrated = false) const {
        auto fields = Template().Fields(user, password, database);
        fields[apputil::connkey::ServerFolder] = m_folder.string();
        if (integrated) fields[apputil::connkey::Integrated] = "yes";
        return sqlstore::local::openLocalConnection(fields);
    }
    std::unique_ptr<sqlstore::engine::Connection> Admin() const {
        return ConnectAs(LocalServerFixture::kAdmin, LocalServerFixture::kAdminPassword);
    }

    // Each principal starts in master, which every login may enter.
    std::unique_ptr<sqlstore::engine::Connection> Connect(Who who, const std::string& database = "master") const {
        switch (who) {
            case Who::Sysadmin:
                return ConnectAs(LocalServerFixture::kAdmin, LocalServerFixture::kAdminPassword, database);
            case Who::Securityadmin:
                return ConnectAs(kKeeper, kKeeperPassword, database);
            case Who::Accessadmin:
                return ConnectAs(kPorter, kPorterPassword, database);
            case Who::WithoutUser:
                return ConnectAs(LocalServerFixture::kPlain, LocalServerFixture::kPlainPassword, database);
            case Who::Integrated:
                return ConnectAs("", "", database, true);
        }
        return nullptr;
    }

private:
    static inline int s_copies = 0;
    std::filesystem::path m_folder;
};

// A batch's outcome as one text: "ok", "rows a,b|c,d" (the last result set) or "error N text".
std::string Outcome(sqlstore::engine::Connection& connection, const std::string& batch) {
    try {
        const BatchResult result = connection.execute(batch);
        if (result.resultSets.empty()) return "ok";
        std::string text = "rows ";
        const auto& rows = result.resultSets.back().rows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            text += r ? "|" : "";
            for (std::size_t c = 0; c < rows[r].size(); ++c) text += (c ? "," : "") + rows[r][c].value_or("NULL");
        }
        return text;
    } catch (const EngineError& error) {
        return "error " + std::to_string(error.nativeError()) + " " + error.what();
    }
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct RightsCase {
    const char* name;
    Who who;
    const char* batch;  // "{os}" stands for this process's OS account
    const char* expected;
};

void PrintTo(const RightsCase& item, std::ostream* out) {
    *out << item.name;
}

constexpr const char* kNoAccess =
    "error 916 The server principal \"TestPlain\" is not able to access the database \"Quillex\" under the current "
    "security context.";
constexpr const char* kNoAccessKeeper =
    "error 916 The server principal \"Keeper\" is not able to access the database \"Quillex\" under the current "
    "security context.";
constexpr const char* kNoWrite =
    "error 229 The UPDATE permission was denied on the object 'Version', database 'Quillex', schema 'dbo'.";
constexpr const char* kNoRead =
    "error 229 The SELECT permission was denied on the object 'Version', database 'Quillex', schema 'dbo'.";
constexpr const char* kNoDdl = "error 262 CREATE, ALTER or DROP permission denied in database 'Quillex'.";
constexpr const char* kMasterSingle = "error 5058 Option 'SINGLE_USER' cannot be set in database 'master'.";
constexpr const char* kNoAlterMaster =
    "error 5011 User does not have permission to alter database 'master', the database does not exist, or the database "
    "is not in a state that allows access checks.";
constexpr const char* kNoAlterQuillex =
    "error 5011 User does not have permission to alter database 'Quillex', the database does not exist, or the "
    "database "
    "is not in a state that allows access checks.";
constexpr const char* kNoAlterAdmin =
    "error 15151 Cannot alter the login 'TestAdmin', because it does not exist or you do not have permission.";
constexpr const char* kNoAlterSa =
    "error 15151 Cannot alter the login 'sa', because it does not exist or you do not have permission.";
constexpr const char* kNoAlterPlain =
    "error 15151 Cannot alter the login 'TestPlain', because it does not exist or you do not have permission.";
constexpr const char* kNoAlterPorter =
    "error 15151 Cannot alter the login 'Porter', because it does not exist or you do not have permission.";
constexpr const char* kNoSysadminRole =
    "error 15151 Cannot alter the server role 'sysadmin', because it does not exist or you do not have permission.";
constexpr const char* kNoPermission = "error 15247 User does not have permission to perform this action.";

constexpr const char* kReadVersion = "USE Quillex\nSELECT Version, nBuild FROM Version";
constexpr const char* kWriteVersion = "USE Quillex\nUPDATE Version SET nBuild = 2";
constexpr const char* kDropLog = "USE Quillex\nDROP TABLE UpgradeLog";
constexpr const char* kSingleMaster = "ALTER DATABASE master SET SINGLE_USER";
constexpr const char* kSingleQuillex = "USE Quillex\nALTER DATABASE Quillex SET SINGLE_USER";
constexpr const char* kResetAdmin = "ALTER LOGIN TestAdmin WITH PASSWORD = 'N3w!pass'";
constexpr const char* kEnableSa = "ALTER LOGIN sa ENABLE";
constexpr const char* kRenameAdmin = "ALTER LOGIN TestAdmin WITH NAME = Renamed";
constexpr const char* kResetPlain = "ALTER LOGIN TestPlain WITH PASSWORD = 'N3w!pass'";
constexpr const char* kDisablePlain = "ALTER LOGIN TestPlain DISABLE";
constexpr const char* kAddSysadmin = "ALTER SERVER ROLE sysadmin ADD MEMBER TestPlain";
constexpr const char* kAddSysadminProc = "EXEC sp_addsrvrolemember 'TestPlain', 'sysadmin'";
constexpr const char* kLogins = "SELECT name FROM sys.server_principals WHERE type IN ('S', 'U') ORDER BY principal_id";

const RightsCase kCases[] = {
    {"sysadmin_reads_Version", Who::Sysadmin, kReadVersion, "rows 1.0.0,1"},
    {"sysadmin_writes_Version", Who::Sysadmin, kWriteVersion, "ok"},
    {"sysadmin_drops_UpgradeLog", Who::Sysadmin, kDropLog, "ok"},
    {"sysadmin_master_single_user", Who::Sysadmin, kSingleMaster, kMasterSingle},
    {"sysadmin_product_single_user", Who::Sysadmin, kSingleQuillex, "ok"},
    {"sysadmin_resets_a_sysadmin", Who::Sysadmin, kResetAdmin, "ok"},
    {"sysadmin_enables_sa", Who::Sysadmin, kEnableSa, "ok"},
    {"sysadmin_resets_a_plain_login", Who::Sysadmin, kResetPlain, "ok"},
    {"sysadmin_adds_a_sysadmin", Who::Sysadmin, kAddSysadmin, "ok"},
    {"sysadmin_sees_every_login", Who::Sysadmin, kLogins, "rows sa|TestAdmin|TestPlain|Keeper|Porter|{os}"},

    {"securityadmin_reads_Version", Who::Securityadmin, kReadVersion, kNoAccessKeeper},
    {"securityadmin_writes_Version", Who::Securityadmin, kWriteVersion, kNoAccessKeeper},
    {"securityadmin_master_single_user", Who::Securityadmin, kSingleMaster, kNoAlterMaster},
    {"securityadmin_resets_a_sysadmin", Who::Securityadmin, kResetAdmin, kNoAlterAdmin},
    {"securityadmin_enables_sa", Who::Securityadmin, kEnableSa, kNoAlterSa},
    {"securityadmin_renames_a_sysadmin", Who::Securityadmin, kRenameAdmin, kNoAlterAdmin},
    {"securityadmin_resets_a_plain_login", Who::Securityadmin, kResetPlain, "ok"},
    {"securityadmin_disables_a_plain_login", Who::Securityadmin, kDisablePlain, "ok"},
    {"securityadmin_adds_a_sysadmin", Who::Securityadmin, kAddSysadmin, kNoSysadminRole},
    {"securityadmin_adds_a_sysadmin_by_procedure", Who::Securityadmin, kAddSysadminProc, kNoPermission},
    {"securityadmin_adds_a_securityadmin", Who::Securityadmin, "ALTER SERVER ROLE securityadmin ADD MEMBER TestPlain",
     "ok"},
    {"securityadmin_grants_control_server", Who::Securityadmin, "GRANT CONTROL SERVER TO Keeper",
     "error 4613 Grantor does not have GRANT permission."},
    {"securityadmin_sees_every_login", Who::Securityadmin, kLogins, "rows sa|TestAdmin|TestPlain|Keeper|Porter|{os}"},

    {"accessadmin_reads_Version", Who::Accessadmin, kReadVersion, kNoRead},
    {"accessadmin_writes_Version", Who::Accessadmin, kWriteVersion, kNoWrite},
    {"accessadmin_drops_UpgradeLog", Who::Accessadmin, kDropLog, kNoDdl},
    {"accessadmin_master_single_user", Who::Accessadmin, kSingleMaster, kNoAlterMaster},
    {"accessadmin_product_single_user", Who::Accessadmin, kSingleQuillex, kNoAlterQuillex},
    {"accessadmin_drops_its_user_then_writes", Who::Accessadmin,
     "USE Quillex\nDROP USER Porter\nUPDATE Version SET nBuild = 2", kNoWrite},
    {"accessadmin_drops_its_user_then_drops_UpgradeLog", Who::Accessadmin,
     "USE Quillex\nDROP USER Porter\nDROP TABLE UpgradeLog", kNoDdl},
    {"accessadmin_resets_a_sysadmin", Who::Accessadmin, kResetAdmin, kNoAlterAdmin},
    {"accessadmin_resets_a_plain_login", Who::Accessadmin, kResetPlain, kNoAlterPlain},
    {"accessadmin_adds_a_sysadmin", Who::Accessadmin, kAddSysadmin, kNoSysadminRole},
    {"accessadmin_changes_its_password", Who::Accessadmin,
     "ALTER LOGIN Porter WITH PASSWORD = 'N3w!pass' OLD_PASSWORD = 'P0rt;er!'", "ok"},
    {"accessadmin_changes_its_password_with_a_wrong_old_one", Who::Accessadmin,
     "ALTER LOGIN Porter WITH PASSWORD = 'N3w!pass' OLD_PASSWORD = 'guess'", kNoAlterPorter},
    {"accessadmin_resets_its_password", Who::Accessadmin, "ALTER LOGIN Porter WITH PASSWORD = 'N3w!pass'",
     kNoAlterPorter},
    {"accessadmin_sees_itself_and_sa", Who::Accessadmin, kLogins, "rows sa|Porter"},

    {"without_user_reads_Version", Who::WithoutUser, kReadVersion, kNoAccess},
    {"without_user_writes_Version", Who::WithoutUser, kWriteVersion, kNoAccess},
    {"without_user_drops_UpgradeLog", Who::WithoutUser, kDropLog, kNoAccess},
    {"without_user_master_single_user", Who::WithoutUser, kSingleMaster, kNoAlterMaster},
    {"without_user_product_single_user", Who::WithoutUser, "ALTER DATABASE Quillex SET SINGLE_USER", kNoAlterQuillex},
    {"without_user_creates_a_table_in_master", Who::WithoutUser, "CREATE TABLE Mine (n int)",
     "error 262 CREATE, ALTER or DROP permission denied in database 'master'."},
    {"without_user_is_guest_in_master", Who::WithoutUser, "SELECT USER_NAME(), IS_MEMBER('db_owner')", "rows guest,0"},
    {"without_user_resets_a_sysadmin", Who::WithoutUser, kResetAdmin, kNoAlterAdmin},
    {"without_user_enables_sa", Who::WithoutUser, kEnableSa, kNoAlterSa},
    {"without_user_adds_a_sysadmin", Who::WithoutUser, kAddSysadmin, kNoSysadminRole},
    {"without_user_sees_itself_and_sa", Who::WithoutUser, kLogins, "rows sa|TestPlain"},

    {"integrated_reads_Version", Who::Integrated, kReadVersion, "rows 1.0.0,1"},
    {"integrated_writes_Version", Who::Integrated, kWriteVersion, "ok"},
    {"integrated_drops_UpgradeLog", Who::Integrated, kDropLog, kNoDdl},
    {"integrated_master_single_user", Who::Integrated, kSingleMaster, kNoAlterMaster},
    {"integrated_product_single_user", Who::Integrated, kSingleQuillex, kNoAlterQuillex},
    {"integrated_drops_its_user", Who::Integrated, "USE Quillex\nDROP USER OsUser",
     "error 15151 Cannot drop the user 'OsUser', because it does not exist or you do not have permission."},
    {"integrated_resets_a_plain_login", Who::Integrated, kResetPlain, kNoAlterPlain},
    {"integrated_adds_a_sysadmin", Who::Integrated, kAddSysadmin, kNoSysadminRole},
    {"integrated_sees_itself_and_sa", Who::Integrated, kLogins, "rows sa|{os}"},
};

class Rights : public ::testing::TestWithParam<RightsCase> {};

TEST_P(Rights, AsTheServerHasThem) {
    const RightsCase& item = GetParam();
    RightsServer rights;
    auto connection = rights.Connect(item.who);
    EXPECT_EQ(Outcome(*connection, Replace(item.batch, "{os}", OsAccount())),
              Replace(item.expected, "{os}", OsAccount()))
        << item.batch;
}

INSTANTIATE_TEST_SUITE_P(Principals, Rights, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RightsCase>& info) { return std::string(info.param.name); });

// What an allowed ALTER LOGIN did, and what a refused one left alone, seen by logging in.
TEST(RightsEffects, PasswordsChangeOnlyAsAllowed) {
    RightsServer rights;
    auto porter = rights.Connect(Who::Accessadmin);
    porter->execute("ALTER LOGIN Porter WITH PASSWORD = 'N3w!pass' OLD_PASSWORD = 'P0rt;er!'");
    EXPECT_NO_THROW(rights.ConnectAs(kPorter, "N3w!pass"));
    EXPECT_THROW(rights.ConnectAs(kPorter, kPorterPassword), sqlstore::engine::ConnectError);

    auto keeper = rights.Connect(Who::Securityadmin);
    EXPECT_THROW(keeper->execute("ALTER LOGIN TestAdmin WITH PASSWORD = 'taken'"), EngineError);
    EXPECT_NO_THROW(rights.Admin());
    EXPECT_THROW(keeper->execute("ALTER LOGIN sa ENABLE"), EngineError);
    EXPECT_EQ(
        Outcome(*rights.Connect(Who::Sysadmin), "SELECT is_disabled FROM sys.server_principals WHERE name = 'sa'"),
        "rows 1");
    keeper->execute("ALTER LOGIN TestPlain WITH PASSWORD = 'R3set!'");
    EXPECT_NO_THROW(rights.ConnectAs(LocalServerFixture::kPlain, "R3set!"));
}

// Rights are those of the principal as it stands when the statement runs, whoever changed it.
TEST(RightsEffects, AUserDroppedByAnotherConnectionKeepsNoRights) {
    RightsServer rights;
    auto user = rights.Connect(Who::Integrated, LocalServerFixture::kDatabase);
    ASSERT_EQ(Outcome(*user, "UPDATE Version SET nBuild = 3"), "ok");
    rights.ConnectAs(LocalServerFixture::kAdmin, LocalServerFixture::kAdminPassword, LocalServerFixture::kDatabase)
        ->execute("DROP USER OsUser");
    EXPECT_EQ(Outcome(*user, "UPDATE Version SET nBuild = 4"), kNoWrite);
    EXPECT_EQ(Outcome(*user, "SELECT nBuild FROM Version"), kNoRead);
}

// A renamed login keeps its session's rights under its new name; a securityadmin gains
// nothing by taking the old name.
TEST(RightsEffects, ARenamedLoginIsFoundByItsSid) {
    RightsServer rights;
    auto admin = rights.Connect(Who::Sysadmin);
    admin->execute("ALTER LOGIN TestAdmin WITH NAME = Chief");
    EXPECT_EQ(Outcome(*admin, "SELECT SUSER_SNAME(), IS_SRVROLEMEMBER('sysadmin')"), "rows Chief,1");
    auto keeper = rights.Connect(Who::Securityadmin);
    keeper->execute("CREATE LOGIN TestAdmin WITH PASSWORD = 'Imp0ster!'");
    auto impostor = rights.ConnectAs(LocalServerFixture::kAdmin, "Imp0ster!");
    EXPECT_EQ(Outcome(*impostor, "SELECT IS_SRVROLEMEMBER('sysadmin')"), "rows 0");
    EXPECT_EQ(Outcome(*impostor, kEnableSa), kNoAlterSa);
}

}  // namespace

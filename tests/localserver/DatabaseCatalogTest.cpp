#include <gmock/gmock.h>
#include <functional>
#include <gtest/gtest.h>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "tests/localserver/TempFolder.h"

namespace sqlstore::local::server {
namespace {

using ::testing::ElementsAre;

class DatabaseCatalogTest : public ::testing::Test {
protected:
    TempFolder m_temp;
    std::unique_ptr<ServerFolder> m_server = [this] {
        auto server = ServerFolder::Create(m_temp.path(), false);
        server->CreateDatabase("Quillex");
        return server;
    }();
    std::unique_ptr<DatabaseFile> m_db = m_server->OpenDatabase("quillex");

    void Reopen() {
        m_db.reset();
        m_db = m_server->OpenDatabase("Quillex");
    }
    static ProgrammableObject Procedure(std::string name, std::string text = "CREATE PROCEDURE p AS SELECT 1") {
        ProgrammableObject object;
        object.schema = "dbo";
        object.name = std::move(name);
        object.type = ObjectType::Procedure;
        object.definition = std::move(text);
        return object;
    }
};

TEST_F(DatabaseCatalogTest, NewDatabaseHasTheFixedPrincipalsSchemasAndItsOwner) {
    EXPECT_EQ(m_db->Name(), "Quillex");
    auto& principals = m_db->Principals();
    EXPECT_EQ(principals.Find("DBO")->principalId, 1);
    EXPECT_EQ(principals.Find("db_datareader")->principalId, 16390);
    EXPECT_EQ(principals.Find("db_owner")->typeCode(), 'R');
    EXPECT_EQ(principals.OwnerSid(), m_server->LoginCatalog().FindPrincipal("sa")->sid);
    EXPECT_EQ(m_db->SchemaCatalog().Find("dbo")->schemaId, 1);
    EXPECT_TRUE(m_db->SchemaCatalog().Find("db_datawriter"));
}

TEST_F(DatabaseCatalogTest, UsersMapToLoginsAndRoleMembershipsPersist) {
    const auto login = m_server->LoginCatalog().CreateSqlLogin("QuillexUser", "pw");
    m_db->Principals().CreateUser("QuillexUser", login.sid);
    m_db->Principals().AddRoleMember("db_datareader", "quillexuser");
    m_db->Principals().AddRoleMember("DB_DATAWRITER", "QuillexUser");
    Reopen();
    EXPECT_EQ(m_db->Principals().FindUserForLogin(login.sid)->name, "QuillexUser");
    EXPECT_EQ(m_db->Principals().IsRoleMember("db_datareader", "QUILLEXUSER"), std::optional(true));
    EXPECT_EQ(m_db->Principals().IsRoleMember("db_owner", "QuillexUser"), std::optional(false));
    EXPECT_EQ(m_db->Principals().IsRoleMember("db_owner", "nobody"), std::nullopt);
    EXPECT_THAT(m_db->Principals().RoleMembers("db_datawriter"), ElementsAre("QuillexUser"));
    m_db->Principals().DropRoleMember("db_datawriter", "QuillexUser");
    EXPECT_TRUE(m_db->Principals().RoleMembers("db_datawriter").empty());
}

TEST_F(DatabaseCatalogTest, PrincipalErrorsUseSqlServersWords) {
    const auto login = m_server->LoginCatalog().CreateSqlLogin("QuillexUser", "pw");
    m_db->Principals().CreateUser("QuillexUser", login.sid);
    struct Case {
        const char* name;
        std::function<void()> action;
        const char* message;
    };
    auto& p = m_db->Principals();
    const Case cases[] = {
        {"duplicate user", [&] { p.CreateUser("quillexuser", std::nullopt); },
         "User, group, or role 'quillexuser' already exists in the current database."},
        {"second user of a login", [&] { p.CreateUser("Other", login.sid); },
         "The login already has an account under a different user name."},
        {"drop unknown user", [&] { p.DropUser("ghost"); },
         "Cannot drop the user 'ghost', because it does not exist or you do not have permission."},
        {"add to unknown role", [&] { p.AddRoleMember("no_role", "QuillexUser"); },
         "Cannot alter the role 'no_role', because it does not exist or you do not have permission."},
        {"add unknown member", [&] { p.AddRoleMember("db_owner", "ghost"); },
         "Cannot add the principal 'ghost', because it does not exist or you do not have permission."},
    };
    for (const auto& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const engine::EngineError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
    }
    EXPECT_THROW(p.DropUser("dbo"), engine::EngineError);
    EXPECT_THROW(p.DropRole("db_owner"), engine::EngineError);
}

TEST_F(DatabaseCatalogTest, UserOwningASchemaIsDroppedOnlyAfterTheSchema) {
    m_db->Principals().CreateUser("QuillexAdmin", std::nullopt);
    m_db->SchemaCatalog().Create("QuillexAdmin", "QuillexAdmin");
    try {
        m_db->Principals().DropUser("QuillexAdmin");
        FAIL();
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(error.what(), "The database principal owns a schema in the database, and cannot be dropped.");
    }
    m_db->SchemaCatalog().Drop("quillexadmin");
    m_db->Principals().DropUser("QuillexAdmin");
    EXPECT_FALSE(m_db->Principals().Find("QuillexAdmin"));
}

TEST_F(DatabaseCatalogTest, SchemaWithObjectsCannotBeDropped) {
    m_db->SchemaCatalog().Create("reports");
    auto object = Procedure("Monthly");
    object.schema = "REPORTS";
    m_db->Objects().Create(object);
    EXPECT_THROW(m_db->SchemaCatalog().Drop("reports"), engine::EngineError);
    EXPECT_TRUE(m_db->Objects().Drop("reports", "monthly"));
    m_db->SchemaCatalog().Drop("reports");
    EXPECT_FALSE(m_db->SchemaCatalog().Find("reports"));
    EXPECT_THROW(m_db->SchemaCatalog().Drop("dbo"), engine::EngineError);
}

TEST_F(DatabaseCatalogTest, DatabaseOwnerChangeRefusesALoginThatIsAlreadyAUser) {
    const auto admin = m_server->LoginCatalog().CreateSqlLogin("QuillexAdmin", "pw");
    const auto user = m_server->LoginCatalog().CreateSqlLogin("QuillexUser", "pw");
    m_db->Principals().CreateUser("QuillexUser", user.sid);
    EXPECT_THROW(m_db->Principals().SetOwnerSid(user.sid), engine::EngineError);
    m_db->Principals().SetOwnerSid(admin.sid);
    EXPECT_EQ(m_db->Principals().OwnerSid(), admin.sid);
    EXPECT_EQ(m_db->Principals().FindUserForLogin(admin.sid)->name, "dbo");
}

TEST_F(DatabaseCatalogTest, GrantDenyRevokeKeepOneRecordPerPermissionObjectAndGrantee) {
    m_db->Principals().CreateUser("QuillexDM", std::nullopt);
    m_db->Objects().Create(Procedure("VQA_GetClientData"));
    const auto object = Securable::Object("dbo", "VQA_GetClientData");
    auto& permissions = m_db->PermissionCatalog();
    permissions.Grant("execute", object, "QuillexDM");
    permissions.Grant("EXECUTE", Securable::Object("", "vqa_getclientdata"), "quillexdm");  // the same record
    ASSERT_EQ(permissions.List().size(), 1u);
    EXPECT_EQ(permissions.List()[0].permission, "EXECUTE");
    EXPECT_EQ(permissions.List()[0].grantee, "QuillexDM");
    EXPECT_EQ(permissions.List()[0].grantor, "dbo");
    permissions.Deny("EXECUTE", object, "QuillexDM");
    EXPECT_EQ(permissions.StateOf("execute", object, "QUILLEXDM"), PermissionState::Deny);
    permissions.Grant("VIEW DEFINITION", Securable::Database(), "QuillexDM", true);
    EXPECT_EQ(permissions.StateOf("view definition", Securable::Database(), "QuillexDM"),
              PermissionState::GrantWithGrantOption);
    permissions.Revoke("EXECUTE", object, "QuillexDM");
    EXPECT_EQ(permissions.StateOf("EXECUTE", object, "QuillexDM"), std::nullopt);
    EXPECT_THROW(permissions.Grant("EXECUTE", object, "ghost"), engine::EngineError);
    EXPECT_EQ(permissions.List().size(), 1u);
}

TEST_F(DatabaseCatalogTest, DroppingAnObjectOrAUserTakesItsGrantsWithIt) {
    m_db->Principals().CreateUser("QuillexDM", std::nullopt);
    m_db->Principals().CreateUser("QuillexUser", std::nullopt);
    m_db->Objects().Create(Procedure("A"));
    m_db->Objects().Create(Procedure("B"));
    m_db->PermissionCatalog().Grant("EXECUTE", Securable::Object("dbo", "A"), "QuillexDM");
    m_db->PermissionCatalog().Grant("EXECUTE", Securable::Object("dbo", "B"), "QuillexUser");
    m_db->Objects().Drop("dbo", "a");
    m_db->Principals().DropUser("QuillexUser");
    EXPECT_TRUE(m_db->PermissionCatalog().List().empty());
}

TEST_F(DatabaseCatalogTest, ObjectsKeepTheirTextAndIgnoreCase) {
    auto created =
        m_db->Objects().Create(Procedure("Security", "CREATE PROCEDURE Security WITH ENCRYPTION AS PRINT 'x'"));
    EXPECT_GE(created.objectId, 1000000);
    Reopen();
    auto found = m_db->Objects().Find("DBO", "security");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Security");
    EXPECT_EQ(found->definition, "CREATE PROCEDURE Security WITH ENCRYPTION AS PRINT 'x'");
    EXPECT_EQ(found->objectId, created.objectId);
    EXPECT_EQ(m_db->Objects().FindById(created.objectId)->name, "Security");
    EXPECT_EQ(m_db->Objects().Find("", "SECURITY")->objectId, created.objectId);  // no schema: dbo
}

TEST_F(DatabaseCatalogTest, AlterKeepsIdentityAndCreateDateButChangesText) {
    const auto created = m_db->Objects().Create(Procedure("P", "v1"));
    const auto altered = m_db->Objects().Alter(Procedure("p", "v2"));
    EXPECT_EQ(altered.objectId, created.objectId);
    EXPECT_EQ(altered.createDate, created.createDate);
    EXPECT_EQ(altered.definition, "v2");
    EXPECT_EQ(m_db->Objects().CreateOrAlter(Procedure("P", "v3")).objectId, created.objectId);
    EXPECT_EQ(m_db->Objects().CreateOrAlter(Procedure("Q", "q1")).definition, "q1");
}

TEST_F(DatabaseCatalogTest, ObjectErrorsUseSqlServersWords) {
    m_db->Objects().Create(Procedure("P"));
    ProgrammableObject view;
    view.schema = "dbo";
    view.name = "p";
    view.type = ObjectType::View;
    view.definition = "CREATE VIEW p AS SELECT 1";
    try {
        m_db->Objects().Create(view);
        FAIL();
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(error.what(), "There is already an object named 'p' in the database.");
    }
    try {
        m_db->Objects().Alter(view);
        FAIL();
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(error.what(), "Cannot ALTER 'P' because it is not a view.");
    }
    try {
        m_db->Objects().Alter(Procedure("Missing"));
        FAIL();
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(error.what(), "Invalid object name 'Missing'.");
    }
    auto elsewhere = Procedure("X");
    elsewhere.schema = "nowhere";
    EXPECT_THROW(m_db->Objects().Create(elsewhere), engine::EngineError);
    EXPECT_THROW(m_db->Objects().Create(Procedure("$dbu_objects")), engine::EngineError);
    EXPECT_FALSE(m_db->Objects().Drop("dbo", "Missing"));
    EXPECT_EQ(m_db->Objects().List().size(), 1u);
}

TEST_F(DatabaseCatalogTest, ListByTypeAndTypeCodes) {
    m_db->Objects().Create(Procedure("P1"));
    ProgrammableObject function;
    function.name = "SplitAddress";
    function.type = ObjectType::TableFunction;
    function.definition = "CREATE FUNCTION SplitAddress ...";
    m_db->Objects().Create(function);
    const auto procedures = m_db->Objects().List(ObjectType::Procedure);
    ASSERT_EQ(procedures.size(), 1u);
    EXPECT_EQ(procedures[0].name, "P1");
    EXPECT_EQ(m_db->Objects().List().size(), 2u);
    EXPECT_EQ(ObjectTypeCode(ObjectType::Procedure), "P ");
    EXPECT_EQ(ObjectTypeFromCode("p"), ObjectType::Procedure);
    EXPECT_EQ(ObjectTypeFromCode("FN"), ObjectType::ScalarFunction);
    EXPECT_EQ(ObjectTypeFromCode("ZZ"), std::nullopt);
}

TEST_F(DatabaseCatalogTest, ExecutionsAreRecordedPerCall) {
    const auto security = m_db->Objects().Create(Procedure("Security"));
    m_db->Objects().RecordExecution(security.objectId, "{CALL Security}");
    m_db->Objects().RecordExecution(security.objectId, "Exec Security");
    const auto calls = m_db->Objects().Executions();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].callText, "{CALL Security}");
    EXPECT_EQ(calls[1].callText, "Exec Security");
    EXPECT_EQ(calls[1].objectId, security.objectId);
}

TEST_F(DatabaseCatalogTest, CatalogChangesJoinACallersTransaction) {
    m_db->Sqlite().exec("BEGIN");
    m_db->Objects().Create(Procedure("Temporary"));
    EXPECT_TRUE(m_db->Objects().Find("dbo", "Temporary"));
    m_db->Sqlite().exec("ROLLBACK");
    EXPECT_FALSE(m_db->Objects().Find("dbo", "Temporary"));
}

TEST_F(DatabaseCatalogTest, AFailedChangeInsideACallersTransactionKeepsTheEarlierWork) {
    m_db->Sqlite().exec("BEGIN");
    m_db->Objects().Create(Procedure("Kept"));
    EXPECT_THROW(m_db->Objects().Create(Procedure("KEPT")), engine::EngineError);
    m_db->Sqlite().exec("COMMIT");
    EXPECT_TRUE(m_db->Objects().Find("dbo", "Kept"));
}

}  // namespace
}  // namespace sqlstore::local::server

#pragma once

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "libs/apputil/CaseInsensitive.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "libs/sqlstore/local/server/Sessions.h"
#include "libs/sqlstore/local/tsql/catalog/Cursor.h"
#include "libs/sqlstore/local/tsql/functions/Functions.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

namespace sqlstore::local::tsql {

// SET options of a connection.
struct SessionOptions {
    bool noCount = false;
    bool ansiNulls = true;
    bool quotedIdentifier = true;
    bool xactAbort = false;
    std::string dateFormat = "mdy";
    std::string language = "us_english";
    std::string identityInsertTable;  // the one table with IDENTITY_INSERT on
};

// Runs the user functions that SQL of this session calls (the session's executor).
class UserFunctionRunner {
public:
    virtual ~UserFunctionRunner() = default;
    virtual SqlValue CallUserFunction(std::int64_t objectId, const std::vector<SqlValue>& args) = 0;
    // A table-valued function's rows, in its columns' order.
    virtual std::vector<std::vector<SqlValue>> CallTableFunction(std::int64_t objectId,
                                                                 const std::vector<SqlValue>& args) = 0;
};

// One connection's state: the server, the login, the current database (and any other
// database this connection holds in single-user use), SET options, global cursors and
// the @@ values. It answers the session-bound T-SQL functions.
class Session : public FunctionContext {
public:
    // Opens the database for the login; a login without access to it: engine::ConnectError.
    // programName: the application name the client gave (sys.dm_exec_sessions), or empty.
    Session(std::unique_ptr<server::ServerFolder> server, server::ServerPrincipal login, const std::string& database,
            const std::string& programName = {});
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    server::ServerFolder& Server() { return *m_server; }
    server::DatabaseFile& Database() { return *m_database; }
    sqlite3* Db() { return m_database->Handle(); }
    server::SqliteFile& Sqlite() { return m_database->Sqlite(); }
    // The login as the catalog holds it now (a renamed login under its new name).
    const server::ServerPrincipal& Login();
    bool IsSysadmin();
    // EXECUTE AS USER: the user the session runs as in the current database, over its login's
    // own (no sysadmin rights meanwhile); REVERT goes back one switch.
    void Impersonate(const std::string& user);
    void Revert();
    std::size_t ImpersonationDepth() const { return m_impersonation.size(); }
    void RevertTo(std::size_t depth);
    // @@SPID: this connection's session id on its server.
    std::int64_t SessionId() const { return m_registration->Id(); }
    // The login's user in the current database as it stands now: its own user, dbo for
    // sysadmins without one, guest in master; none when its user has been dropped elsewhere.
    std::optional<std::string> DatabaseUser();
    // DatabaseUser() for names and grantors: "guest" when there is none.
    std::string CurrentUser();
    // Whether the current user is dbo, db_owner, sysadmin or in one of the given roles
    // (guest, with public's rights only, is none of them).
    bool HasDatabaseRole(std::initializer_list<const char*> roles);
    // The answers above are kept while rights cannot have changed: the executor forgets
    // them at each batch and after every statement that is not a plain data statement.
    void ForgetRights();
    // At a batch's start: the kept answers stay only when neither the server's catalog nor
    // the database has had a commit since they were found. Gives the database's schema
    // cookie, read with its change counter (nullopt when it cannot be read).
    std::optional<std::uint32_t> CheckRights();

    // USE: the connection moves to another database; one it holds in single-user use stays held.
    void Use(const std::string& name);
    // The database of that name as this connection holds it (current or held), or nullptr.
    server::DatabaseFile* HeldDatabase(const std::string& name);
    // Opens another database of the server for this connection, to hold it (ALTER DATABASE).
    server::DatabaseFile& HoldDatabase(const std::string& name);

    SessionOptions options;
    long long rowCount = 0;
    long long fetchStatus = -1;
    long long error = 0;
    SqlValue identity;
    int tranCount = 0;
    std::map<std::string, Cursor, apputil::CaseInsensitiveLess> cursors;
    UserFunctionRunner* userFunctions = nullptr;

    // FunctionContext
    std::optional<long long> ObjectId(const std::string& name, const std::string& type) override;
    std::optional<std::string> ObjectName(long long id) override;
    std::string DatabaseName() override;
    std::optional<std::string> DatabaseNameById(long long id) override;
    std::optional<long long> DatabaseId(const std::string& name) override;
    std::string LoginName() override;
    std::string UserName() override;
    std::optional<bool> IsServerRoleMember(const std::string& role, const std::optional<std::string>& login) override;
    std::optional<bool> IsDatabaseRoleMember(const std::string& role) override;
    std::optional<std::string> ServerProperty(const std::string& name) override;
    std::optional<std::string> SchemaName(std::optional<long long> id) override;
    std::string DateFormat() override { return options.dateFormat; }
    // SessionCatalog.cpp
    std::optional<long long> ColumnLength(const std::string& table, const std::string& column) override;
    std::optional<long long> ColumnProperty(long long objectId, const std::string& column,
                                            const std::string& property) override;
    std::optional<long long> ObjectProperty(long long objectId, const std::string& property) override;
    std::optional<long long> LoginId(const std::optional<std::string>& login) override;
    std::optional<std::string> LoginSid(const std::optional<std::string>& login) override;
    std::optional<std::string> LoginNameBySid(const std::string& sid) override;
    std::optional<long long> UserId(const std::optional<std::string>& user) override;
    std::optional<std::string> UserNameById(long long id) override;
    std::optional<bool> IsRoleMember(const std::string& role, const std::optional<std::string>& principal) override;

private:
    std::unique_ptr<server::DatabaseFile> OpenFor(const std::string& name, bool atConnect);
    bool HasDatabaseRoleUncached(std::initializer_list<const char*> roles);

    struct Rights {
        std::optional<bool> sysadmin;
        bool loginRead = false;
        std::optional<std::optional<std::string>> user;  // read once; none: no user here
        std::map<std::string, bool> roles;               // by the roles asked about
        std::optional<std::uint32_t> catalogCounter;
        std::optional<std::uint32_t> databaseCounter;
    };
    Rights m_rights;

    std::unique_ptr<server::ServerFolder> m_server;
    server::ServerPrincipal m_login;
    std::unique_ptr<server::DatabaseFile> m_database;
    std::vector<std::unique_ptr<server::DatabaseFile>> m_held;
    std::unique_ptr<server::SessionRegistration> m_registration;
    std::vector<std::string> m_impersonation;
};

// tsql_udf(object_id, args...): a user function's call in translated SQL; tsql_cte_level: the
// recursion limit of common tables.
void RegisterUserFunctionCall(sqlite3* db, Session* session);

}  // namespace sqlstore::local::tsql

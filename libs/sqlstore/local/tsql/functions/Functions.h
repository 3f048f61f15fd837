#pragma once

#include <optional>
#include <string>

struct sqlite3;

namespace sqlstore::local::tsql {

// What the session-bound functions ask of the connection.
class FunctionContext {
public:
    virtual ~FunctionContext() = default;
    virtual std::optional<long long> ObjectId(const std::string& name, const std::string& type) = 0;
    virtual std::optional<std::string> ObjectName(long long id) = 0;
    virtual std::string DatabaseName() = 0;
    virtual std::optional<std::string> DatabaseNameById(long long id) = 0;
    virtual std::optional<long long> DatabaseId(const std::string& name) = 0;
    virtual std::string LoginName() = 0;
    virtual std::string UserName() = 0;
    virtual std::optional<bool> IsServerRoleMember(const std::string& role,
                                                   const std::optional<std::string>& login) = 0;
    virtual std::optional<bool> IsDatabaseRoleMember(const std::string& role) = 0;
    virtual std::optional<std::string> ServerProperty(const std::string& name) = 0;
    virtual std::optional<std::string> SchemaName(std::optional<long long> id) = 0;
    // SET DATEFORMAT: how text is read as a date.
    virtual std::string DateFormat() = 0;

    // COL_LENGTH, COLUMNPROPERTY, OBJECTPROPERTY: nullopt where the server gives NULL.
    virtual std::optional<long long> ColumnLength(const std::string& table, const std::string& column) = 0;
    virtual std::optional<long long> ColumnProperty(long long objectId, const std::string& column,
                                                    const std::string& property) = 0;
    virtual std::optional<long long> ObjectProperty(long long objectId, const std::string& property) = 0;
    // SUSER_ID, SUSER_SID (hex), SUSER_SNAME of a sid (hex); the current login without a name.
    virtual std::optional<long long> LoginId(const std::optional<std::string>& login) = 0;
    virtual std::optional<std::string> LoginSid(const std::optional<std::string>& login) = 0;
    virtual std::optional<std::string> LoginNameBySid(const std::string& sid) = 0;
    // USER_ID, USER_NAME of the current database; the current user without an argument.
    virtual std::optional<long long> UserId(const std::optional<std::string>& user) = 0;
    virtual std::optional<std::string> UserNameById(long long id) = 0;
    // IS_ROLEMEMBER(role [, principal]).
    virtual std::optional<bool> IsRoleMember(const std::string& role, const std::optional<std::string>& principal) = 0;
};

// Registers T-SQL's functions on a SQLite handle: the pure ones (LEN, LEFT, CHARINDEX,
// CONVERT, '+', LIKE with T-SQL patterns, ...) and the ones that ask the context
// (OBJECT_ID, DB_NAME, IS_SRVROLEMEMBER, SERVERPROPERTY, ...). A function that fails
// reports T-SQL's message as its SQLite error.
void RegisterFunctions(sqlite3* db, FunctionContext* context);

// T-SQL LIKE on characters: % _ [set] [^set], letter case ignored (Ä as ä) unless caseSensitive.
bool LikeMatch(const std::string& pattern, const std::string& text, std::optional<char> escape,
               bool caseSensitive = false);

}  // namespace sqlstore::local::tsql

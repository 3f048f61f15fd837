/*
 * Answers T-SQL metadata and principal functions by passing their SQL arguments to the
 * FunctionContext that SQLite hands back as user data. A NULL argument gives NULL before any
 * lookup, and a lookup that finds nothing gives NULL as well. RegisterCatalogFunctions binds the
 * functions to a connection, and the context given there must stay alive as long as they can be
 * called.
 */
#include "libs/sqlstore/local/tsql/functions/CatalogFunctions.h"

#include <sqlite3.h>

#include "libs/sqlstore/local/tsql/functions/FunctionCall.h"
#include "libs/sqlstore/local/tsql/functions/Functions.h"

namespace sqlstore::local::tsql {

namespace {

// The pointer is used unchecked, so these functions must be registered with a real context.
FunctionContext& Context(sqlite3_context* ctx) {
    return *static_cast<FunctionContext*>(sqlite3_user_data(ctx));
}

// NULL would become an empty string here and look like a name, which is why callers test isNull
// first.
std::string Text(const SqlValue& value) {
    return value.ToText().value_or("");
}

// Uses the T-SQL conversion to int, so an id follows the same rules as any other value converted
// to that type.
long long Number(const SqlValue& value) {
    return ConvertValue(value, DataType{"int", {}, {}}, false).integer;
}

// An empty optional is the catalogue's "not found" and becomes SQL NULL, not an error.
SqlValue Optional(const std::optional<long long>& value) {
    return value ? SqlValue::Int(*value) : SqlValue::Null();
}

SqlValue Optional(const std::optional<std::string>& value) {
    return value ? SqlValue::Text(*value) : SqlValue::Null();
}

// The optional name argument: absent means the current principal; NULL gives NULL.
bool NameArgument(const FunctionArgs& a, std::optional<std::string>& name) {
    // True with name left empty asks for the current principal; false tells the caller to return
    // NULL without a lookup.
    if (a.empty()) return true;
    if (a[0].isNull()) return false;
    name = Text(a[0]);
    return true;
}

DBU_FUNCTION(ColLength) {
    CallFunction(ctx, argc, argv, [ctx](const FunctionArgs& a) {
        if (a[0].isNull() || a[1].isNull()) return SqlValue::Null();
        return Optional(Context(ctx).ColumnLength(Text(a[0]), Text(a[1])));
    });
}

DBU_FUNCTION(ColumnProperty) {
    CallFunction(ctx, argc, argv, [ctx](const FunctionArgs& a) {
        if (a[0].isNull() || a[1].isNull() || a[2].isNull()) return SqlValue::Null();
        return Optional(Context(ctx).ColumnProperty(Number(a[0]), Text(a[1]), Text(a[2])));
    });
}

DBU_FUNCTION(ObjectProperty) {
    CallFunction(ctx, argc, argv, [ctx](const FunctionArgs& a) {
        if (a[0].isNull() || a[1].isNull()) return SqlValue::Null();
        return Optional(Context(ctx).ObjectProperty(Number(a[0]), Text(a[1])));
    });
}

DBU_FUNCTION(SuserId) {
    CallFunction(ctx, argc, argv, [ctx](const FunctionArgs& a) {
        std::optional<std::string> login;
        if (!NameArgument(a, login)) return SqlValue::Null();
        return Optional(Context(ctx).LoginId(login));
    });
}

DBU_FUNCTION(SuserSid) {
    CallFunction(ctx, argc, argv, [ctx](const FunctionArgs& a) {
        std::optional<std::string> login;
        if (!NameArgument(a, login)) return SqlValue::Null();
        const auto sid = Context(ctx).LoginSid(login);
        if (!sid) return SqlValue::Null();
        // The catalogue gives the sid as hex text while SQL expects binary; text that does not
        // decode gives NULL.
        const auto bytes = BytesFromHex(*sid);
        return bytes ? SqlValue::Bytes(*bytes) : SqlValue::Null();
    });
}

// The reverse of SuserSid: a blob keeps its raw bytes in the text field, and HexDigits brings them
// to the hex form the lookup takes.
DBU_FUNCTION(SuserSnameOfSid) {
    CallFunction(ctx, argc, argv, [ctx](const FunctionArgs& a) {
        if (a[0].isNull()) return SqlValue::Null();
        // the sid as bytes, or its hex text
        const std::string sid = a[0].type == SqlValue::Type::Blob ? HexDigits(a[0].text) : Text(a[0]);
        return Optional(Context(ctx).LoginNameBySid(sid));
    });
}

DBU_FUNCTION(UserId) {
    CallFunction(ctx, argc, argv, [ctx](const FunctionArgs& a) {
        std::optional<std::string> user;
        if (!NameArgument(a, user)) return SqlValue::Null();
        return Optional(Context(ctx).UserId(user));
    });
}

DBU_FUNCTION(UserNameOfId) {
    CallFunction(ctx, argc, argv, [ctx](const FunctionArgs& a) {
        if (a[0].isNull()) return SqlValue::Null();
        return Optional(Context(ctx).UserNameById(Number(a[0])));
    });
}

DBU_FUNCTION(IsRoleMember) {
    CallFunction(ctx, argc, argv, [ctx](const FunctionArgs& a) {
        if (a[0].isNull() || (a.size() > 1 && a[1].isNull())) return SqlValue::Null();
        // With one argument the principal stays empty, which differs from an explicit NULL,
        // already answered above.
        const std::optional<std::string> principal =
            a.size() > 1 ? std::optional<std::string>(Text(a[1])) : std::nullopt;
        const auto member = Context(ctx).IsRoleMember(Text(a[0]), principal);
        // Three outcomes: 1 for a member, 0 for a non-member, NULL when the catalogue has no
        // answer.
        return member ? SqlValue::Int(*member ? 1 : 0) : SqlValue::Null();
    });
}

}  // namespace

void RegisterCatalogFunctions(sqlite3* db, FunctionContext* context) {
    struct Entry {
        const char* name;
        int args;
        SqliteFunction function;
    };
    // SQLite resolves a function by name and argument count, so one with an optional argument has
    // a row for each count. The fixed counts are also what lets the bodies index their arguments
    // without checking the size.
    static constexpr Entry kEntries[] = {
        {"tsql_col_length", 2, ColLength},
        {"tsql_columnproperty", 3, ColumnProperty},
        {"tsql_objectproperty", 2, ObjectProperty},
        {"tsql_suser_id", 0, SuserId},
        {"tsql_suser_id", 1, SuserId},
        {"tsql_suser_sid", 0, SuserSid},
        {"tsql_suser_sid", 1, SuserSid},
        {"tsql_suser_sname", 1, SuserSnameOfSid},
        {"tsql_user_id", 0, UserId},
        {"tsql_user_id", 1, UserId},
        {"tsql_user_name", 1, UserNameOfId},
        {"tsql_is_rolemember", 1, IsRoleMember},
        {"tsql_is_rolemember", 2, IsRoleMember},
    };
    for (const Entry& entry : kEntries) RegisterFunction(db, entry.name, entry.args, entry.function, context, false);
}

}  // namespace sqlstore::local::tsql

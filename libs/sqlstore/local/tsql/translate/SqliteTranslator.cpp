/*
 * Turns a parsed T-SQL tree into SQLite's SQL text, binding the values of variables and parameters
 * as it writes their '?'. SelectSql leads: common tables go through WithSql, each SELECT through
 * CoreSql, which calls TableSourceSql for FROM and Expression for the rest, and these recurse into
 * one another. Members carry state down the recursion: the FROM lists in reach, the common tables'
 * names, the depth of views. Binds are positional, so each piece must be generated in the order it
 * stands in the text. A column that is not found is only noted; RequireResolvedColumns throws it.
 */
#include "libs/sqlstore/local/tsql/types/TextCase.h"
#include "libs/sqlstore/local/tsql/translate/SqliteTranslator.h"

#include <algorithm>
#include <string_view>
#include <array>
#include <cctype>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/Collation.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/types/Collations.h"
#include "libs/sqlstore/local/tsql/functions/DateFunctions.h"
#include "libs/sqlstore/local/tsql/syntax/Nesting.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/translate/SqliteAuthorizer.h"
#include "libs/sqlstore/local/tsql/types/TypedText.h"

namespace sqlstore::local::tsql {

namespace {

// Never returns, and FunctionSourceSql relies on that: after the call it dereferences an optional
// without testing it again.
[[noreturn]] void InvalidObject(const Name& name) {
    throw errors::InvalidObjectName(MessageText(name.text()));
}

// A subquery that stands for a value, or the list of IN, gives one column (with a * the
// table's columns decide, which SQLite counts).
void RequireOneColumn(const Select& select) {
    if (select.cores.empty()) return;
    // Only the first core is counted. Whether the other cores of a UNION have as many columns is
    // not looked at here.
    const auto& items = select.cores.front().items;
    for (const SelectItem& item : items)
        if (item.expr->kind == ExprKind::Star) return;
    if (items.size() != 1) throw errors::SubqueryReturnsManyColumns();
}

// One built-in function that has a counterpart in SQLite or among our own functions. FunctionSql
// checks the number of arguments against the entry before it writes any of them, then may add
// arguments of its own after the caller's.
struct FunctionEntry {
    const char* tsql;  // upper case
    // Empty for SCOPE_IDENTITY, which FunctionSql answers with a bound value before it would use
    // this name.
    const char* sqlite;
    // Counts the arguments of the T-SQL call, not those the SQLite function receives: FLOOR(x) has
    // one here and becomes tsql_round_whole(x, -1). The * of COUNT(*) counts as one argument.
    int minArgs;
    int maxArgs;
};

// Searched from the top by FunctionSql, so the order is free. MIN and MAX must stay at one
// argument: with two or more, SQLite's min and max are scalar functions and no longer aggregates.
constexpr std::array kFunctions = {
    FunctionEntry{"ISNULL", "ifnull", 2, 2},
    FunctionEntry{"COALESCE", "coalesce", 2, 64},
    FunctionEntry{"NULLIF", "nullif", 2, 2},
    FunctionEntry{"UPPER", "tsql_upper", 1, 1},
    FunctionEntry{"LOWER", "tsql_lower", 1, 1},
    FunctionEntry{"ABS", "abs", 1, 1},
    FunctionEntry{"FLOOR", "tsql_round_whole", 1, 1},
    FunctionEntry{"CEILING", "tsql_round_whole", 1, 1},
    FunctionEntry{"SIGN", "tsql_sign", 1, 1},
    FunctionEntry{"SQRT", "tsql_sqrt", 1, 1},
    FunctionEntry{"LTRIM", "ltrim", 1, 1},
    FunctionEntry{"RTRIM", "rtrim", 1, 1},
    FunctionEntry{"TRIM", "trim", 1, 1},
    FunctionEntry{"ROUND", "round", 2, 2},
    FunctionEntry{"REPLACE", "tsql_replace", 3, 3},
    FunctionEntry{"QUOTENAME", "tsql_quotename", 1, 2},
    FunctionEntry{"CHAR", "tsql_char", 1, 1},
    FunctionEntry{"NCHAR", "tsql_nchar", 1, 1},
    FunctionEntry{"ASCII", "tsql_ascii", 1, 1},
    FunctionEntry{"UNICODE", "tsql_unicode", 1, 1},
    FunctionEntry{"STUFF", "tsql_stuff", 4, 4},
    FunctionEntry{"DATEADD", "tsql_dateadd", 3, 3},
    FunctionEntry{"DATEDIFF", "tsql_datediff", 3, 3},
    FunctionEntry{"DATEPART", "tsql_datepart", 2, 2},
    FunctionEntry{"DATENAME", "tsql_datename", 2, 2},
    FunctionEntry{"COUNT", "count", 1, 1},
    FunctionEntry{"COUNT_BIG", "count", 1, 1},
    FunctionEntry{"SUM", "sum", 1, 1},
    FunctionEntry{"MIN", "min", 1, 1},
    FunctionEntry{"MAX", "max", 1, 1},
    FunctionEntry{"AVG", "avg", 1, 1},
    FunctionEntry{"LEN", "tsql_len", 1, 1},
    FunctionEntry{"DATALENGTH", "tsql_datalength", 1, 1},
    FunctionEntry{"LEFT", "tsql_left", 2, 2},
    FunctionEntry{"RIGHT", "tsql_right", 2, 2},
    FunctionEntry{"SUBSTRING", "tsql_substring", 3, 3},
    FunctionEntry{"CHARINDEX", "tsql_charindex", 2, 3},
    FunctionEntry{"PARSENAME", "tsql_parsename", 2, 2},
    FunctionEntry{"GETDATE", "tsql_getdate", 0, 0},
    FunctionEntry{"CURRENT_TIMESTAMP", "tsql_getdate", 0, 0},
    FunctionEntry{"SYSDATETIME", "tsql_getdate", 0, 0},
    FunctionEntry{"GETUTCDATE", "tsql_getutcdate", 0, 0},
    FunctionEntry{"NEWID", "tsql_newid", 0, 0},
    FunctionEntry{"SPACE", "tsql_space", 1, 1},
    FunctionEntry{"REPLICATE", "tsql_replicate", 2, 2},
    FunctionEntry{"ISNUMERIC", "tsql_isnumeric", 1, 1},
    FunctionEntry{"YEAR", "tsql_year", 1, 1},
    FunctionEntry{"MONTH", "tsql_month", 1, 1},
    FunctionEntry{"DAY", "tsql_day", 1, 1},
    FunctionEntry{"CONCAT", "tsql_concat", 2, 64},
    FunctionEntry{"OBJECT_ID", "tsql_object_id", 1, 2},
    FunctionEntry{"OBJECT_DEFINITION", "tsql_object_definition", 1, 1},
    FunctionEntry{"OBJECT_NAME", "tsql_object_name", 1, 1},
    FunctionEntry{"DB_NAME", "tsql_db_name", 0, 1},
    FunctionEntry{"DB_ID", "tsql_db_id", 0, 1},
    FunctionEntry{"SUSER_SNAME", "tsql_suser_sname", 0, 1},
    FunctionEntry{"SUSER_NAME", "tsql_suser_sname", 0, 0},
    FunctionEntry{"SUSER_ID", "tsql_suser_id", 0, 1},
    FunctionEntry{"SUSER_SID", "tsql_suser_sid", 0, 1},
    FunctionEntry{"USER_ID", "tsql_user_id", 0, 1},
    FunctionEntry{"IS_ROLEMEMBER", "tsql_is_rolemember", 1, 2},
    FunctionEntry{"COL_LENGTH", "tsql_col_length", 2, 2},
    FunctionEntry{"COLUMNPROPERTY", "tsql_columnproperty", 3, 3},
    FunctionEntry{"OBJECTPROPERTY", "tsql_objectproperty", 2, 2},
    FunctionEntry{"SYSTEM_USER", "tsql_suser_sname", 0, 0},
    FunctionEntry{"USER_NAME", "tsql_user_name", 0, 1},
    FunctionEntry{"CURRENT_USER", "tsql_user_name", 0, 0},
    FunctionEntry{"SESSION_USER", "tsql_user_name", 0, 0},
    FunctionEntry{"USER", "tsql_user_name", 0, 0},
    FunctionEntry{"IS_SRVROLEMEMBER", "tsql_is_srvrolemember", 1, 2},
    FunctionEntry{"IS_MEMBER", "tsql_is_member", 1, 1},
    FunctionEntry{"SERVERPROPERTY", "tsql_serverproperty", 1, 1},
    FunctionEntry{"SCHEMA_NAME", "tsql_schema_name", 0, 1},
    FunctionEntry{"SCOPE_IDENTITY", "", 0, 0},
};

// Built-in functions of the server that this engine does not run: refused as not supported,
// where a name the server does not know either is 195. In order, for a binary search.
constexpr std::array<std::string_view, 135> kServerOnlyFunctions = {"ACOS",
                                                                    "APPROX_COUNT_DISTINCT",
                                                                    "APP_NAME",
                                                                    "ASIN",
                                                                    "ATAN",
                                                                    "ATN2",
                                                                    "BINARY_CHECKSUM",
                                                                    "CERT_ID",
                                                                    "CHECKSUM",
                                                                    "CHECKSUM_AGG",
                                                                    "CHOOSE",
                                                                    "COLLATIONPROPERTY",
                                                                    "COL_NAME",
                                                                    "COMPRESS",
                                                                    "CONCAT_WS",
                                                                    "CONNECTIONPROPERTY",
                                                                    "CONTEXT_INFO",
                                                                    "COS",
                                                                    "COT",
                                                                    "CUME_DIST",
                                                                    "CURRENT_REQUEST_ID",
                                                                    "CURRENT_TRANSACTION_ID",
                                                                    "CURSOR_STATUS",
                                                                    "DATABASEPROPERTYEX",
                                                                    "DATEDIFF_BIG",
                                                                    "DATEFROMPARTS",
                                                                    "DATETIME2FROMPARTS",
                                                                    "DATETIMEFROMPARTS",
                                                                    "DATETIMEOFFSETFROMPARTS",
                                                                    "DATETRUNC",
                                                                    "DATE_BUCKET",
                                                                    "DECOMPRESS",
                                                                    "DECRYPTBYASYMKEY",
                                                                    "DECRYPTBYCERT",
                                                                    "DECRYPTBYKEY",
                                                                    "DECRYPTBYPASSPHRASE",
                                                                    "DEGREES",
                                                                    "DENSE_RANK",
                                                                    "DIFFERENCE",
                                                                    "ENCRYPTBYASYMKEY",
                                                                    "ENCRYPTBYCERT",
                                                                    "ENCRYPTBYKEY",
                                                                    "ENCRYPTBYPASSPHRASE",
                                                                    "EOMONTH",
                                                                    "EXP",
                                                                    "FILEGROUPPROPERTY",
                                                                    "FILEGROUP_ID",
                                                                    "FILEGROUP_NAME",
                                                                    "FILEPROPERTY",
                                                                    "FILE_ID",
                                                                    "FILE_NAME",
                                                                    "FIRST_VALUE",
                                                                    "FORMAT",
                                                                    "FORMATMESSAGE",
                                                                    "GETANSINULL",
                                                                    "GREATEST",
                                                                    "GROUPING",
                                                                    "GROUPING_ID",
                                                                    "HASHBYTES",
                                                                    "HAS_DBACCESS",
                                                                    "HAS_PERMS_BY_NAME",
                                                                    "HOST_ID",
                                                                    "HOST_NAME",
                                                                    "IDENT_CURRENT",
                                                                    "IDENT_INCR",
                                                                    "IDENT_SEED",
                                                                    "INDEXKEY_PROPERTY",
                                                                    "INDEXPROPERTY",
                                                                    "INDEX_COL",
                                                                    "ISDATE",
                                                                    "ISJSON",
                                                                    "JSON_MODIFY",
                                                                    "JSON_QUERY",
                                                                    "JSON_VALUE",
                                                                    "KEY_GUID",
                                                                    "KEY_ID",
                                                                    "LAG",
                                                                    "LAST_VALUE",
                                                                    "LEAD",
                                                                    "LEAST",
                                                                    "LOG",
                                                                    "LOG10",
                                                                    "LOGINPROPERTY",
                                                                    "NEWSEQUENTIALID",
                                                                    "NTILE",
                                                                    "OBJECTPROPERTYEX",
                                                                    "OBJECT_SCHEMA_NAME",
                                                                    "ORIGINAL_DB_NAME",
                                                                    "ORIGINAL_LOGIN",
                                                                    "PARSE",
                                                                    "PATINDEX",
                                                                    "PERCENT_RANK",
                                                                    "PERMISSIONS",
                                                                    "PI",
                                                                    "POWER",
                                                                    "PWDCOMPARE",
                                                                    "PWDENCRYPT",
                                                                    "RADIANS",
                                                                    "RAND",
                                                                    "RANK",
                                                                    "REVERSE",
                                                                    "ROWCOUNT_BIG",
                                                                    "ROW_NUMBER",
                                                                    "SCHEMA_ID",
                                                                    "SESSIONPROPERTY",
                                                                    "SESSION_CONTEXT",
                                                                    "SIN",
                                                                    "SMALLDATETIMEFROMPARTS",
                                                                    "SOUNDEX",
                                                                    "SQL_VARIANT_PROPERTY",
                                                                    "SQUARE",
                                                                    "STATS_DATE",
                                                                    "STDEV",
                                                                    "STDEVP",
                                                                    "STR",
                                                                    "STRING_AGG",
                                                                    "STRING_ESCAPE",
                                                                    "SWITCHOFFSET",
                                                                    "SYSDATETIMEOFFSET",
                                                                    "SYSUTCDATETIME",
                                                                    "TAN",
                                                                    "TEXTPTR",
                                                                    "TEXTVALID",
                                                                    "TIMEFROMPARTS",
                                                                    "TODATETIMEOFFSET",
                                                                    "TRANSLATE",
                                                                    "TRY_CAST",
                                                                    "TRY_CONVERT",
                                                                    "TRY_PARSE",
                                                                    "TYPEPROPERTY",
                                                                    "TYPE_ID",
                                                                    "TYPE_NAME",
                                                                    "VAR",
                                                                    "VARP",
                                                                    "XACT_STATE"};

// The collation a COLLATE clause gives the expression itself, if any.
std::optional<Collation> ExplicitCollation(const Expr& expr) {
    // Looks at the outermost node only. In a + (b COLLATE x) the node is the addition, so the
    // clause inside it does not count as the expression's own.
    if (expr.kind != ExprKind::Collate) return std::nullopt;
    return CollationOf(expr.text);
}

// False without a COLLATE clause: text that says nothing compares without regard to case.
bool TellsCaseApart(const Expr& expr) {
    const auto collation = ExplicitCollation(expr);
    return collation && *collation != Collation::CaseInsensitive;
}

// The one COLLATE clause that the operands of a comparison give, or nullopt; two that differ
// cannot both hold (468).
std::optional<std::string> ExplicitAmong(const std::vector<const Expr*>& operands, const std::string& operation) {
    // Names are compared in lower case, so the same collation written in two spellings is no
    // conflict. The first spelling found is returned, and operation only serves the wording of the
    // error.
    std::optional<std::string> found;
    for (const Expr* operand : operands) {
        if (!ExplicitCollation(*operand)) continue;
        if (found && Lower(*found) != Lower(operand->text))
            throw errors::CollationConflict(MessageText(*found, 128), MessageText(operand->text, 128), operation);
        if (!found) found = operand->text;
    }
    return found;
}

// Spells an operator out for the collation conflict message. The negated forms are named by what
// they mean: !> is "less than or equal to", !< is "greater than or equal to".
std::string OperationName(const std::string& op) {
    if (op == "=") return "equal to";
    if (op == "<>" || op == "!=") return "not equal to";
    if (op == "<" || op == "!>") return op == "<" ? "less than" : "less than or equal to";
    if (op == ">" || op == "!<") return op == ">" ? "greater than" : "greater than or equal to";
    // Whatever is not <= ends up as "greater than or equal to" here, so a caller must pass a
    // comparison operator and nothing else.
    return op == "<=" ? "less than or equal to" : "greater than or equal to";
}

// Expects the name in upper case already. These four take a keyword as their first argument, which
// FunctionSql must not translate as an expression.
bool IsDatePartFunction(const std::string& upper) {
    return upper == "DATEADD" || upper == "DATEDIFF" || upper == "DATEPART" || upper == "DATENAME";
}

// A type's length or scale as an argument of our functions.
template <typename Number>
std::string TypeNumber(const std::optional<Number>& number) {
    // A missing number is written as the SQL word NULL rather than left out, so the arguments
    // after it in tsql_convert keep their places.
    return number ? std::to_string(*number) : std::string("NULL");
}

// The schemas of the catalogue views.
bool IsSystemSchema(const std::string& schema) {
    const std::string lower = Lower(schema);
    return lower == "sys" || lower == "information_schema";
}

// Ties the name a script uses for a catalogue view to the table that answers for it.
// CatalogViewTable builds the table's full name.
struct ViewEntry {
    // Schema and name in lower case, joined by a dot. Lookups compare it exactly, so callers must
    // lower the name first.
    const char* key;
    // Only the tail of the name: CatalogViewTable puts the reserved prefix and "view_" in front of
    // it and looks for it in the temp schema.
    const char* table;
};

// Searched one by one, so new entries may go anywhere, unlike the sorted lists that are searched
// by halves. A view that stands here is served even if the list of refused views names it too,
// because TableReference asks this table first.
constexpr std::array kViews = {
    ViewEntry{"information_schema.columns", "information_schema_columns"},
    ViewEntry{"information_schema.tables", "information_schema_tables"},
    ViewEntry{"information_schema.views", "information_schema_views"},
    ViewEntry{"sys.objects", "sys_objects"},
    ViewEntry{"sys.procedures", "sys_procedures"},
    ViewEntry{"sys.tables", "sys_tables"},
    ViewEntry{"sys.views", "sys_views"},
    ViewEntry{"sys.schemas", "sys_schemas"},
    ViewEntry{"sys.server_principals", "sys_server_principals"},
    ViewEntry{"sys.database_principals", "sys_database_principals"},
    ViewEntry{"sys.databases", "sys_databases"},
    ViewEntry{"sys.indexes", "sys_indexes"},
    ViewEntry{"sys.index_columns", "sys_index_columns"},
    ViewEntry{"information_schema.routines", "information_schema_routines"},
    ViewEntry{"information_schema.table_constraints", "information_schema_table_constraints"},
    ViewEntry{"sys.columns", "sys_columns"},
    ViewEntry{"sys.types", "sys_types"},
    ViewEntry{"sys.default_constraints", "sys_default_constraints"},
    ViewEntry{"sys.check_constraints", "sys_check_constraints"},
    ViewEntry{"sys.foreign_keys", "sys_foreign_keys"},
    ViewEntry{"sys.foreign_key_columns", "sys_foreign_key_columns"},
    ViewEntry{"sys.triggers", "sys_triggers"},
    ViewEntry{"sys.key_constraints", "sys_key_constraints"},
    ViewEntry{"information_schema.key_column_usage", "information_schema_key_column_usage"},
    ViewEntry{"sys.sysobjects", "sys_sysobjects"},
    ViewEntry{"sys.syscolumns", "sys_syscolumns"},
    ViewEntry{"sys.sysindexes", "sys_sysindexes"},
    ViewEntry{"sys.syslogins", "sys_syslogins"},
    ViewEntry{"sys.sysusers", "sys_sysusers"},
    ViewEntry{"sys.sql_modules", "sys_sql_modules"},
    ViewEntry{"sys.parameters", "sys_parameters"},
    ViewEntry{"sys.dm_exec_sessions", "sys_dm_exec_sessions"},
    ViewEntry{"sys.sysprocesses", "sys_sysprocesses"},
    ViewEntry{"sys.database_role_members", "sys_database_role_members"},
    ViewEntry{"sys.server_role_members", "sys_server_role_members"},
    ViewEntry{"sys.database_permissions", "sys_database_permissions"},
    ViewEntry{"sys.server_permissions", "sys_server_permissions"},
};

// The compatibility views older scripts name without a schema, or as dbo.X.
// Catalogue views of the server that this engine does not have: refused as not supported, where
// a name the server does not know either is 208. In order, for a binary search.
constexpr std::array<std::string_view, 62> kServerOnlyViews = {"information_schema.check_constraints",
                                                               "information_schema.column_domain_usage",
                                                               "information_schema.column_privileges",
                                                               "information_schema.constraint_column_usage",
                                                               "information_schema.constraint_table_usage",
                                                               "information_schema.domains",
                                                               "information_schema.parameters",
                                                               "information_schema.referential_constraints",
                                                               "information_schema.routine_columns",
                                                               "information_schema.schemata",
                                                               "information_schema.table_privileges",
                                                               "information_schema.view_column_usage",
                                                               "information_schema.view_table_usage",
                                                               "sys.all_columns",
                                                               "sys.all_objects",
                                                               "sys.all_sql_modules",
                                                               "sys.all_views",
                                                               "sys.allocation_units",
                                                               "sys.assemblies",
                                                               "sys.asymmetric_keys",
                                                               "sys.certificates",
                                                               "sys.computed_columns",
                                                               "sys.configurations",
                                                               "sys.credentials",
                                                               "sys.database_files",
                                                               "sys.dm_db_partition_stats",
                                                               "sys.dm_exec_requests",
                                                               "sys.dm_tran_locks",
                                                               "sys.events",
                                                               "sys.extended_properties",
                                                               "sys.filegroups",
                                                               "sys.fulltext_indexes",
                                                               "sys.identity_columns",
                                                               "sys.linked_logins",
                                                               "sys.login_token",
                                                               "sys.master_files",
                                                               "sys.messages",
                                                               "sys.partitions",
                                                               "sys.sequences",
                                                               "sys.server_triggers",
                                                               "sys.servers",
                                                               "sys.sql_expression_dependencies",
                                                               "sys.sql_logins",
                                                               "sys.stats",
                                                               "sys.symmetric_keys",
                                                               "sys.synonyms",
                                                               "sys.syscomments",
                                                               "sys.sysconstraints",
                                                               "sys.sysdatabases",
                                                               "sys.sysdepends",
                                                               "sys.sysfiles",
                                                               "sys.sysforeignkeys",
                                                               "sys.sysmembers",
                                                               "sys.sysprotects",
                                                               "sys.sysreferences",
                                                               "sys.sysservers",
                                                               "sys.system_objects",
                                                               "sys.systypes",
                                                               "sys.table_types",
                                                               "sys.trigger_events",
                                                               "sys.user_token",
                                                               "sys.xml_schema_collections"};

// Expects a name in lower case. TableReference gives these names the schema sys, whether the
// script wrote none, dbo or sys.
bool IsCompatibilityView(const std::string& lowerName) {
    return lowerName == "sysobjects" || lowerName == "syscolumns" || lowerName == "sysindexes" ||
           lowerName == "syslogins" || lowerName == "sysusers" || lowerName == "sysprocesses";
}

// The old system tables of the server that this engine does not have, named without a schema.
bool IsServerOnlyCompatibilityView(const std::string& lowerName) {
    // The test for a leading "sys" matters: without it a user's table called events would become
    // "sys.events", be found in the list and be refused as a catalogue view.
    const std::string key = "sys." + lowerName;
    return lowerName.rfind("sys", 0) == 0 && std::binary_search(kServerOnlyViews.begin(), kServerOnlyViews.end(), key);
}

}  // namespace

// Takes a key in the form of ViewEntry::key, such as "sys.objects", and does not change its case.
bool IsCatalogView(const std::string& key) {
    for (const ViewEntry& view : kViews)
        if (key == view.key) return true;
    return false;
}

// For "sys.tables" this names the prefixed table view_sys_tables in temp. A key that is not in the
// table gives an empty string, so a caller should ask IsCatalogView first, as TableReference does.
std::string CatalogViewTable(const std::string& key) {
    for (const ViewEntry& view : kViews)
        if (key == view.key) return "temp." + QuoteName(std::string(server::kReservedPrefix) + "view_" + view.table);
    return {};
}

// The keys come in the order of kViews, which is not alphabetical.
std::vector<std::string> CatalogViewKeys() {
    std::vector<std::string> keys;
    keys.reserve(kViews.size());
    for (const ViewEntry& view : kViews) keys.emplace_back(view.key);
    return keys;
}

// Lets a name pass when it gives no database or the current one. Otherwise it always throws, and
// the error tells two cases apart: a database that exists is refused as not supported, one that
// does not makes the name an invalid object.
void SqliteTranslator::CheckDatabase(const Name& name) {
    const std::string database = name.database();
    if (database.empty() || server::NamesEqual(database, m_context.CurrentDatabase())) return;
    // another database's objects are out of this connection's reach
    if (m_context.DatabaseExists(database))
        throw errors::NotSupported("The reference to '" + name.text() + "' in another database");
    throw errors::InvalidObjectName(name.text());
}

// Checks that a name can be a table of the user's and returns it quoted. It does not ask whether a
// table of the database exists; TableReference does that afterwards. Only a table variable is
// looked up here.
std::string SqliteTranslator::UserTable(const Name& name) {
    // A table variable has a single part that starts with @. The session keeps it in a table under
    // another name, and an empty answer means that no such variable is declared.
    if (name.parts.size() == 1 && name.object().rfind('@', 0) == 0) {
        const std::string table = m_context.TableVariable(name.object());
        if (table.empty()) throw errors::TableVariableNotDeclared(name.object());
        return QuoteName(table);
    }
    // Three parts are database, schema and table. A fourth would name another server.
    if (name.parts.size() > 3) InvalidObject(name);
    CheckDatabase(name);
    // dbo is the only schema a user's table can have here, so dbo.T and T are the same table. Any
    // other schema makes the name an unknown object, even when the table part exists.
    const std::string schema = name.schema();
    if (!schema.empty() && !server::NamesEqual(schema, "dbo")) InvalidObject(name);
    // Names that the engine or SQLite keeps for itself are answered as unknown objects, so a
    // script cannot tell that they exist. A bare # is no name, and a temporary table takes no
    // schema: dbo.#t is refused.
    const std::string& object = name.object();
    // a NUL would end SQLite's text early
    if (object.empty() || server::IsReservedName(object) || IsSqliteObjectName(object) ||
        (object.front() == '#' && (object.size() == 1 || !schema.empty())) || object.find('\0') != std::string::npos)
        InvalidObject(name);
    // Set once the name has passed every check. A table variable returned earlier and does not set
    // it.
    m_readsUserTables = true;
    return QuoteName(object);
}

// Resolves a name in FROM to SQL text. The order decides what hides what: catalogue views first,
// then the statement's common tables, then views, which are written out in place, and last the
// tables. The text has no alias; TableSourceSql adds one.
std::string SqliteTranslator::TableReference(const Name& name) {
    std::string schema = Lower(name.schema());
    const std::string object = Lower(name.object());
    // sysobjects, dbo.sysobjects and sys.sysobjects all become the key sys.sysobjects. This comes
    // before the look at common tables and user tables, so neither can take over such a name.
    if ((IsCompatibilityView(object) || IsServerOnlyCompatibilityView(object)) &&
        (schema.empty() || schema == "dbo" || schema == "sys"))
        schema = "sys";
    if (IsSystemSchema(schema)) {
        const std::string key = schema + "." + object;
        // A view that the real server has and this engine lacks gets its own error, so that the
        // reader of the message does not go looking for a misspelling.
        if (name.parts.size() <= 3 && !IsCatalogView(key) &&
            std::binary_search(kServerOnlyViews.begin(), kServerOnlyViews.end(), key))
            throw errors::NotSupported("The catalog view " + MessageText(key, 256));
        if (name.parts.size() > 3 || !IsCatalogView(key)) InvalidObject(name);
        // These views describe the whole server and not one database, so a database in front of
        // them does not matter: master.sys.databases works from anywhere. For the others, such as
        // sys.tables, CheckDatabase refuses another database.
        const bool serverWide = key == "sys.server_principals" || key == "sys.databases" || key == "sys.syslogins" ||
                                key == "sys.dm_exec_sessions" || key == "sys.sysprocesses" ||
                                key == "sys.server_role_members" || key == "sys.server_permissions";
        if (!serverWide) CheckDatabase(name);
        m_views.insert(key);
        return CatalogViewTable(key);
    }
    // Only a name of one part can mean a common table; dbo.c is looked for in the database. The
    // entry gives the name to write, which differs from the script's while WithSql builds the body
    // of a recursive table.
    if (name.parts.size() == 1) {
        const auto common = m_commonTables.find(Lower(name.object()));
        if (common != m_commonTables.end()) return QuoteName(common->second);
    }
    if (const CreateModuleStmt* view = m_context.View(name)) {
        // At depth 0 the statement itself names the object. What a view reads inside is not noted,
        // only the view. The list may hold an object more than once.
        if (m_viewDepth == 0)
            m_readObjects.push_back(
                Name{{view->name.schema().empty() ? "dbo" : view->name.schema(), view->name.object()}});
        return ViewSql(*view);
    }
    std::string table = UserTable(name);
    // #tables and table variables are the session's, outside the database's catalogue
    const char first = name.object().empty() ? '\0' : name.object().front();
    if (name.parts.size() == 1 && first == '#' && !m_context.IsCataloguedTable(name.object())) InvalidObject(name);
    if (name.parts.size() == 1 && (first == '#' || first == '@')) return table;
    // Asking by the last part alone is enough, because UserTable has let through only the current
    // database and the schema dbo.
    if (!m_context.IsCataloguedTable(name.object())) InvalidObject(name);
    if (m_viewDepth == 0) m_readObjects.push_back(Name{{"dbo", name.object()}});
    return table;
}

namespace {

// The factor of a core's FROM that names the common table, or nullptr.
const TableFactor* SelfReference(const TableFactor& factor, const std::string& name) {
    // Looks through the direct members of FROM and of its joins, left to right. A name with a
    // schema is never the common table, and a derived table is a query of its own, which is not
    // searched.
    switch (factor.kind) {
        case TableFactor::Kind::Table:
            return factor.name.parts.size() == 1 && server::NamesEqual(factor.name.object(), name) ? &factor : nullptr;
        case TableFactor::Kind::Derived:
        case TableFactor::Kind::Function:
            return nullptr;
        case TableFactor::Kind::Joined:
            if (const TableFactor* found = SelfReference(*factor.left, name)) return found;
            for (const JoinClause& join : factor.joins)
                if (const TableFactor* found = SelfReference(*join.factor, name)) return found;
            return nullptr;
    }
    return nullptr;
}

// The members of FROM separated by commas, in order. The factor found carries the alias under
// which WithSql reads the level of the row before.
const TableFactor* SelfReference(const SelectCore& core, const std::string& name) {
    for (const auto& factor : core.from)
        if (const TableFactor* found = SelfReference(*factor, name)) return found;
    return nullptr;
}

}  // namespace

// Writes the WITH clause, ending in a blank so that the main query can follow. Each table is
// entered in m_commonTables before its body is built, so the body can name it, and stays there for
// the tables after it and the main query. SelectSql puts the old map back. The word RECURSIVE is
// harmless when no table recurses.
std::string SqliteTranslator::WithSql(const Select& select) {
    // 100 is the server's own default when the query has no MAXRECURSION option.
    const long long limit = select.maxRecursion.value_or(100);
    std::string sql = "WITH RECURSIVE ";
    for (std::size_t t = 0; t < select.with.size(); ++t) {
        const CommonTable& table = *(select.with.begin() + static_cast<std::ptrdiff_t>(t));
        std::vector<std::string> columns = table.columns;
        const auto& anchorItems = table.select->cores.front().items;
        // With a * among the items their number is not known here, so the comparison is left out
        // and the count is SQLite's to check.
        if (!columns.empty() && columns.size() != anchorItems.size() &&
            std::none_of(anchorItems.begin(), anchorItems.end(),
                         [](const SelectItem& item) { return item.expr->kind == ExprKind::Star; }))
            throw errors::InsertValuesMismatch();
        // Without a column list the anchor's items give the names: SELECT a, b + 1 AS n gives a
        // and n. An item that is neither aliased nor a column has no name, and the error gives its
        // position counted from 1.
        if (columns.empty()) {
            const SelectCore& anchor = table.select->cores.front();
            for (std::size_t i = 0; i < anchor.items.size(); ++i) {
                const SelectItem& item = anchor.items[i];
                if (item.expr->kind == ExprKind::Star)
                    throw errors::NotSupported("A common table expression of SELECT * without a column list");
                std::string column = item.hasAlias                         ? item.alias
                                     : item.expr->kind == ExprKind::Column ? item.expr->name.object()
                                                                           : std::string();
                if (column.empty()) throw errors::UnnamedColumn(std::to_string(i + 1), table.name);
                columns.push_back(std::move(column));
            }
        }
        std::string names;
        for (const auto& column : columns) names += (names.empty() ? "" : ", ") + QuoteName(column);
        // Core 0 is the anchor, so the search starts at core 1. A table with a single core is
        // therefore never treated as recursive.
        bool recursive = false;
        for (std::size_t k = 1; k < table.select->cores.size(); ++k)
            recursive = recursive || SelfReference(table.select->cores[k], table.name);
        if (t) sql += ", ";
        if (!recursive) {
            m_commonTables[Lower(table.name)] = table.name;
            sql += QuoteName(table.name) + "(" + names + ") AS (" + SelectSqlWithout(*table.select, {}) + ")";
            continue;
        }
        // each row carries its level; the recursive part fails at the level past the limit
        const std::string inner = table.name + "$levels";
        // While the body is built the table's name stands for the inner table, the one that has
        // the "$level" column. TableSourceSql still aliases it to the name the script used, so the
        // script's own column references keep working.
        m_commonTables[Lower(table.name)] = inner;
        std::string body;
        for (std::size_t k = 0; k < table.select->cores.size(); ++k) {
            const SelectCore& core = table.select->cores[k];
            std::string coreSql = CoreSql(core, {}, false);
            // The level goes in as the first column, right behind the opening words that CoreSql
            // writes: "SELECT DISTINCT " is 16 characters long, "SELECT " is 7.
            const std::size_t at = coreSql.rfind("SELECT DISTINCT ", 0) == 0 ? 16 : 7;
            // Null for a core that does not read the table itself. Such a core is an anchor and
            // starts at level 0.
            const TableFactor* self = SelfReference(core, table.name);
            // For c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) the anchor gives level 0 and
            // the second core gives tsql_cte_level("c"."$level" + 1, 100). The first round of
            // recursion has level 1, the second level 2, and so on.
            const std::string level = self ? "tsql_cte_level(" +
                                                 QuoteName(self->alias.empty() ? self->name.object() : self->alias) +
                                                 ".\"$level\" + 1, " + std::to_string(limit) + ")"
                                           : std::string("0");
            coreSql.insert(at, level + " AS \"$level\", ");
            body += (k ? " " + table.select->operators[k - 1] + " " : "") + coreSql;
        }
        // From here on the name means the outer table, which selects the declared columns from the
        // inner one. Later tables and the main query thus never see "$level", not even through a
        // *.
        m_commonTables[Lower(table.name)] = table.name;
        sql += QuoteName(inner) + "(\"$level\", " + names + ") AS (" + body + "), " + QuoteName(table.name) + "(" +
               names + ") AS (SELECT " + names + " FROM " + QuoteName(inner) + ")";
    }
    return sql + " ";
}

// Writes a view out as a subquery in brackets at the place where it is named; nothing is created
// in SQLite. The depth is counted up only while the view's query is translated and goes back on an
// exception too, or later statements would start too deep.
std::string SqliteTranslator::ViewSql(const CreateModuleStmt& view) {
    // views over views: as deep as calls may go
    if (m_viewDepth >= 32) throw errors::NestingLevelExceeded();
    ++m_viewDepth;
    std::string sql;
    try {
        sql = SelectSql(*view.query);
    } catch (...) {
        --m_viewDepth;
        throw;
    }
    --m_viewDepth;
    // Set for every view, also for one whose query reads no table.
    m_readsUserTables = true;
    if (view.columns.empty()) return "(" + sql + ")";
    // A view with a column list renames its query's columns, which a common table does without
    // touching the query: v(a, b) becomes (WITH "$view"("a", "b") AS (...) SELECT * FROM "$view").
    std::string names;
    for (const auto& column : view.columns) names += (names.empty() ? "" : ", ") + QuoteName(column);
    return "(WITH \"$view\"(" + names + ") AS (" + sql + ") SELECT * FROM \"$view\")";
}

// Gives a column as SQLite should read it. CheckColumnName only notes a name that cannot be
// resolved, so the text comes back even then and the translation goes on.
std::string SqliteTranslator::ColumnSql(const Name& name) {
    // Each part is tested and not just the column's, because the qualifier goes into the SQL text
    // as well.
    for (const std::string& part : name.parts)
        if (part.find('\0') != std::string::npos) throw errors::InvalidColumnName(MessageText(name.object()));
    CheckColumnName(name);
    if (name.parts.size() == 1) return QuoteName(name.parts[0]);
    // schema.table.column and longer: the table (or alias) and the column are what SQLite needs
    const std::string& table = name.parts[name.parts.size() - 2];
    // dbo.T.c becomes "T"."c", which works because TableSourceSql gives each table an alias
    // without a schema. A catalogue view is resolved to its internal table instead.
    if (name.parts.size() >= 3) {
        Name tableName;
        tableName.parts.assign(name.parts.begin(), name.parts.end() - 1);
        if (IsSystemSchema(tableName.schema())) {
            return TableReference(tableName) + "." + QuoteName(name.object());
        }
    }
    return QuoteName(table) + "." + QuoteName(name.object());
}

// Chooses one of three ways. An explicit COLLATE clause wins, and nothing is converted. Otherwise
// operands of different types are brought to their common type. Otherwise the values are compared
// as they are, with a collation added where no column brings one.
std::string SqliteTranslator::Comparison(const std::string& op, const Expr& left, const Expr& right) {
    std::string sqliteOp = op;
    if (op == "!=")
        sqliteOp = "<>";
    else if (op == "!<")
        sqliteOp = ">=";
    else if (op == "!>")
        sqliteOp = "<=";
    // the operands in source order: their values are bound in the order the '?' appear
    if (ExplicitAmong({&left, &right}, OperationName(op))) {
        // an operand's own COLLATE clause decides
        const std::string a = Expression(left);
        // Each side goes into a variable of its own. Within one sum of strings C++ does not say
        // which call runs first, and a right side generated first would bind its values ahead of
        // the left side's.
        const std::string b = Expression(right);
        return "(" + a + " " + sqliteOp + " " + b + ")";
    }
    if (const auto meet = ComparedType({&left, &right})) {
        // ExpressionAs leaves a side alone that needs no conversion, so often only one of the two
        // is wrapped.
        const std::string a = ExpressionAs(left, meet);
        const std::string b = ExpressionAs(right, meet);
        return "(" + a + " " + sqliteOp + " " + b + ")";
    }
    // Only the left side gets a collation, since SQLite uses the left operand's COLLATE clause
    // before the right one's.
    const std::string a = Operand(left, right);
    const std::string b = Expression(right);
    return "(" + a + " " + sqliteOp + " " + b + ")";
}

// Prepares one side of LIKE. Text, an operand of unknown type and a type that is neither a number
// nor a date stay as they are; numbers and dates go through the same conversion as a CAST to
// varchar(4000).
std::string SqliteTranslator::LikeText(const Expr& operand) {
    // LIKE matches text: a number or a date is matched in the text CAST gives it
    std::string sql = Expression(operand);
    const auto own = ExpressionType(operand, *this, false);
    if (!own) return sql;
    const TypeFamily family = FamilyOf(Lower(own->name));
    const DataType text{"varchar", 4000, std::nullopt};
    if ((!IsNumericFamily(family) && family != TypeFamily::DateTime) || !ConvertsTo(*own, text)) return sql;
    return ConvertSql(text, operand, sql, nullptr);
}

// Gives the type that the operands of a comparison are to be converted to, or nullopt when none
// needs converting. Callers pass the type to ExpressionAs for each operand. The common type is
// folded over all of them, so one item can decide how the others of an IN list compare.
std::optional<DataType> SqliteTranslator::ComparedType(const std::vector<const Expr*>& operands) {
    std::vector<std::optional<DataType>> types;
    std::optional<DataType> meet;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        types.push_back(ExpressionType(*operands[i], *this, false));
        meet = i == 0 ? types.back() : CommonType(meet, types.back());
    }
    // No common type can be told, for instance because an operand's type is unknown: the
    // comparison is left to SQLite's own rules.
    if (!meet) return std::nullopt;
    // text beside text keeps its collation; only another family or date type is converted
    for (const auto& type : types)
        if (type && ConvertsTo(*type, *meet) && !(IsTextType(*type) && IsTextType(*meet))) return SettledType(meet);
    return std::nullopt;
}

std::string SqliteTranslator::Operand(const Expr& operand, const Expr& other) {
    // A column brings its declared collation (and keeps its index usable); values that
    // carry none compare under the same collation. Numbers and binary ignore it.
    std::string sql = Expression(operand);
    // A column on either side is enough to leave the value alone. In 'x' = col a COLLATE clause on
    // 'x' would override the column's own collation, and an index on the column would no longer
    // fit.
    if (operand.kind == ExprKind::Column || other.kind == ExprKind::Column) return sql;
    return Collated(sql);
}

// For IN, BETWEEN and CASE, where one value is compared with several. SQLite takes the collation
// from that first value, so a COLLATE clause found on one of the others has to be moved to it. Two
// clauses that differ end in an error before any SQL is written.
std::string SqliteTranslator::LeadOperand(const Expr& operand, const std::vector<const Expr*>& others,
                                          const std::string& operation) {
    std::vector<const Expr*> all{&operand};
    all.insert(all.end(), others.begin(), others.end());
    const auto explicitName = ExplicitAmong(all, operation);
    if (!explicitName) return Operand(operand, operand);
    // a COLLATE clause of any operand decides; SQLite takes the leading operand's
    std::string sql = Expression(operand);
    // The clause is already part of the text that Expression gave.
    if (ExplicitCollation(operand)) return sql;
    return "(" + sql + ") COLLATE " + SqliteCollation(CollationOf(*explicitName));
}

// The brackets are needed: COLLATE binds tighter than SQLite's binary operators and without them
// would hold for the last operand only.
std::string SqliteTranslator::Collated(const std::string& sql) {
    return "(" + sql + ") COLLATE " + std::string(server::kCollation);
}

// One step of arithmetic outside a chain. The letter in result says what kind of value the step
// gives; 'n' goes to a plain function, another letter to a chain of a single step, as in
// tsql_chain('+' and the letter, a, b).
std::string SqliteTranslator::ArithmeticSql(const std::string& op, const std::string& a, const std::string& b,
                                            char result) {
    if (op == "&" || op == "|") return "(" + a + " " + op + " " + b + ")";
    if (result != 'n') return "tsql_chain('" + op + result + "', " + a + ", " + b + ")";
    // The last case takes whatever is left as ^, so op must be one of the six operators handled
    // here.
    const char* function = op == "+"   ? "tsql_add("
                           : op == "-" ? "tsql_sub("
                           : op == "*" ? "tsql_mul("
                           : op == "/" ? "tsql_div("
                           : op == "%" ? "tsql_mod("
                                       : "tsql_xor(";
    return function + a + ", " + b + ")";
}

// An unknown type counts as not national, which makes DATALENGTH reckon one byte for each
// character.
bool SqliteTranslator::IsNationalText(const Expr& expr) {
    const auto type = TypeOf(expr);
    return type && IsNationalType(*type);
}

namespace {

// The operators a chain evaluates in our functions; & and | are SQLite's own.
bool IsChained(const Expr& expr) {
    // The length test drops AND, OR, <> and the like before the single character is looked at; =,
    // < and > pass it and fail the list below.
    if (expr.kind != ExprKind::Binary_ || expr.text.size() != 1) return false;
    const char op = expr.text[0];
    return op == '+' || op == '-' || op == '*' || op == '/' || op == '%' || op == '^';
}

// The steps of the chain that ends in expr, first step first: steps.front()->args[0] is its
// first operand, each step's args[1] the next one.
std::vector<const Expr*> ChainSteps(const Expr& expr) {
    // Follows the left operands down. For a + b * c - d the steps are + and -, and b * c is the
    // operand of the first one, with a chain of its own. It is a loop, so a very long sum does not
    // use up the stack. An expression that is not chained gives an empty list.
    std::vector<const Expr*> steps;
    for (const Expr* node = &expr; IsChained(*node); node = node->args[0].get()) steps.push_back(node);
    std::reverse(steps.begin(), steps.end());
    return steps;
}

// An operand whose evaluation cannot fail: it may be taken before the steps to its left ran.
bool IsQuiet(const Expr& expr) {
    switch (expr.kind) {
        case ExprKind::Null:
        case ExprKind::Integer:
        case ExprKind::Decimal:
        case ExprKind::String:
        case ExprKind::Binary:
        case ExprKind::Column:
        case ExprKind::Variable:
        case ExprKind::SystemVariable:
        case ExprKind::Parameter:
            return true;
        case ExprKind::Unary:
            return expr.text != "NOT" && IsQuiet(*expr.args[0]);
        // Whatever is not listed counts as able to fail: calls, conversions, subqueries, nested
        // arithmetic. At worst that costs ChainSql an extra part.
        default:
            return false;
    }
}

// SQLite takes 127 arguments: a part of a chain holds fewer values.
constexpr int kChainPart = 100;
// SQLite recurses once per part when it prepares the chain, on our thread's stack: parts
// past this many are nested too deeply (it holds a hundred values each, or one that may fail).
constexpr int kMaxChainParts = 100;
// Conditions joined without parentheses: SQLite's tree is as deep as the group is long.
constexpr std::size_t kConditionGroup = 64;

}  // namespace

namespace {

// Date and time types in arithmetic: datetime and smalldatetime add and subtract days; the
// others take no part (206), and none multiplies or divides (8117).
void CheckDateArithmetic(char op, const std::optional<DataType>& a, const std::optional<DataType>& b) {
    // Both sides are tested, the left one first. datetime + 1 passes, date + 1 is a type clash,
    // and datetime * 2 is an invalid operand. A side whose type is unknown is skipped.
    for (const auto* side : {&a, &b}) {
        if (!*side || FamilyOf(Lower((*side)->name)) != TypeFamily::DateTime) continue;
        const std::string name = Lower((*side)->name);
        const bool counted = name == "datetime" || name == "smalldatetime";
        // Tested before the type clash, so date * 2 is reported as a date in a multiplication and
        // not as a date beside an int.
        if (op != '+' && op != '-') {
            const char* operation = op == '*'   ? "multiply"
                                    : op == '/' ? "divide"
                                    : op == '%' ? "modulo"
                                                : "boolean XOR";
            throw errors::OperandTypeInvalid(name, operation);
        }
        if (!counted) {
            // The message names the type of the opposite side, or int when that type is unknown.
            const auto& other = side == &a ? b : a;
            throw errors::OperandTypeClash(name, other ? Lower(other->name) : std::string("int"));
        }
    }
}

// Under these letters ChainSql reads the text operands of a step as datetime.
bool IsDateStep(char letter) {
    return letter == kDateTimeStep || letter == kSmallDateTimeStep;
}

const DataType kDateTime{"datetime", std::nullopt, std::nullopt};

}  // namespace

// Writes a run of arithmetic as one flat call and not as nested ones. The program string has two
// characters for each step, the operator and the letter of its result type, and the values follow:
// a + b - c gives tsql_chain('+x-y', a, b, c), with x and y for the letters. An operand that may
// fail starts a new part, joined by -> tsql_then(...), which carries on from the result so far.
std::string SqliteTranslator::ChainSql(const Expr& expr) {
    const std::vector<const Expr*> steps = ChainSteps(expr);
    const Expr& first = *steps.front()->args[0];
    std::string sql;
    std::string program;
    // The first operand is translated before any step, so its binds come first. Until the first
    // step is added, values holds nothing but this operand.
    std::string values = Expression(first);
    std::optional<DataType> type = TypeOf(first);
    int count = 1;
    bool firstPart = true;
    int parts = 0;
    // Closes the part being built and starts an empty one. Only the first part begins with a value
    // of its own; a later one takes the result of the part before it as its left operand, which is
    // why count goes back to 0 and not to 1.
    const auto endPart = [&] {
        // Counted before the text is added: the part that passes the limit stops the translation,
        // so SQLite never has to prepare it.
        if (++parts > kMaxChainParts) NestedTooDeeply();
        sql += firstPart ? "tsql_chain('" + program + "', " + values + ")"
                         : " -> tsql_then('" + program + "', " + values + ")";
        firstPart = false;
        program.clear();
        values.clear();
        count = 0;
    };
    for (const Expr* step : steps) {
        // A part is closed only when it already holds a step, so none is empty. With a limit of
        // 100 values, plus the program string, a call has at most 101 arguments, below SQLite's
        // 127.
        const Expr& operand = *step->args[1];
        // a value that may fail is taken only after the steps before it ran
        if (!program.empty() && (!IsQuiet(operand) || count >= kChainPart)) endPart();
        // each operand into a local first: the order of the '?' is the order of the binds
        std::string operandSql = Expression(operand);
        const auto operandType = TypeOf(operand);
        CheckDateArithmetic(step->text[0], type, operandType);
        const bool firstStep = step == steps.front();
        // Kept because type is overwritten with the step's result, while the conversion further
        // down needs the type of the first operand.
        const auto firstType = type;
        // int with int stays int on the server: a result beyond it is an overflow there
        type = ArithmeticType(step->text[0], type, operandType);
        // The result type of this step is the left type of the next one, so the letters can change
        // along the chain.
        const char letter = ArithmeticLetter(type, step->text[0]);
        if (IsDateStep(letter)) {
            // text beside a datetime is read as one, under the session's DATEFORMAT
            if (firstStep && firstType && IsTextType(*firstType))
                values = ConvertSql(kDateTime, first, values, nullptr);
            if (operandType && IsTextType(*operandType))
                operandSql = ConvertSql(kDateTime, operand, operandSql, nullptr);
        }
        // The operator and its letter must go in as a pair and in step with the value added below,
        // as they are read together.
        program += step->text;
        program += letter;
        // In a part that has just been started the list is empty, and the operand is its first
        // value, without a comma.
        values += (values.empty() ? "" : ", ") + operandSql;
        ++count;
    }
    // At least one step has been added since the last part was closed, so there is something left
    // to write.
    endPart();
    // Several parts are bracketed so that an operator around the chain applies to the whole of it
    // and not to its last part.
    return parts > 1 ? "(" + sql + ")" : sql;
}

// Writes a run of ANDs or of ORs without nesting. Only the left operands that carry the same
// operator are unrolled; a different operator, or a group in brackets on the right, is one term
// that Expression translates by itself.
std::string SqliteTranslator::ConditionChainSql(const Expr& expr) {
    const std::string& op = expr.text;
    std::vector<const Expr*> operands;
    const Expr* node = &expr;
    // Walks from the last operator to the first and collects the right operands backwards. The
    // node it stops at is the leftmost operand, and the reversal puts all of them in the order
    // written.
    for (; node->kind == ExprKind::Binary_ && node->text == op; node = node->args[0].get())
        operands.push_back(node->args[1].get());
    operands.push_back(node);
    std::reverse(operands.begin(), operands.end());
    std::vector<std::string> terms;
    terms.reserve(operands.size());
    // Translated in the order written, which is the order of their '?' in the final text; grouping
    // below moves no term.
    for (const Expr* operand : operands) terms.push_back(Expression(*operand));
    // grouped (the same conditions, the same order): SQLite's tree stays shallow
    while (terms.size() > kConditionGroup) {
        // Each pass divides the number of terms by 64. 200 conditions become 4 groups of 64, 64,
        // 64 and 8; 5000 become 79 and then 2. AND and OR give the same result however they are
        // grouped.
        std::vector<std::string> groups;
        for (std::size_t i = 0; i < terms.size(); i += kConditionGroup) {
            std::string group;
            for (std::size_t k = i; k < std::min(terms.size(), i + kConditionGroup); ++k)
                group += (k > i ? " " + op + " " : "") + terms[k];
            groups.push_back("(" + group + ")");
        }
        terms = std::move(groups);
    }
    std::string sql;
    for (std::size_t k = 0; k < terms.size(); ++k) sql += (k ? " " + op + " " : "") + terms[k];
    return "(" + sql + ")";
}

// Tells whether arithmetic on an expression has to stay in int or bigint. The answer is "int",
// "bigint" or an empty string for any other type, bit and unknown types included. Callers use it
// to wrap a result in tsql_int.
std::string SqliteTranslator::IntegerType(const Expr& expr) {
    const auto type = TypeOf(expr);
    if (!type) return "";
    // smallint and tinyint are computed as int
    if (type->name == "int" || type->name == "smallint" || type->name == "tinyint") return "int";
    return type->name == "bigint" ? "bigint" : "";
}

// Writes a term of GROUP BY or ORDER BY. A computed term gets the same collation that CoreSql
// gives a computed select item, so the two agree on which texts are equal.
std::string SqliteTranslator::Grouping(const Expr& expr) {
    // columns bring their own collation; a number stays a position in the select list
    if (expr.kind == ExprKind::Column || expr.kind == ExprKind::Integer || ExplicitCollation(expr))
        return Expression(expr);
    return Collated(Expression(expr));
}

// Translates a call by trying in turn: a function of the user's when the name has a schema, the
// ERROR_ functions, the table of built-ins, and the list of functions that only the server has. A
// name found in none of them is reported as not being a built-in function.
std::string SqliteTranslator::FunctionSql(const Expr& expr) {
    if (expr.name.parts.size() > 1) {
        // The second argument tells the session that the call stands in a view's text. The id is
        // bound before the arguments are translated, because its '?' is the first one in the call.
        if (const auto id = m_context.ScalarFunction(expr.name, m_viewDepth > 0)) {
            // run by the session's executor: tsql_udf(object_id, arguments...)
            Bind(SqlValue::Int(*id));
            std::string sql = "tsql_udf(?";
            for (const auto& arg : expr.args) sql += ", " + Expression(*arg);
            return sql + ")";
        }
        // The function exists but cannot be run as a scalar function from here, which deserves
        // another error than a name nobody knows.
        if (m_context.IsUserFunction(expr.name))
            throw errors::NotSupported("Calling the user-defined function '" + MessageText(expr.name.text()) + "'");
        throw errors::ColumnOrFunctionNotFound(expr.name.parts.front(), expr.name.text());
    }
    const std::string upper = Upper(expr.name.object());
    // The session supplies the value, which is bound at once. If it gives none, the name goes on
    // to the table of built-ins like any other.
    if (expr.args.empty() && upper.rfind("ERROR_", 0) == 0) {
        if (auto value = m_context.ErrorFunction(upper)) {
            Bind(std::move(*value));
            return "?";
        }
    }
    for (const FunctionEntry& entry : kFunctions) {
        if (upper != entry.tsql) continue;
        const int count = expr.star ? 1 : static_cast<int>(expr.args.size());
        // The message gives one number or a range: "1" for LEN, "2 to 3" for CHARINDEX.
        if (count < entry.minArgs || count > entry.maxArgs)
            throw errors::FunctionArgumentCount(
                Lower(upper), std::to_string(entry.minArgs) +
                                  (entry.maxArgs != entry.minArgs ? " to " + std::to_string(entry.maxArgs) : ""));
        // The count check took the * for one argument, so LEN(*) gets this far. Only COUNT and
        // COUNT_BIG may have it.
        if (expr.star && upper.rfind("COUNT", 0) != 0) throw errors::IncorrectSyntaxNear("*");
        if (upper == "SCOPE_IDENTITY") {
            Bind(m_context.SystemVariableValue("@@IDENTITY"));
            return "?";
        }
        std::string sql = std::string(entry.sqlite) + "(";
        if (expr.star) sql += "*";
        if (expr.distinct) sql += "DISTINCT ";
        std::size_t first = 0;
        // The keyword arrives from the parser as a column of one part. It must not go through
        // Expression, which would look for a column called day and note it as missing.
        if (IsDatePartFunction(upper)) {
            // the datepart is a keyword, passed on as its canonical name
            const Expr& part = *expr.args[0];
            if (part.kind != ExprKind::Column || part.name.parts.size() != 1)
                throw errors::InvalidFunctionParameter(Lower(upper));
            const auto canonical = CanonicalDatePart(part.name.object());
            if (!canonical) throw errors::NotAFunctionOption(part.name.object(), Lower(upper));
            sql += QuoteString(*canonical);
            // The loop over the arguments starts behind the datepart, which has been written
            // already.
            first = 1;
        }
        // COALESCE gives its arguments' common type, ISNULL its first argument's
        std::optional<DataType> resultType;
        // Under COALESCE each argument is converted to the common type. Under ISNULL the first
        // argument keeps its own type and the second is converted to it.
        if (upper == "COALESCE")
            resultType = ExpressionType(expr, *this, false);
        else if (upper == "ISNULL")
            resultType = ExpressionType(*expr.args[0], *this, false);
        for (std::size_t i = first; i < expr.args.size(); ++i) {
            // Tests i and not the first turn of the loop, so that a comma also follows a datepart
            // written before the loop.
            if (i) sql += ", ";
            const Expr& arg = *expr.args[i];
            // a string literal given for a date is a datetime, as the server reads it
            if (IsDatePartFunction(upper) && upper != "DATEDIFF" && arg.kind == ExprKind::String)
                sql += "tsql_convert('datetime', NULL, NULL, " + Expression(arg) + ")";
            else if (resultType && (upper == "COALESCE" || i > 0))
                sql += ExpressionAs(arg, resultType);
            else
                sql += Expression(arg);
        }
        if (upper == "REPLACE" || upper == "CHARINDEX") {
            // a COLLATE clause on an argument that tells case apart makes the search do so
            bool caseSensitive = false;
            for (const auto& arg : expr.args) caseSensitive = caseSensitive || TellsCaseApart(*arg);
            // The start position is filled in when the call leaves it out, so that the case flag
            // is always the fourth argument: CHARINDEX('a', s) becomes tsql_charindex('a', s, 1,
            // 0).
            if (upper == "CHARINDEX" && expr.args.size() == 2) sql += ", 1";
            sql += caseSensitive ? ", 1" : ", 0";
        }
        // Both names share one function, and the last argument gives the direction: -1 rounds
        // down, 1 rounds up.
        if (upper == "FLOOR" || upper == "CEILING") sql += upper == "FLOOR" ? ", -1" : ", 1";
        // The last argument is the number of bytes for a character: national text such as nvarchar
        // takes two on the server, other text one.
        if (upper == "DATALENGTH") sql += IsNationalText(*expr.args[0]) ? ", 2" : ", 1";
        // The server cuts the result at 8000 bytes unless the repeated text is of a (max) type.
        // Only a CAST or CONVERT to such a type written directly as the argument is recognised.
        if (upper == "REPLICATE") {
            const Expr& unit = *expr.args[0];
            const bool isMax = unit.kind == ExprKind::Cast && unit.type.isMax();
            sql += isMax ? ", 1" : ", 0";
        }
        sql += ")";
        // The smallest int has no positive counterpart: SQLite would give 2147483648 without
        // complaint, and tsql_int holds the result to the range of int.
        if (upper == "ABS" && IntegerType(*expr.args[0]) == "int") return "tsql_int(" + sql + ")";
        // over integers the server averages in integers and sums in int, overflow included
        if ((upper == "AVG" || upper == "SUM") && !expr.star) {
            const std::string integer = IntegerType(*expr.args[0]);
            // SQLite's avg gives a fraction: over 1 and 2 it is 1.5, and the CAST makes it 1. A
            // SUM over bigint needs no wrapper, because SQLite's own sum fails when it leaves 64
            // bits.
            if (upper == "AVG" && !integer.empty()) return "CAST(" + sql + " AS INTEGER)";
            if (upper == "SUM" && integer == "int") return "tsql_int(" + sql + ")";
        }
        return sql;
    }
    // Reached only when no entry of kFunctions matched. The list is in upper case and sorted; an
    // entry out of order could be missed by the search.
    if (std::binary_search(kServerOnlyFunctions.begin(), kServerOnlyFunctions.end(), std::string_view(upper)))
        throw errors::NotSupported("The built-in function " + upper);
    throw errors::NotBuiltInFunction(expr.name.object());
}

// Translates one expression. What is made of several pieces comes back in brackets or as a call,
// so callers can put it beside an operator without thinking of precedence. A '?' is written
// together with its Bind, and operands are translated in the order they appear in the text.
std::string SqliteTranslator::Expression(const Expr& expr) {
    const NestingLevel level;
    switch (expr.kind) {
        case ExprKind::Null:
            return "NULL";
        case ExprKind::Integer:
        case ExprKind::Decimal: {
            // SQLite would read it as a double and drop the digits it cannot hold
            const bool exact = expr.kind == ExprKind::Integer ? ParseInteger(expr.text).has_value()
                                                              : expr.text.find_first_of("eE") != std::string::npos ||
                                                                    SignificantDigits(expr.text) <= kExactDigits;
            // The literal is passed on as written. An integer must fit what ParseInteger reads, a
            // decimal must stay within kExactDigits, and one with an exponent, such as 1e30, is
            // approximate on the server too and always passes.
            if (!exact)
                throw errors::NotSupported("A numeric literal of more than " + std::to_string(kExactDigits) +
                                           " significant digits");
            return expr.text;
        }
        case ExprKind::String:
            return QuoteString(expr.text);
        case ExprKind::Binary:
            // an odd number of digits reads as if a 0 led them
            return "X'" + std::string(expr.text.size() % 2 ? "0" : "") + expr.text.substr(2) + "'";
        case ExprKind::Column:
            return ColumnSql(expr.name);
        case ExprKind::Variable:
            // The value is read now, during translation. A variable that changes afterwards does
            // not change the statement already built.
            Bind(m_context.VariableValue(expr.text));
            return "?";
        case ExprKind::SystemVariable:
            Bind(m_context.SystemVariableValue(expr.text));
            return "?";
        case ExprKind::Parameter:
            Bind(m_context.ParameterValue(expr.index));
            return "?";
        case ExprKind::Unary: {
            const std::string operand = Expression(*expr.args[0]);
            if (expr.text == "NOT") return "(NOT " + operand + ")";
            // the smallest int or bigint has no negative of its type: an overflow on the server;
            // a negative of a negative is in range once the inner one is
            if (expr.text == "-" && expr.args[0]->kind != ExprKind::Integer && expr.args[0]->kind != ExprKind::Unary) {
                const std::string integer = IntegerType(*expr.args[0]);
                // Written as 0 minus the operand, so that negating goes through our subtraction
                // and its result can be checked against the type.
                if (integer == "int") return "tsql_int(" + ArithmeticSql("-", "0", operand) + ")";
                if (integer == "bigint") return ArithmeticSql("-", "0", operand);
            }
            // The operand's own brackets keep two signs apart: - -5 becomes (-(-5)). Side by side,
            // two minus signs would start a comment.
            return "(" + expr.text + operand + ")";
        }
        case ExprKind::Binary_: {
            const std::string& op = expr.text;
            // Whatever is neither a logical nor an arithmetic operator is a comparison.
            if (op != "AND" && op != "OR" && op != "+" && op != "^" && op != "-" && op != "*" && op != "/" &&
                op != "%" && op != "&" && op != "|")
                return Comparison(op, *expr.args[0], *expr.args[1]);
            if (op == "AND" || op == "OR") return ConditionChainSql(expr);
            if (IsChained(expr)) return ChainSql(expr);
            // each operand into a local first: the order of the '?' is the order of the binds
            const std::string a = Expression(*expr.args[0]);
            const std::string b = Expression(*expr.args[1]);
            const std::string sql = ArithmeticSql(op, a, b);
            // int with int stays int on the server: a result beyond it is an overflow there
            return IntegerType(expr) == "int" ? "tsql_int(" + sql + ")" : sql;
        }
        case ExprKind::IsNull: {
            const std::string operand = Expression(*expr.args[0]);
            return "(" + operand + (expr.negated ? " IS NOT NULL)" : " IS NULL)");
        }
        // args[0] is the value tested and the rest is the list. As in Comparison, a COLLATE clause
        // rules out conversion; otherwise the value and all items share one type, so x IN (1, '2')
        // does not compare a number with text.
        case ExprKind::InList: {
            std::vector<const Expr*> items;
            for (std::size_t i = 1; i < expr.args.size(); ++i) items.push_back(expr.args[i].get());
            std::vector<const Expr*> all{expr.args[0].get()};
            all.insert(all.end(), items.begin(), items.end());
            if (!ExplicitAmong(all, "equal to"))
                if (const auto meet = ComparedType(all)) {
                    std::string sql = "(" + ExpressionAs(*expr.args[0], meet) + (expr.negated ? " NOT IN (" : " IN (");
                    for (std::size_t i = 0; i < items.size(); ++i)
                        sql += (i ? ", " : "") + ExpressionAs(*items[i], meet);
                    return sql + "))";
                }
            // Nothing to convert: only the tested value needs a collation, which SQLite then uses
            // for the whole list.
            std::string sql =
                "(" + LeadOperand(*expr.args[0], items, "equal to") + (expr.negated ? " NOT IN (" : " IN (");
            for (std::size_t i = 1; i < expr.args.size(); ++i) {
                if (i > 1) sql += ", ";
                sql += Expression(*expr.args[i]);
            }
            return sql + "))";
        }
        // Types are not brought together here. The tested value gets a collation unless it is a
        // column, and it is translated before the subquery so that its binds come first.
        case ExprKind::InSelect: {
            RequireOneColumn(*expr.select);
            std::string sql = "(" + Operand(*expr.args[0], *expr.args[0]) + (expr.negated ? " NOT IN (" : " IN (");
            sql += SelectSql(*expr.select);
            return sql + "))";
        }
        case ExprKind::Between: {
            // The value and both bounds are judged together, so the two halves of the range cannot
            // end up being compared under different types.
            const std::vector<const Expr*> all{expr.args[0].get(), expr.args[1].get(), expr.args[2].get()};
            if (!ExplicitAmong(all, "greater than or equal to"))
                if (const auto meet = ComparedType(all)) {
                    std::string sql =
                        "(" + ExpressionAs(*expr.args[0], meet) + (expr.negated ? " NOT BETWEEN " : " BETWEEN ");
                    sql += ExpressionAs(*expr.args[1], meet);
                    sql += " AND ";
                    return sql + ExpressionAs(*expr.args[2], meet) + ")";
                }
            std::string sql =
                "(" + LeadOperand(*expr.args[0], {expr.args[1].get(), expr.args[2].get()}, "greater than or equal to") +
                (expr.negated ? " NOT BETWEEN " : " BETWEEN ");
            sql += Expression(*expr.args[1]);
            sql += " AND ";
            sql += Expression(*expr.args[2]);
            return sql + ")";
        }
        case ExprKind::Like: {
            if (TellsCaseApart(*expr.args[0]) || TellsCaseApart(*expr.args[1])) {
                // values bind in the order of the SQL text: the pattern comes first there
                const std::string pattern = Expression(*expr.args[1]);
                const std::string text = Expression(*expr.args[0]);
                // A function has no NOT form as LIKE does, so the negation goes in front of the
                // call.
                std::string sql = std::string(expr.negated ? "(NOT " : "(") + "tsql_like_cs(" + pattern + ", " + text;
                if (expr.args.size() > 2) sql += ", " + Expression(*expr.args[2]);
                return sql + "))";
            }
            // LIKE keeps trailing blanks significant; without a COLLATE clause it ignores case
            std::string sql = "(" + LikeText(*expr.args[0]) + (expr.negated ? " NOT LIKE " : " LIKE ");
            sql += LikeText(*expr.args[1]);
            if (expr.args.size() > 2) sql += " ESCAPE " + Expression(*expr.args[2]);
            return sql + ")";
        }
        case ExprKind::Exists:
            return "EXISTS (" + SelectSql(*expr.select) + ")";
        case ExprKind::Subquery:
            RequireOneColumn(*expr.select);
            return "(" + SelectSql(*expr.select) + ")";
        case ExprKind::Function:
            return FunctionSql(expr);
        // Serves CAST and CONVERT. A second argument, if there is one, is the style of CONVERT.
        case ExprKind::Cast: {
            CheckDataType(expr.type);
            const std::string value = Expression(*expr.args[0]);
            if (expr.args.size() > 1) {
                const std::string style = Expression(*expr.args[1]);
                return ConvertSql(expr.type, *expr.args[0], value, &style);
            }
            return ConvertSql(expr.type, *expr.args[0], value, nullptr);
        }
        case ExprKind::Collate: {
            const Collation collation = CollationOf(expr.text);
            return "(" + Expression(*expr.args[0]) + " COLLATE " + SqliteCollation(collation) + ")";
        }
        // The arguments lie in one list: the operand if there is one, then pairs of WHEN and THEN,
        // then the ELSE value if there is one.
        case ExprKind::Case: {
            std::string sql = "CASE";
            std::size_t i = 0;
            // CASE x WHEN a: x compared with each a, converted as a comparison converts
            std::optional<DataType> compared;
            if (expr.hasOperand) {
                std::vector<const Expr*> whens;
                // Picks the WHEN values. For CASE x WHEN a THEN b WHEN c THEN d ELSE e the list is
                // x, a, b, c, d, e, and k takes 1 and 3. Without an ELSE the limit moves up by
                // one, so that the last pair is still reached.
                for (std::size_t k = 1; k + 1 < expr.args.size() + (expr.hasElse ? 0 : 1); k += 2)
                    whens.push_back(expr.args[k].get());
                std::vector<const Expr*> all{expr.args[0].get()};
                all.insert(all.end(), whens.begin(), whens.end());
                if (!ExplicitAmong(all, "equal to")) compared = ComparedType(all);
                // The operand is written once and compared with each WHEN value, so it must carry
                // the conversion or the collation that suits them all.
                sql += " " + (compared ? ExpressionAs(*expr.args[0], compared)
                                       : LeadOperand(*expr.args[0], whens, "equal to"));
                ++i;
            }
            // The first index behind the pairs: the ELSE value is left out and written by itself
            // after the loop.
            const std::size_t end = expr.args.size() - (expr.hasElse ? 1 : 0);
            // every branch gives a value of the whole expression's type
            const auto type = ExpressionType(expr, *this, false);
            for (; i + 1 < end + 1 && i < end; i += 2) {
                sql += " WHEN " + (compared ? ExpressionAs(*expr.args[i], compared) : Expression(*expr.args[i]));
                sql += " THEN " + ExpressionAs(*expr.args[i + 1], type);
            }
            if (expr.hasElse) sql += " ELSE " + ExpressionAs(*expr.args.back(), type);
            return sql + " END";
        }
        case ExprKind::Star:
            // A * has a meaning only as a select item or in COUNT(*), and both are dealt with
            // before they get here.
            break;
    }
    throw errors::IncorrectSyntaxNear("*");
}

// Builds tsql_convert(type, length, scale, value, style, source type, source length, source
// scale), leaving off what is not needed at the end. The value comes already translated as
// valueSql, so its binds are not made twice; value itself serves only to ask for its kind and
// type.
std::string SqliteTranslator::ConvertSql(const DataType& type, const Expr& value, const std::string& valueSql,
                                         const std::string* styleSql) {
    std::string number = valueSql;
    const TypeFamily target = FamilyOf(Lower(type.name));
    // A datetime becomes a number by way of its count of days. The second argument of
    // tsql_datetime_days is 1 when the target is an integer or a bit and 0 when it keeps a
    // fraction. date, time and datetime2 are refused.
    if (IsNumericFamily(target))
        if (const auto source = TypeOf(value); source && FamilyOf(Lower(source->name)) == TypeFamily::DateTime) {
            const std::string name = Lower(source->name);
            // datetime and smalldatetime are numbers of days to the server; the newer types are not
            if (name != "datetime" && name != "smalldatetime")
                throw errors::ExplicitConversionNotAllowed(name, Lower(type.name));
            const bool whole = target == TypeFamily::Integer || target == TypeFamily::Bit;
            number = "tsql_datetime_days(" + valueSql + (whole ? ", 1)" : ", 0)");
        }
    std::string sql = "tsql_convert(" + QuoteString(type.name) + ", " + TypeNumber(type.length) + ", " +
                      TypeNumber(type.scale) + ", " + number;
    // a style means nothing for text converted to text; without one a datetime becomes
    // text in the default style (-1 asks for it)
    const bool fromText = value.kind == ExprKind::String;
    // an exact number or a datetime2 becomes text with its type's digits after the point
    std::optional<DataType> source;
    // The source type is passed on only for a conversion to text, and only when it decides the
    // digits that are shown. A literal string and the older date types have no need of it.
    if (IsTextType(type) && !fromText)
        if (auto valueType = TypeOf(value);
            valueType && !IsLegacyDateTimeType(*valueType) &&
            (FractionDigits(*valueType) || FamilyOf(valueType->name) == TypeFamily::Approximate))
            source = std::move(valueType);
    if (styleSql && !(fromText && IsTextType(type)))
        sql += ", " + *styleSql;
    else if (!styleSql && !fromText && IsTextType(type))
        sql += source ? ", NULL" : ", -1";
    // The source type must come after a style. When source is set, the branches above have always
    // written one: the caller's, or NULL as a placeholder.
    if (source)
        sql += ", " + QuoteString(source->name) + ", " + TypeNumber(source->length) + ", " + TypeNumber(source->scale);
    return sql + ")";
}

// Translates an expression and converts it if its type asks for that. With an unknown type on
// either side the text stays as it is. converted, when given, tells the caller whether the text is
// still the bare expression.
std::string SqliteTranslator::ExpressionAs(const Expr& expr, const std::optional<DataType>& type, bool* converted) {
    std::string sql = Expression(expr);
    if (converted) *converted = false;
    if (!type) return sql;
    const auto own = ExpressionType(expr, *this, false);
    if (!own || !ConvertsTo(*own, *type)) return sql;
    if (converted) *converted = true;
    return ConvertSql(*type, expr, sql, nullptr);
}

// Translates one member of FROM. Each one leaves with an alias, which is what ColumnSql counts on
// when it drops the schema from a column's name.
std::string SqliteTranslator::TableSourceSql(const TableFactor& factor) {
    const NestingLevel level;
    switch (factor.kind) {
        case TableFactor::Kind::Table: {
            // For a view this is a whole subquery in brackets, for a common table its current
            // name.
            std::string sql = TableReference(factor.name);
            // Columns qualified by the table's own name keep working under an unqualified alias.
            sql += " AS " + QuoteName(factor.alias.empty() ? factor.name.object() : factor.alias);
            return sql;
        }
        case TableFactor::Kind::Derived:
            return "(" + SelectSql(*factor.select) + ") AS " + QuoteName(factor.alias);
        case TableFactor::Kind::Function:
            return FunctionSourceSql(factor);
        case TableFactor::Kind::Joined: {
            // The left side comes first and the joins follow as written, without brackets, so
            // SQLite also joins from left to right.
            std::string sql = TableSourceSql(*factor.left);
            for (const JoinClause& join : factor.joins) {
                if (join.type == "CROSS") {
                    sql += " CROSS JOIN " + TableSourceSql(*join.factor);
                } else if (join.type == "CROSS APPLY" || join.type == "OUTER APPLY") {
                    // a function's arguments may name columns to its left; SQLite has no lateral subquery
                    if (join.factor->kind != TableFactor::Kind::Function &&
                        join.factor->kind != TableFactor::Kind::Table)
                        throw errors::NotSupported(join.type + " of a derived table");
                    // SQLite lets the arguments of a table function name columns of the tables
                    // before it, so an APPLY can be an ordinary join. OUTER APPLY becomes a LEFT
                    // JOIN on a condition that is always true, which keeps a left row for which
                    // the function gives none.
                    if (join.type == "CROSS APPLY")
                        sql += " CROSS JOIN " + TableSourceSql(*join.factor);
                    else
                        sql += " LEFT JOIN " + TableSourceSql(*join.factor) + " ON 1";
                } else {
                    // INNER stays as it is; LEFT, RIGHT and FULL get the word OUTER.
                    sql += " " + (join.type == "INNER" ? std::string("INNER") : join.type + " OUTER") + " JOIN ";
                    sql += TableSourceSql(*join.factor);
                    sql += " ON " + Expression(*join.on);
                }
            }
            return sql;
        }
    }
    return {};
}

// Translates a call in FROM to a table function on SQLite's side. The name is looked up first,
// then the number of arguments is checked, and only then are they translated.
std::string SqliteTranslator::FunctionSourceSql(const TableFactor& factor) {
    const Name& name = factor.name;
    const auto function = name.parts.size() <= 3 ? m_context.TableFunction(name, m_viewDepth > 0) : std::nullopt;
    if (!function) {
        // The name exists but is a table or a view, which cannot take arguments; that gets its own
        // message.
        if (name.parts.size() <= 3 && (m_context.View(name) || m_context.IsCataloguedTable(name.object())))
            throw errors::ParametersForNonFunction(MessageText(name.text()));
        // Comes before the general error so that a function in another existing database is
        // reported as not supported.
        CheckDatabase(name);
        InvalidObject(name);
    }
    // The numbers must match exactly. No parameter is filled in with a default.
    if (factor.args.size() > function->parameters) throw errors::TooManyArguments(function->name);
    if (factor.args.size() < function->parameters) throw errors::InsufficientArguments(function->name);
    std::string sql = QuoteName(function->table) + "(";
    for (std::size_t i = 0; i < factor.args.size(); ++i) sql += (i ? ", " : "") + Expression(*factor.args[i]);
    return sql + ") AS " + QuoteName(factor.alias.empty() ? name.object() : factor.alias);
}

// The one table a plain query reads, or nullptr. Unions, joins, DISTINCT, GROUP BY and HAVING are
// turned away, because there a result row need not be one row of a table. The name is not looked
// up, so whether it is a table or a view is the caller's to find out. The pointer belongs to the
// select.
const TableFactor* SqliteTranslator::SingleTable(const Select& select) {
    if (select.cores.size() != 1) return nullptr;
    const SelectCore& core = select.cores.front();
    if (core.from.size() != 1 || core.from.front()->kind != TableFactor::Kind::Table || core.distinct ||
        !core.groupBy.empty() || core.having)
        return nullptr;
    const std::string schema = core.from.front()->name.schema();
    if (server::NamesEqual(schema, "sys") || server::NamesEqual(schema, "INFORMATION_SCHEMA")) return nullptr;
    return core.from.front().get();
}

namespace {

// A column of a table beside the function in the same FROM, named in its arguments.
const Expr* SiblingColumn(const Expr& root, const std::set<std::string>& siblings) {
    // the first in the order written, without recursion (a chain of terms is as deep as it is long)
    std::vector<const Expr*> pending{&root};
    while (!pending.empty()) {
        const Expr& expr = *pending.back();
        pending.pop_back();
        // Only a qualified name can be judged: the part before the column is the table or alias. A
        // bare column name is passed over.
        if (expr.kind == ExprKind::Column && expr.name.parts.size() >= 2 &&
            siblings.count(Lower(expr.name.parts[expr.name.parts.size() - 2])))
            return &expr;
        // Pushed from the last to the first, so that the first argument is taken off the list next
        // and the column reported is the first one written.
        for (auto arg = expr.args.rbegin(); arg != expr.args.rend(); ++arg)
            if (*arg) pending.push_back(arg->get());
    }
    return nullptr;
}

void NoteFactor(const TableFactor& factor, std::set<std::string>& seen, bool applied);

// Only APPLY lets a function's arguments read the tables to its left; a join or a comma does not.
void CheckArguments(const TableFactor& factor, const std::set<std::string>& seen, bool applied) {
    if (factor.kind != TableFactor::Kind::Function || applied) return;
    // seen holds only what stands to the left of the function, so a qualifier found there names a
    // table that a plain join or a comma may not reach into.
    for (const auto& arg : factor.args)
        if (const Expr* column = SiblingColumn(*arg, seen))
            throw errors::MultiPartNotBound(MessageText(column->name.text()));
}

// Walks FROM from left to right and collects the lower-case names of its members. A function is
// checked before its own name is added, so it meets only the names to its left. CoreSql passes the
// same set for the whole comma list.
void NoteFactor(const TableFactor& factor, std::set<std::string>& seen, bool applied) {
    switch (factor.kind) {
        case TableFactor::Kind::Joined:
            NoteFactor(*factor.left, seen, false);
            for (const auto& join : factor.joins)
                NoteFactor(*join.factor, seen, join.type.find("APPLY") != std::string::npos);
            return;
        case TableFactor::Kind::Function:
            CheckArguments(factor, seen, applied);
            break;
        case TableFactor::Kind::Table:
        case TableFactor::Kind::Derived:
            break;
    }
    // A derived table has no name of its own, so only its alias is taken; the others fall back on
    // the object's name.
    seen.insert(
        Lower(factor.alias.empty() && factor.kind != TableFactor::Kind::Derived ? factor.name.object() : factor.alias));
}

}  // namespace

// Sets the tables in which a statement's column names are looked up outside a SELECT core. With a
// FROM these are its tables; without one a scope is made that holds just the target. The scope is
// kept as a pointer, so from must outlive the translation.
void SqliteTranslator::ResolveColumnsIn(const Name& table, const std::vector<TableFactorPtr>& from) {
    if (from.empty()) {
        auto target = std::make_unique<TableFactor>();
        target->name = table;
        m_statementTable.clear();
        // Known columns are found by the address of their table factor. The old target is freed
        // here, a new one may get the same address, and the old answers would then pass for its
        // own.
        m_knownColumns.clear();  // answers of the target it replaces
        m_statementTable.push_back(std::move(target));
    }
    // Put at the front, the outermost place: lookups run from the back, so the tables of a SELECT
    // inside the statement are asked first.
    m_scopes.insert(m_scopes.begin(), from.empty() ? &m_statementTable : &from);
}

// The type of one result column over all cores of a query, each translated to a type under its own
// FROM. Branches of a UNION are folded into their common type. nullopt means that it cannot be
// told.
std::optional<DataType> SqliteTranslator::QueryColumnType(const Select& select, std::size_t index) {
    const NestingLevel level;
    std::optional<DataType> type;
    for (std::size_t c = 0; c < select.cores.size(); ++c) {
        const SelectCore& core = select.cores[c];
        // A * shifts the columns that follow it, but only the item at this very index is tested
        // here.
        if (index >= core.items.size() || core.items[index].expr->kind == ExprKind::Star) return std::nullopt;
        // the branch's own tables, with the query's enclosing scopes around them
        m_scopes.push_back(&core.from);
        std::optional<DataType> branch;
        try {
            branch = ExpressionType(*core.items[index].expr, *this, false);
        } catch (...) {
            // The scope must go on an exception as well, or later lookups would search tables that
            // are no longer around them.
            m_scopes.pop_back();
            throw;
        }
        m_scopes.pop_back();
        type = c == 0 ? branch : CommonType(type, branch);
    }
    return SettledType(type);
}

namespace {

// The tables of a FROM clause, joined ones one by one.
template <typename Visit>
void ForEachTable(const std::vector<TableFactorPtr>& from, Visit&& visit) {
    // Calls visit for each table, derived table and function in the order written, going through
    // joins. It keeps a list of its own instead of recursing, so many joins do not deepen the
    // stack.
    if (from.size() == 1 && from.front()->kind != TableFactor::Kind::Joined) {
        visit(*from.front());  // the common case, without the walk's list
        return;
    }
    std::vector<const TableFactor*> pending;
    for (auto it = from.rbegin(); it != from.rend(); ++it) pending.push_back(it->get());
    while (!pending.empty()) {
        const TableFactor* factor = pending.back();
        pending.pop_back();
        if (factor->kind != TableFactor::Kind::Joined) {
            visit(*factor);
            continue;
        }
        // The list is taken from its end, so the joins go on in reverse and the left side last:
        // the left side is then visited first.
        for (auto join = factor->joins.rbegin(); join != factor->joins.rend(); ++join)
            pending.push_back(join->factor.get());
        pending.push_back(factor->left.get());
    }
}

// The name by which a column's qualifier finds this member of FROM. Only a table falls back on its
// own name; a derived table or a function without an alias gives an empty string.
const std::string& AliasOf(const TableFactor& table) {
    return table.alias.empty() && table.kind == TableFactor::Kind::Table ? table.name.object() : table.alias;
}

}  // namespace

// Puts a memory in front of LookUpColumn, for plain tables. With typed false the caller asks only
// whether the column exists. An answer with a type serves both questions, one without a type does
// not serve a caller who wants it.
SqliteTranslator::Lookup SqliteTranslator::FindColumn(const TableFactor& table, const std::string& name,
                                                      std::optional<DataType>& type, bool typed) {
    if (table.kind != TableFactor::Kind::Table) return LookUpColumn(table, name, type, typed);
    // the statement names a column more than once (its type, its check, its SQL): looked up once
    for (const KnownColumn& known : m_knownColumns)
        if (known.table == &table && (known.typed || !typed) && server::NamesEqual(known.name, name)) {
            if (typed) type = known.type;
            return known.lookup;
        }
    const Lookup lookup = LookUpColumn(table, name, type, typed);
    // Kept by the factor's address and not by the table's name, so two uses of a table in one FROM
    // have entries of their own.
    m_knownColumns.push_back({&table, name, lookup, typed ? type : std::nullopt, typed});
    return lookup;
}

// Gives one of three answers. Present and Absent are certain. Unknown means that the columns
// cannot be listed here, as with catalogue views, common tables, functions and a query with a *,
// and callers must then raise no error about the name.
SqliteTranslator::Lookup SqliteTranslator::LookUpColumn(const TableFactor& table, const std::string& name,
                                                        std::optional<DataType>& type, bool typed) {
    const Select* query = nullptr;
    const std::vector<std::string>* names = nullptr;
    if (table.kind == TableFactor::Kind::Derived) {
        query = table.select.get();
    } else if (table.kind == TableFactor::Kind::Table) {
        const Name& object = table.name;
        const std::string& last = object.object();
        // Looks at three letters first, so that most names are spared the full test for a
        // compatibility view.
        const bool sysName = last.size() >= 3 && Lower(last.substr(0, 3)) == "sys";
        if (object.parts.size() > 3 || (object.parts.size() > 1 && IsSystemSchema(object.schema())) ||
            (sysName && IsCompatibilityView(Lower(last))) ||
            (object.parts.size() == 1 && !m_commonTables.empty() && m_commonTables.count(Lower(last)) > 0))
            return Lookup::Unknown;
        // a table's column first: the common case, and a table is never a view
        type = m_context.TableColumnType(object, name);
        if (type) return Lookup::Present;
        // a #table may have gone since the session said it held it: a column of it found in this
        // statement (under any alias) says it is there, else SQLite tells which of the two is missing
        if (object.parts.size() == 1 && !last.empty() && last.front() == '#') {
            const bool held = std::any_of(m_knownColumns.begin(), m_knownColumns.end(), [&](const KnownColumn& known) {
                return known.lookup == Lookup::Present && server::NamesEqual(known.table->name.object(), last);
            });
            if (!held) return Lookup::Unknown;
        }
        const CreateModuleStmt* view = m_context.View(object);
        // Neither a table's column nor a view to look into.
        if (!view) return Lookup::Absent;
        query = view->query.get();
        names = &view->columns;
    }
    // A function in FROM comes here without a query.
    if (!query || query->cores.empty()) return Lookup::Unknown;
    const auto& items = query->cores.front().items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SelectItem& item = items[i];
        // The items are read in order, so a name that stands before the * is still found; behind
        // it nothing is certain.
        if (item.expr->kind == ExprKind::Star) return Lookup::Unknown;
        std::string itemName = item.hasAlias                         ? item.alias
                               : item.expr->kind == ExprKind::Column ? item.expr->name.object()
                                                                     : "";
        // A view's column list renames its items by position and goes before their aliases.
        if (names && i < names->size()) itemName = (*names)[i];
        if (server::NamesEqual(itemName, name)) {
            // The type may lead on into the tables beneath the query, so it is worked out only for
            // a caller who wants it.
            if (typed) type = QueryColumnType(*query, i);
            return Lookup::Present;
        }
    }
    return Lookup::Absent;
}

// Finds a column's type by asking the scopes from the innermost outwards, so a name in a subquery
// means the subquery's own table before one around it. It raises no error: unknown, ambiguous and
// missing names all give nullopt.
std::optional<DataType> SqliteTranslator::ColumnType(const Name& column) {
    const std::string& name = column.object();
    for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
        std::optional<DataType> found;
        if (column.parts.size() >= 2) {
            const std::string& qualifier = column.parts[column.parts.size() - 2];
            const TableFactor* named = nullptr;
            ForEachTable(**scope, [&](const TableFactor& table) {
                if (!named && server::NamesEqual(AliasOf(table), qualifier)) named = &table;
            });
            // The first table that answers to the qualifier settles it. If it lacks the column,
            // the outer scopes are not asked.
            if (named) return FindColumn(*named, name, found) == Lookup::Present ? found : std::nullopt;
            continue;
        }
        int matches = 0;
        bool unknown = false;
        ForEachTable(**scope, [&](const TableFactor& table) {
            if (unknown) return;
            std::optional<DataType> type;
            const Lookup lookup = FindColumn(table, name, type);
            unknown = lookup == Lookup::Unknown;  // the name may be one of its columns
            if (lookup == Lookup::Present) {
                found = std::move(type);
                ++matches;
            }
        });
        // Several matches leave the type open, and so does a table whose columns are unknown,
        // since the name might be one of those.
        if (unknown || matches > 1) return std::nullopt;
        if (matches == 1) return found;
    }
    return std::nullopt;
}

// Looks for a column that no table in reach has, or that more than one has. The first finding is
// kept and not thrown, so an error met later in the translation, such as an unknown table, is
// raised ahead of it.
void SqliteTranslator::CheckColumnName(const Name& column) {
    // without a FROM around it (a CHECK, a DEFAULT, a VALUES list) the name is SQLite's to resolve
    if (m_unresolvedColumn || m_scopes.empty() || m_orderByTerms) return;
    const std::string& name = column.object();
    std::optional<DataType> unused;
    if (column.parts.size() >= 2) {
        // Columns qualified as sys.x.c are left alone, because their views have no list of columns
        // here.
        if (column.parts.size() > 2 && IsSystemSchema(column.parts[column.parts.size() - 3])) return;
        const std::string& qualifier = column.parts[column.parts.size() - 2];
        for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
            const TableFactor* named = nullptr;
            ForEachTable(**scope, [&](const TableFactor& table) {
                if (!named && server::NamesEqual(AliasOf(table), qualifier)) named = &table;
            });
            if (!named) continue;
            // Only a certain Absent counts. On Unknown the name is left for SQLite to judge.
            if (FindColumn(*named, name, unused, false) == Lookup::Absent)
                m_unresolvedColumn = errors::InvalidColumnName(MessageText(name));
            return;
        }
        return;  // a qualifier that no table here answers to: SQLite's to resolve
    }
    // A scope with exactly one match ends the search, and so does one with a table whose columns
    // are unknown. Only when every table of a scope surely lacks the name does the search move
    // outwards.
    for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
        int matches = 0;
        bool unknown = false;
        ForEachTable(**scope, [&](const TableFactor& table) {
            const Lookup lookup = FindColumn(table, name, unused, false);
            matches += lookup == Lookup::Present ? 1 : 0;
            unknown = unknown || lookup == Lookup::Unknown;
        });
        // Two tables that surely have the column make it ambiguous, whatever the others are.
        if (matches > 1) {
            m_unresolvedColumn = errors::AmbiguousColumnName(MessageText(name));
            return;
        }
        if (matches == 1 || unknown) return;
    }
    // Each scope was searched and each of its tables surely lacks the name.
    m_unresolvedColumn = errors::InvalidColumnName(MessageText(name));
}

// Throws what CheckColumnName noted. It belongs after the whole statement has been translated;
// before that a name further on has not been checked.
void SqliteTranslator::RequireResolvedColumns() const {
    if (m_unresolvedColumn) throw *m_unresolvedColumn;
}

// Writes one SELECT without its ORDER BY. The clauses are generated in the order SQLite reads
// them, which keeps the binds in step. withTop asks for TOP as a LIMIT at the end; columnTypes,
// given for the branches of a UNION, holds the type that each column is to have.
std::string SqliteTranslator::CoreSql(const SelectCore& core, const SelectOptions& options, bool withTop,
                                      const std::vector<std::optional<DataType>>* columnTypes) {
    // The function arguments are checked first, before any SQL is written or any value bound.
    std::set<std::string> seen;
    for (const auto& factor : core.from) NoteFactor(*factor, seen, false);
    // column names in this core resolve here first, then in the cores around it
    m_scopes.push_back(&core.from);
    // Takes the scope away on every way out, exceptions included. ORDER BY is built after this
    // method has returned and therefore finds the scope gone.
    struct PopScope {
        std::vector<const std::vector<TableFactorPtr>*>& scopes;
        ~PopScope() { scopes.pop_back(); }
    } popScope{m_scopes};
    if (core.into && !options.intoTable) throw errors::NotSupported("SELECT ... INTO");
    std::string sql = core.distinct ? "SELECT DISTINCT " : "SELECT ";
    bool first = true;
    // Puts the rowid of the first member of FROM in front of the select list, so the result has
    // one column more than the query names. The query must have a FROM.
    if (options.leadingRowid) {
        const TableFactor& table = *core.from.front();
        sql += QuoteName(table.alias.empty() ? table.name.object() : table.alias) + ".rowid";
        first = false;
    }
    for (std::size_t index = 0; index < core.items.size(); ++index) {
        const SelectItem& item = core.items[index];
        if (!first) sql += ", ";
        first = false;
        if (item.expr->kind == ExprKind::Star) {
            if (core.from.empty()) throw errors::NoTableToSelectFrom();
            // For dbo.T.* only the last part is kept, which matches the alias the table gets in
            // FROM.
            sql += item.expr->name.parts.empty() ? "*" : QuoteName(item.expr->name.object()) + ".*";
            continue;
        }
        // a branch of a UNION gives values of the query column's type
        bool converted = false;
        const std::string value = columnTypes && index < columnTypes->size()
                                      ? ExpressionAs(*item.expr, (*columnTypes)[index], &converted)
                                      : Expression(*item.expr);
        // a computed value keeps the character collation for DISTINCT, ORDER BY and outer queries
        sql += item.expr->kind == ExprKind::Column && !converted ? value : Collated(value);
        // Each column gets a name here, because SQLite does not promise one for a column without
        // AS. A computed value without an alias has an empty name, as on the server, and not the
        // text of its SQL.
        if (item.hasAlias)
            sql += " AS " + QuoteName(item.alias);
        else if (item.expr->kind == ExprKind::Column)
            sql += " AS " + QuoteName(item.expr->name.object());
        else
            sql += " AS \"\"";
    }
    if (!core.from.empty()) {
        sql += " FROM ";
        for (std::size_t i = 0; i < core.from.size(); ++i) {
            if (i) sql += ", ";
            sql += TableSourceSql(*core.from[i]);
        }
    }
    // Reads one known row again: the rowid test takes the place of the WHERE clause. No value is
    // bound for its '?' here.
    if (options.rowidFilter) {
        const TableFactor& table = *core.from.front();
        sql += " WHERE " + QuoteName(table.alias.empty() ? table.name.object() : table.alias) + ".rowid = ?";
    } else if (core.where) {
        sql += " WHERE " + Expression(*core.where);
    }
    if (!core.groupBy.empty()) {
        sql += " GROUP BY ";
        for (std::size_t i = 0; i < core.groupBy.size(); ++i) sql += (i ? ", " : "") + Grouping(*core.groupBy[i]);
    }
    if (core.having) sql += " HAVING " + Expression(*core.having);
    // max(0, ...) is needed because SQLite takes a negative LIMIT to mean no limit at all. With a
    // rowid filter there is at most one row and TOP has nothing to do.
    if (withTop && core.top && !options.rowidFilter) {
        if (core.topPercent) throw errors::NotSupported("TOP ... PERCENT");
        sql += " LIMIT max(0, " + Expression(*core.top) + ")";
    }
    return sql;
}

// Translates a whole query, at the top or nested. The map of common tables is copied and put back,
// also on an exception, so a name defined here is visible in this query and what lies inside it,
// and one that it hid outside comes back afterwards.
std::string SqliteTranslator::SelectSql(const Select& select, const SelectOptions& options) {
    const NestingLevel level;
    if (!select.with.empty()) {
        const auto saved = m_commonTables;
        std::string sql;
        try {
            sql = WithSql(select);
            sql += SelectSqlWithout(select, options);
        } catch (...) {
            m_commonTables = saved;
            throw;
        }
        m_commonTables = saved;
        return sql;
    }
    return SelectSqlWithout(select, options);
}

// The types of a query's result columns, found without writing any SQL; a column whose type cannot
// be told gives nullopt. The query must have at least one core.
std::vector<std::optional<DataType>> SqliteTranslator::ResultTypes(const Select& select) {
    // the statement's common tables are names of its own, not the database's tables
    const auto saved = m_commonTables;
    // The entries make LookUpColumn answer Unknown for these names. Otherwise a database table of
    // the same name would lend its column types.
    for (const CommonTable& table : select.with) m_commonTables[Lower(table.name)] = table.name;
    std::vector<std::optional<DataType>> types;
    try {
        for (std::size_t i = 0; i < select.cores.front().items.size(); ++i) types.push_back(QueryColumnType(select, i));
    } catch (...) {
        m_commonTables = saved;
        throw;
    }
    m_commonTables = saved;
    return types;
}

namespace {

// What SQLite would refuse in its own words or take in silence: an ORDER BY position past the
// select list, and with DISTINCT or in a UNION, INTERSECT or EXCEPT a term that is not one of
// its columns.
void CheckOrderBy(const Select& select) {
    const SelectCore& first = select.cores.front();
    // With a * the number and the names of the columns are not known here, so neither positions
    // nor names can be checked.
    for (const SelectItem& item : first.items)
        if (item.expr->kind == ExprKind::Star) return;
    for (const OrderItem& order : select.orderBy) {
        const Expr& term = *order.expr;
        if (term.kind == ExprKind::Integer) {
            const auto position = ParseInteger(term.text);
            // Positions count from 1: with three items 1 to 3 are valid, and 0 and 4 are refused.
            // A number too large to read is refused as well.
            if (!position || *position < 1 || *position > static_cast<std::int64_t>(first.items.size()))
                throw errors::OrderByPositionOutOfRange(MessageText(term.text, 64));
            continue;
        }
        // Looked at only for a single core. In a UNION the rule for unions applies, whether or not
        // a branch is DISTINCT.
        const bool distinct = select.cores.size() == 1 && first.distinct;
        // a term other than a column is left to SQLite, which matches it against the result
        if ((select.cores.size() == 1 && !distinct) || term.kind != ExprKind::Column) continue;
        bool listed = false;
        for (const SelectItem& item : first.items) {
            // The name under which the item appears in the result. An item without one can match
            // no term.
            const std::string& output = item.hasAlias                         ? item.alias
                                        : item.expr->kind == ExprKind::Column ? item.expr->name.object()
                                                                              : std::string();
            listed = listed || (!output.empty() && server::NamesEqual(output, term.name.object()));
        }
        if (!listed && distinct) throw errors::DistinctOrderByNotSelected();
        if (!listed) throw errors::UnionOrderByNotSelected();
    }
}

// Judged by name alone, and only for a name without a schema. Aggregates that FunctionSql refuses
// are listed too, so a column inside one is not reported as ungrouped before the real reason is
// given.
bool IsAggregate(const Expr& expr) {
    static constexpr std::array<std::string_view, 13> kAggregates = {
        "AVG",   "CHECKSUM_AGG", "COUNT",      "COUNT_BIG", "GROUPING", "MAX", "MIN",
        "STDEV", "STDEVP",       "STRING_AGG", "SUM",       "VAR",      "VARP"};
    if (expr.kind != ExprKind::Function || expr.name.parts.size() != 1) return false;
    const std::string upper = Upper(expr.name.object());
    return std::find(kAggregates.begin(), kAggregates.end(), upper) != kAggregates.end();
}

// The columns an expression reads outside aggregates and subqueries, in order.
std::vector<const Expr*> BareColumns(const Expr& root) {
    std::vector<const Expr*> columns;
    std::vector<const Expr*> pending{&root};
    while (!pending.empty()) {
        const Expr* expr = pending.back();
        pending.pop_back();
        if (expr->kind == ExprKind::Column) columns.push_back(expr);
        // The arguments of an aggregate are not followed, as a column there needs no grouping. A
        // subquery is not followed either, since it hangs on the node's select and not on its
        // arguments.
        if (IsAggregate(*expr)) continue;
        for (auto it = expr->args.rbegin(); it != expr->args.rend(); ++it) pending.push_back(it->get());
    }
    return columns;
}

// Whether an aggregate stands anywhere in the expression, subqueries left out. The order of the
// walk does not matter for a yes or no.
bool HasAggregate(const Expr& root) {
    std::vector<const Expr*> pending{&root};
    while (!pending.empty()) {
        const Expr* expr = pending.back();
        pending.pop_back();
        if (IsAggregate(*expr)) return true;
        for (const auto& arg : expr->args) pending.push_back(arg.get());
    }
    return false;
}

// SQLite takes any row's value for a column outside GROUP BY and the aggregates; the server
// refuses it (8120 in the select list, 8121 in HAVING, 8127 in ORDER BY).
void CheckGrouping(const Select& select) {
    for (const SelectCore& core : select.cores) {
        // A core is aggregated when it has a GROUP BY, or an aggregate in HAVING or the select
        // list. SELECT COUNT(*), a FROM t counts as well: nothing is grouped, so a is refused.
        bool aggregated = !core.groupBy.empty() || (core.having && HasAggregate(*core.having));
        for (const SelectItem& item : core.items)
            aggregated = aggregated || (item.expr->kind != ExprKind::Star && HasAggregate(*item.expr));
        if (!aggregated) continue;
        // grouped by something other than columns: left to what SQLite makes of it
        std::vector<std::string> grouped;
        bool columnsOnly = true;
        for (const auto& g : core.groupBy) {
            columnsOnly = columnsOnly && g->kind == ExprKind::Column;
            if (g->kind == ExprKind::Column) grouped.push_back(g->name.object());
        }
        if (!columnsOnly) continue;
        // Only the last part is compared, so t.a is covered by GROUP BY a.
        const auto isGrouped = [&](const Expr& column) {
            return std::any_of(grouped.begin(), grouped.end(),
                               [&](const std::string& name) { return server::NamesEqual(name, column.name.object()); });
        };
        // The server's message names the column with its table. That can be done only when FROM is
        // one plain table; otherwise the name is given as written.
        const auto named = [&](const Expr& column) {
            if (column.name.parts.size() > 1 || core.from.size() != 1 ||
                core.from.front()->kind != TableFactor::Kind::Table)
                return column.name.text();
            return core.from.front()->name.text() + "." + column.name.object();
        };
        // raise picks the error for the clause being checked. aliases is filled for ORDER BY
        // alone, where a bare name may mean an item of the select list.
        const auto check = [&](const Expr& expr, errors::ServerError (*raise)(std::string_view),
                               const std::vector<std::string>& aliases) {
            for (const Expr* column : BareColumns(expr)) {
                if (isGrouped(*column)) continue;
                if (column->name.parts.size() == 1 &&
                    std::any_of(aliases.begin(), aliases.end(), [&](const std::string& alias) {
                        return server::NamesEqual(alias, column->name.object());
                    }))
                    continue;
                throw raise(MessageText(named(*column), 512));
            }
        };
        std::vector<std::string> aliases;
        for (const SelectItem& item : core.items) {
            // Ends the check for the whole query, the cores after this one included.
            if (item.expr->kind == ExprKind::Star) return;  // the columns a star stands for are not known here
            if (item.hasAlias) aliases.push_back(item.alias);
        }
        for (const SelectItem& item : core.items) check(*item.expr, errors::NotGroupedInSelectList, {});
        if (core.having) check(*core.having, errors::NotGroupedInHaving, {});
        // In a UNION the ORDER BY belongs to the combined result, whose terms CheckOrderBy looks
        // at.
        if (select.cores.size() == 1)
            for (const OrderItem& order : select.orderBy) check(*order.expr, errors::NotGroupedInOrderBy, aliases);
    }
}

}  // namespace

std::string SqliteTranslator::OrderBySql(const Select& select) {
    // a term may name an alias of the select list, which SQLite resolves
    const bool outer = m_orderByTerms;
    // Turns CheckColumnName off. By now CoreSql has removed this query's own scope, so a column
    // would be looked for in the enclosing queries only and wrongly noted as missing. The old
    // value is put back afterwards, as this ORDER BY may lie inside a term of another.
    m_orderByTerms = true;
    std::string sql;
    try {
        for (std::size_t i = 0; i < select.orderBy.size(); ++i) {
            sql += (i ? ", " : "") + Grouping(*select.orderBy[i].expr);
            if (select.orderBy[i].descending) sql += " DESC";
        }
    } catch (...) {
        m_orderByTerms = outer;
        throw;
    }
    m_orderByTerms = outer;
    return sql;
}

// Translates a query whose common tables are already entered in m_commonTables, or which has none.
// The grouping and ordering checks come first, so the server's errors are raised before any SQL is
// built.
std::string SqliteTranslator::SelectSqlWithout(const Select& select, const SelectOptions& options) {
    CheckGrouping(select);
    if (!select.orderBy.empty() && !options.rowidFilter) CheckOrderBy(select);
    if (select.cores.size() == 1) {
        const SelectCore& core = select.cores.front();
        // TOP is not asked of CoreSql here, because in SQLite LIMIT must come after ORDER BY. Its
        // expression is translated last for the same reason: its '?' is the last one in the text.
        std::string sql = CoreSql(core, options, false);
        if (!select.orderBy.empty() && !options.rowidFilter) sql += " ORDER BY " + OrderBySql(select);
        if (core.top && !options.rowidFilter) {
            if (core.topPercent) throw errors::NotSupported("TOP ... PERCENT");
            sql += " LIMIT max(0, " + Expression(*core.top) + ")";
        }
        return sql;
    }
    // The types are settled over all branches before the first one is written. In SELECT 1 UNION
    // SELECT 2.5 the first branch already has to give the common type, which only the second one
    // reveals.
    std::vector<std::optional<DataType>> columnTypes;
    for (std::size_t i = 0; i < select.cores.front().items.size(); ++i)
        columnTypes.push_back(QueryColumnType(select, i));
    std::string sql;
    for (std::size_t i = 0; i < select.cores.size(); ++i) {
        if (i) sql += " " + select.operators[i - 1] + " ";
        const SelectCore& core = select.cores[i];
        // SQLite allows a LIMIT only at the end of a compound query, so a branch with TOP is
        // wrapped in a subquery, where the limit counts for that branch alone.
        if (core.top)
            sql += "SELECT * FROM (" + CoreSql(core, options, true, &columnTypes) + ")";
        else
            sql += CoreSql(core, options, false, &columnTypes);
    }
    // Stands behind the last branch and orders the combined result.
    if (!select.orderBy.empty()) sql += " ORDER BY " + OrderBySql(select);
    return sql;
}

}  // namespace sqlstore::local::tsql

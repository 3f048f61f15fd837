#include "libs/sqlstore/local/tsql/ServerErrors.h"
#include "libs/sqlstore/local/tsql/TableCatalog.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "libs/sqlstore/local/server/DiskFull.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/DuplicateKeys.h"
#include "libs/sqlstore/local/tsql/Nesting.h"
#include "libs/sqlstore/local/tsql/SqliteAuthorizer.h"
#include "libs/sqlstore/local/tsql/TextCase.h"

namespace sqlstore::local::tsql {

namespace {

struct Numbered_ {
    const char* start;      // the message starts with this ...
    const char* contains;   // ... or, when start is empty, contains this
    long number;
};

constexpr std::array kNumbers = {
    Numbered_{"Invalid object name '", "", 208},
    Numbered_{"Invalid column name '", "", 207},
    Numbered_{"Ambiguous column name '", "", 209},
    Numbered_{"Incorrect syntax near the keyword '", "", 156},
    Numbered_{"Incorrect syntax near '", "", 102},
    Numbered_{"Unclosed quotation mark after the character string", "", 105},
    Numbered_{"Missing end comment mark '*/'.", "", 113},
    Numbered_{"Must declare the scalar variable \"", "", 137},
    Numbered_{"Must declare the table variable \"", "", 1087},
    Numbered_{"The variable name '", "", 134},
    Numbered_{"' must be the first statement in a query batch.", "", 111},
    Numbered_{"", "' must be the first statement in a query batch.", 111},
    Numbered_{"", "' is not a recognized built-in function name.", 195},
    Numbered_{"Conversion failed when converting date and/or time from character string.", "", 241},
    Numbered_{"Conversion failed when converting from a character string to uniqueidentifier.", "", 8169},
    Numbered_{"Conversion failed when converting ", "", 245},
    Numbered_{"Error converting data type ", "", 8114},
    Numbered_{"Arithmetic overflow error ", "", 8115},
    Numbered_{"Divide by zero error encountered.", "", 8134},
    Numbered_{"An invalid floating point operation occurred.", "", 3623},
    Numbered_{"An expression of non-boolean type specified in a context where a condition is expected", "", 4145},
    Numbered_{"Could not find stored procedure '", "", 2812},
    Numbered_{"Cannot drop the ", "", 3701},
    Numbered_{"There is already an object named '", "", 2714},
    Numbered_{"Database '", "' does not exist. Make sure that the name is entered correctly.", 911},
    Numbered_{"Violation of PRIMARY KEY constraint", "", 2627},
    Numbered_{"Violation of UNIQUE KEY constraint", "", 2627},
    Numbered_{"Cannot insert duplicate key row in object", "", 2601},
    Numbered_{"Cannot insert the value NULL into column '", "", 515},
    Numbered_{"", " statement conflicted with the ", 547},
    Numbered_{"Column names in each table must be unique.", "", 2705},
    Numbered_{"Column name or number of supplied values does not match table definition.", "", 213},
    Numbered_{"There are more columns in the INSERT statement than values specified", "", 109},
    Numbered_{"There are fewer columns in the INSERT statement than values specified", "", 110},
    Numbered_{"Cannot insert explicit value for identity column in table '", "", 544},
    Numbered_{"String or binary data would be truncated", "", 2628},
    Numbered_{"The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.", "", 3902},
    Numbered_{"The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.", "", 3903},
    Numbered_{"Maximum stored procedure, function, trigger, or view nesting level exceeded", "", 217},
    Numbered_{"Cannot find either column \"", "", 4121},
    Numbered_{"Granted or revoked privilege ", " is not compatible with object.", 4606},
    Numbered_{"Must specify table to select from.", "", 263},
    Numbered_{"A SELECT statement that assigns a value to a variable must not be combined with data-retrieval", "", 141},
    Numbered_{"Login failed for user '", "", 18456},
    Numbered_{"", " permission denied in database '", 262},
    Numbered_{"The ", " permission was denied on the object '", 229},
    Numbered_{"The ", " permission was denied on the database '", 229},
    Numbered_{"User does not have permission to alter database '", "", 5011},
    Numbered_{"Cannot open database \"", "", 4060},
    Numbered_{"Lock request time out period exceeded.", "", 1222},
    Numbered_{"A cursor with the name '", "' already exists.", 16915},
    Numbered_{"Procedure or function ", " has too many arguments specified.", 8144},
    Numbered_{"The statement terminated. The maximum recursion ", "", 530},
    Numbered_{"No column name was specified for column ", "", 8155},
    Numbered_{"Procedure or function '", "', which was not supplied.", 201},
    Numbered_{"", " is not a parameter for procedure ", 8145},
    Numbered_{"An insufficient number of arguments were supplied for the procedure or function ", "", 313},
    Numbered_{"Invalid use of a side-effecting operator '", "", 443},
    Numbered_{"The last statement included within a function must be a return statement.", "", 455},
    Numbered_{"Transaction count after EXECUTE indicates a mismatching number", "", 266},
    Numbered_{"A cursor with the name '", "' does not exist.", 16916},
    Numbered_{"", " is not supported by the local engine.", kNotSupported},
    Numbered_{"'", "' is not a recognized ", 155},
    Numbered_{"Invalid parameter ", " specified for ", 1023},
    Numbered_{"Adding a value to a '", "' column caused an overflow.", 517},
    Numbered_{"The datepart ", " is not supported by date function ", 9810},
    Numbered_{"The datediff function resulted in an overflow.", "", 535},
    Numbered_{"", " is not a valid style number when converting ", 281},
    Numbered_{"Invalid collation '", "", 448},
    Numbered_{"Implicit conversion from data type ", " is not allowed. Use the CONVERT function", 257},
    Numbered_{"Cannot find data type ", "", 2715},
    Numbered_{"Cannot find the ", ", because it does not exist or you do not have permission.", 15151},
    Numbered_{"'", "' is not a valid login or you do not have permission.", 15007},
    Numbered_{"Could not drop login '", "' as the user is currently logged in.", 15434},
    Numbered_{"Procedure or function '", " expects parameter", 201},
    Numbered_{"User does not have permission to perform this action", "", 15247},
    Numbered_{"The cursor is READ ONLY.", "", 16929},
    Numbered_{"The cursor is already open.", "", 16905},
    Numbered_{"Cursor is not open.", "", 16917},
    Numbered_{"The requested row is not in the fetch buffer.", "", 16930},
    Numbered_{"'", "' does not allow specifying the database name as a prefix to the object name.", 166},
    Numbered_{"The specified schema name \"", "\" either does not exist or you do not have permission to use it.", 2760},
    Numbered_{"Invalid length parameter passed to the ", "", 536},
    Numbered_{"The invalid escape character \"", "\" was specified in a LIKE predicate.", 506},
    Numbered_{"There is insufficient system memory to run this query.", "", 701},
    Numbered_{"The ", " function requires ", 174},
    Numbered_{"Explicit conversion from data type ", " is not allowed.", 529},
    Numbered_{"The conversion of a ", " data type resulted in an out-of-range value.", 242},
    Numbered_{"", " are not supported by the local engine.", kNotSupported},
    Numbered_{"The size (", " exceeds the maximum allowed for any data type", 131},
};

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::string AfterDot(const std::string& text)
{
    const auto dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

std::string BeforeDot(const std::string& text)
{
    const auto dot = text.find('.');
    return dot == std::string::npos ? text : text.substr(0, dot);
}

std::string Unquote(std::string text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// Rows of a query of our own, as text; empty when it fails (the error is the one we report).
std::vector<std::vector<std::string>> Lookup(sqlite3* db, const std::string& sql, const std::string& argument)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return rows;
    }
    sqlite3_bind_text(stmt, 1, argument.c_str(), static_cast<int>(argument.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            row.emplace_back(text ? text : "");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows;
}

std::string DatabaseName(sqlite3* db)
{
    const auto rows = Lookup(db, "SELECT value FROM main.\"$dbu_info\" WHERE key = ?", "name");
    return rows.empty() ? std::string() : rows.front().front();
}

// The statement's kind in SQL Server's words, from the first word of our translation.
std::string StatementKind(const std::string& sql)
{
    const std::string head = Upper(sql.substr(0, 6));
    if (head == "UPDATE")
        return "UPDATE";
    if (head == "DELETE")
        return "DELETE";
    return "INSERT";
}

// The table our translated INSERT, UPDATE or DELETE changes.
std::string TargetTable(const std::string& sql)
{
    for (const char* lead : {"INSERT INTO ", "UPDATE ", "DELETE FROM "}) {
        const auto at = sql.find(lead);
        if (at == std::string::npos || sql.compare(at + std::char_traits<char>::length(lead), 1, "\"") != 0)
            continue;
        std::string name;
        for (std::size_t i = at + std::char_traits<char>::length(lead) + 1; i < sql.size(); ++i) {
            if (sql[i] == '"') {
                if (i + 1 < sql.size() && sql[i + 1] == '"') {
                    name += '"';
                    ++i;
                    continue;
                }
                return name;
            }
            name += sql[i];
        }
    }
    return {};
}

std::string Hex(const std::string& text)
{
    // the server names unnamed constraints PK__table__<hex>; ours are stable per table and kind
    unsigned long hash = 5381;
    for (unsigned char ch : text)
        hash = hash * 33 + ch;
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016lX", hash);
    return buffer;
}

// " The duplicate key value is (...)." when the failed statement gives it again
std::string KeyValueClause(sqlite3* db, sqlite3_stmt* failed, const std::string& table,
                           const std::vector<std::string>& columns)
{
    const auto value = DuplicateKeyValue(db, failed, table, columns);
    return value ? " The duplicate key value is (" + MessageText(*value, 2047) + ")." : std::string();
}

std::vector<std::string> IndexColumns(sqlite3* db, const std::string& index)
{
    std::vector<std::string> columns;
    for (const auto& column : Lookup(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno", index))
        columns.push_back(column[0]);
    return columns;
}

engine::EngineError DuplicateKey(sqlite3* db, const std::string& message, sqlite3_stmt* failed)
{
    // "UNIQUE constraint failed: T.a, T.b" or "... index 'name'"
    const std::string detail = message.substr(message.find(':') + 2);
    if (const auto quote = detail.find("index '"); quote != std::string::npos) {
        std::string index = detail.substr(quote + 7), owner, key;
        if (!index.empty() && index.back() == '\'')
            index.pop_back();
        if (NullKeyOwner(index, owner, key)) {
            // the companion that holds NULL as one value: a user index, or a UNIQUE constraint
            const std::string object = "dbo." + MessageText(owner);
            if (!Lookup(db, "SELECT 1 FROM main.sqlite_schema WHERE type = 'index' AND name = ?", owner + "." + key).empty())
                return engine::EngineError("Cannot insert duplicate key row in object '" + object + "' with unique index '" +
                                               MessageText(key) + "'." +
                                               KeyValueClause(db, failed, owner, IndexColumns(db, owner + "." + key)),
                                           "23000", 2601);
            std::vector<std::string> columns;
            for (const auto& row : Lookup(db, "SELECT columns FROM \"$dbu_constraints\" WHERE kind = 'UQ' AND name = ?", key))
                for (std::size_t start = 0; start <= row[0].size();) {
                    const std::size_t end = std::min(row[0].find('\x1f', start), row[0].size());
                    columns.push_back(row[0].substr(start, end - start));
                    start = end + 1;
                }
            return engine::EngineError("Violation of UNIQUE KEY constraint '" + MessageText(key) +
                                           "'. Cannot insert duplicate key in object '" + object + "'." +
                                           KeyValueClause(db, failed, owner, columns),
                                       "23000", 2627);
        }
    }
    const std::string table = BeforeDot(detail);
    std::vector<std::string> columns;
    for (std::size_t start = 0; start < detail.size();) {
        std::size_t end = detail.find(", ", start);
        if (end == std::string::npos)
            end = detail.size();
        columns.push_back(Lower(AfterDot(detail.substr(start, end - start))));
        start = end + 2;
    }
    std::string origin = "pk", index;
    for (const auto& entry : Lookup(db, "SELECT name, origin FROM pragma_index_list(?) WHERE \"unique\" = 1", table)) {
        std::vector<std::string> indexed;
        for (const auto& column : IndexColumns(db, entry[0]))
            indexed.push_back(Lower(column));
        if (indexed == columns) {
            origin = entry[1];
            index = entry[0];
            break;
        }
    }
    const std::string object = "dbo." + MessageText(table);
    const std::string value = KeyValueClause(db, failed, table, columns);
    if (origin == "c")
        // our indexes are "table.index" in SQLite
        return engine::EngineError("Cannot insert duplicate key row in object '" + object + "' with unique index '" +
                                       MessageText(Lower(index).rfind(Lower(table) + ".", 0) == 0
                                                       ? index.substr(table.size() + 1) : index) + "'." + value,
                                   "23000", 2601);
    const bool key = origin == "pk";
    std::string name = std::string(key ? "PK__" : "UQ__") + MessageText(table, 8) + "__" + Hex(table + origin + index);
    if (const auto named = CatalogConstraintName(db, table, key ? "PK" : "UQ", key ? std::vector<std::string>{} : columns))
        name = MessageText(*named);
    return engine::EngineError(std::string("Violation of ") + (key ? "PRIMARY KEY" : "UNIQUE KEY") + " constraint '" +
                                   name + "'. Cannot insert duplicate key in object '" + object + "'." + value,
                               "23000", 2627);
}

engine::EngineError ForeignKey(sqlite3* db, const std::string& sql)
{
    const std::string kind = StatementKind(sql);
    const std::string table = TargetTable(sql);
    const std::string database = MessageText(DatabaseName(db));
    if (kind != "DELETE") {
        const auto keys = Lookup(db, "SELECT \"table\", \"to\", \"from\" FROM pragma_foreign_key_list(?) ORDER BY id, seq", table);
        if (!keys.empty()) {
            const auto& key = keys.front();
            const auto named = CatalogConstraintName(db, table, "F", {key[2]});
            return engine::EngineError("The " + kind + " statement conflicted with the FOREIGN KEY constraint \"" +
                                           (named ? MessageText(*named)
                                                  : "FK__" + MessageText(table, 8) + "__" + MessageText(key[2], 8) + "__" +
                                                        Hex(table + key[0])) +
                                           "\". The conflict occurred in database \"" + database + "\", table \"dbo." +
                                           MessageText(key[0]) + "\", column '" + MessageText(key[1]) + "'.",
                                       "23000", 547);
        }
    }
    // a parent row still referenced: the table that refers to it is the one named
    if (const auto key = CatalogReferencingKey(db, table))
        return engine::EngineError("The " + kind + " statement conflicted with the REFERENCE constraint \"" +
                                       MessageText(key->name) + "\". The conflict occurred in database \"" + database +
                                       "\", table \"dbo." + MessageText(key->table) + "\"" +
                                       (key->column.empty() ? std::string() : ", column '" + MessageText(key->column) + "'") +
                                       ".",
                                   "23000", 547);
    return engine::EngineError("The " + kind + " statement conflicted with the REFERENCE constraint. The conflict "
                               "occurred in database \"" + database + "\", table \"dbo." + MessageText(table) + "\".",
                               "23000", 547);
}

// ", column 'a'" when the CHECK constraint reads one column
std::string CheckColumnText(sqlite3* db, const std::string& constraint)
{
    const auto column = CatalogCheckColumn(db, constraint);
    return column ? ", column '" + MessageText(*column) + "'" : std::string();
}

thread_local std::string t_functionError;

}  // namespace

void NoteFunctionError(const std::string& message)
{
    t_functionError = message;
}

long ErrorNumber(std::string_view message)
{
    for (const Numbered_& entry : kNumbers) {
        const std::string_view start = entry.start;
        const std::string_view contains = entry.contains;
        if (!start.empty() && StartsWith(message, start) &&
            (contains.empty() || message.find(contains) != std::string_view::npos))
            return entry.number;
        if (start.empty() && message.find(contains) != std::string_view::npos)
            return entry.number;
    }
    return 0;
}

bool EndsOnlyTheStatement(const engine::EngineError& error, bool raised)
{
    if (raised)
        return true;
    switch (error.nativeError()) {
    case 2627: case 2601: case 547: case 515: case 2628: case 8152:    // constraints and lengths
    case 229: case 230: case 262: case 297: case 300:                   // permissions
    case 8134: case 8115:                                                // arithmetic
    case 530:                                                            // recursion limit
    case 2754: case 2778:                                                // RAISERROR refused
        return true;
    default:
        return false;
    }
}

engine::EngineError Numbered(const engine::EngineError& error)
{
    // a message quotes whole characters only, as the server's messages hold at most 2,047
    const std::string text = MessageText(error.text(), 2047 * 4);
    const long number = error.nativeError() != 0 ? error.nativeError() : ErrorNumber(text);
    if (number == error.nativeError() && text == error.text())
        return error;
    engine::EngineError numbered(text, error.sqlState().empty() && number ? "42000" : error.sqlState(), number);
    if (error.partial())
        numbered.setPartial(*error.partial());
    return numbered;
}

engine::EngineError NotSupported(const std::string& statement)
{
    return engine::EngineError(statement + " is not supported by the local engine.", "42000", kNotSupported);
}

engine::EngineError SqliteError(sqlite3* db, const std::string& sql)
{
    return SqliteError(db, sql, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

engine::EngineError SqliteError(sqlite3* db, const std::string& sql, int code, const std::string& message,
                                sqlite3_stmt* failed)
{
    if (!t_functionError.empty() && message == t_functionError) {
        t_functionError.clear();
        return Numbered(engine::EngineError(message));
    }
    // the authorizer's refusals: SQLITE_AUTH for tables, a plain error for functions
    if ((code & 0xff) == SQLITE_AUTH || message.find("not authorized") != std::string::npos)
        if (auto refusal = TakeAuthorizerRefusal())
            return *refusal;
    if ((code & 0xff) == SQLITE_FULL || ((code & 0xff) == SQLITE_IOERR && server::IsDiskFull(db)))
        return engine::EngineError("Could not allocate space in database '" + MessageText(DatabaseName(db)) +
                                       "' because the disk is full.",
                                   server::kDiskFullState, server::kDiskFullNumber);
    switch (code) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        return DuplicateKey(db, message, failed);
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return ForeignKey(db, sql);
    case SQLITE_CONSTRAINT_NOTNULL: {
        const std::string column = message.substr(message.find(':') + 2);
        return engine::EngineError("Cannot insert the value NULL into column '" + MessageText(AfterDot(column)) + "', table '" +
                                       MessageText(DatabaseName(db)) + ".dbo." + MessageText(BeforeDot(column)) +
                                       "'; column does not allow nulls. " + StatementKind(sql) + " fails.",
                                   "23000", 515);
    }
    case SQLITE_CONSTRAINT_CHECK: {
        const auto colon = message.find(": ");
        const std::string name = colon == std::string::npos ? std::string() : message.substr(colon + 2);
        return engine::EngineError("The " + StatementKind(sql) + " statement conflicted with the CHECK constraint \"" +
                                       MessageText(name) + "\". The conflict occurred in database \"" +
                                       MessageText(DatabaseName(db)) + "\", table \"dbo." + MessageText(TargetTable(sql)) + "\"" +
                                       CheckColumnText(db, name) + ".",
                                   "23000", 547);
    }
    case SQLITE_BUSY:
    case SQLITE_BUSY_SNAPSHOT:
    case SQLITE_BUSY_TIMEOUT:
    case SQLITE_LOCKED:
    case SQLITE_LOCKED_SHAREDCACHE:
        return engine::EngineError("Lock request time out period exceeded.", "HYT00", 1222);
    case SQLITE_INTERRUPT:
        return engine::EngineError("Operation cancelled by user.", "HY008", 0);
    case SQLITE_NOMEM:
        return engine::EngineError("There is insufficient system memory to run this query.", "HY001", 701);
    default:
        break;
    }
    if (StartsWith(message, "no such table: ")) {
        const std::string name = AfterDot(message.substr(15));
        // a view is kept as text only: reading it is refused, not reported as missing
        const auto kinds = Lookup(db, "SELECT trim(type) FROM main.\"$dbu_objects\" WHERE name = ? COLLATE NOCASE", name);
        if (!kinds.empty() && kinds.front().front() == "V")
            return NotSupported("Reading the view '" + MessageText(name) + "'");
        return Numbered(engine::EngineError("Invalid object name '" + MessageText(name) + "'."));
    }
    if (StartsWith(message, "no such column: "))
        return Numbered(engine::EngineError("Invalid column name '" + MessageText(AfterDot(message.substr(16))) + "'."));
    if (StartsWith(message, "ambiguous column name: "))
        return Numbered(engine::EngineError("Ambiguous column name '" + MessageText(AfterDot(message.substr(23))) + "'."));
    if (StartsWith(message, "table ") && message.find(" already exists") != std::string::npos)
        return Numbered(engine::EngineError("There is already an object named '" +
                                            MessageText(Unquote(message.substr(6, message.find(" already exists") - 6))) +
                                            "' in the database."));
    if (StartsWith(message, "duplicate column name: "))
        return Numbered(engine::EngineError("Column names in each table must be unique. Column name '" +
                                            MessageText(message.substr(23)) + "' is specified more than once."));
    if (StartsWith(message, "near \"")) {
        const auto end = message.find('"', 6);
        return Numbered(engine::EngineError(
            "Incorrect syntax near '" + MessageText(message.substr(6, end == std::string::npos ? std::string::npos : end - 6)) +
            "'."));
    }
    if (message.find(" values for ") != std::string::npos && message.find(" columns") != std::string::npos)
        return Numbered(engine::EngineError("Column name or number of supplied values does not match table definition."));
    if (StartsWith(message, "sub-select returns "))
        return engine::EngineError("Only one expression can be specified in the select list when the subquery is not "
                                   "introduced with EXISTS.",
                                   "42000", 116);
    if (message.find("ORDER BY term does not match any column in the result set") != std::string::npos)
        return engine::EngineError("ORDER BY items must appear in the select list if the statement contains a UNION, "
                                   "INTERSECT or EXCEPT operator.",
                                   "42000", 104);
    if (message == "integer overflow")
        return engine::EngineError("Arithmetic overflow error converting expression to data type bigint.", "22003", 8115);
    // SQLite's parser holds less nesting than ours (about 15 subqueries, 30 function calls).
    if (message == "parser stack overflow" || StartsWith(message, "Expression tree is too large"))
        return NestedTooDeeplyError();
    // a failure of our own translation: SQLite's words would mean nothing to the user
    return engine::EngineError("The local engine could not run the statement (internal error " + std::to_string(code) +
                                   ").",
                               "HY000", 0);
}

std::string MessageText(std::string_view text, std::size_t maxBytes)
{
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        bool whole = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!whole) {
            ++i;   // a stray byte: not part of any character
            continue;
        }
        if (length == 1 && (lead < 0x20 || lead == 0x7F)) {
            ++i;
            continue;
        }
        if (result.size() + length > maxBytes)
            break;
        result.append(text.substr(i, length));
        i += length;
    }
    return result;
}

}  // namespace sqlstore::local::tsql

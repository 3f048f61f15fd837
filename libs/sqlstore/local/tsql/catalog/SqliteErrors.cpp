#include "libs/sqlstore/local/tsql/catalog/SqliteErrors.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "libs/sqlstore/local/server/DiskFull.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/catalog/TableCatalog.h"
#include "libs/sqlstore/local/tsql/functions/DuplicateKeys.h"
#include "libs/sqlstore/local/tsql/translate/SqliteAuthorizer.h"
#include "libs/sqlstore/local/tsql/types/SqliteQuoting.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

namespace sqlstore::local::tsql {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Rows of a query of our own, as text; what it gave until it failed (the error is the one we report).
Rows Lookup(sqlite3* db, const std::string& sql, const std::string& argument) {
    Rows rows;
    try {
        server::SqliteStatement query(db, sql);
        query.bind(1, argument);
        const int count = sqlite3_column_count(query.handle());
        while (query.step()) {
            std::vector<std::string> row;
            row.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) row.push_back(query.text(i));
            rows.push_back(std::move(row));
        }
    } catch (const engine::EngineError&) {
        // a file without our catalogue: nothing to name
    }
    return rows;
}

std::vector<std::string> FirstColumn(const Rows& rows) {
    std::vector<std::string> values;
    values.reserve(rows.size());
    for (const auto& row : rows) values.push_back(row.front());
    return values;
}

std::string DatabaseName(sqlite3* db) {
    const auto rows = Lookup(db, "SELECT value FROM main.\"$dbu_info\" WHERE key = ?", "name");
    return rows.empty() ? std::string() : rows.front().front();
}

// The statement's kind in SQL Server's words, from the first word of our translation.
std::string StatementKind(const std::string& sql) {
    const std::string head = Upper(sql.substr(0, 6));
    if (head == "UPDATE") return "UPDATE";
    if (head == "DELETE") return "DELETE";
    return "INSERT";
}

// The table our translated INSERT, UPDATE or DELETE changes.
std::string TargetTable(const std::string& sql) {
    for (const char* lead : {"INSERT INTO ", "UPDATE ", "DELETE FROM "}) {
        const auto at = sql.find(lead);
        if (at == std::string::npos || sql.compare(at + std::char_traits<char>::length(lead), 1, "\"") != 0) continue;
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

std::string Hex(const std::string& text) {
    // the server names unnamed constraints PK__table__<hex>; ours are stable per table and kind
    unsigned long hash = 5381;
    for (unsigned char ch : text) hash = hash * 33 + ch;
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016lX", hash);
    return buffer;
}

std::vector<std::string> IndexColumns(sqlite3* db, const std::string& index) {
    return FirstColumn(Lookup(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno", index));
}

std::vector<std::string> TableColumnNames(sqlite3* db, const std::string& table) {
    return FirstColumn(Lookup(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid", table));
}

// " The duplicate key value is (...)." from the failed row's values of the key's columns.
std::string KeyValueClause(const std::optional<FailedRow>& row, const std::vector<std::string>& tableColumns,
                           const std::vector<std::string>& keyColumns) {
    if (!row) return {};
    std::vector<std::optional<std::string>> values;
    for (const auto& key : keyColumns)
        for (std::size_t i = 0; i < tableColumns.size() && i < row->values.size(); ++i)
            if (server::NamesEqual(tableColumns[i], key)) values.push_back(row->values[i]);
    if (values.size() != keyColumns.size()) return {};
    return " The duplicate key value is (" + MessageText(KeyValueText(values), 2047) + ").";
}

// The new row as a table of its own, so that a condition written over the table's columns
// reads the row's values.
std::string NewRowSource(const std::vector<std::string>& columns) {
    std::string select;
    for (const auto& column : columns)
        select += (select.empty() ? "" : ", ") + ("NEW." + QuoteName(column)) + " AS " + QuoteName(column);
    return "(SELECT " + select + ")";
}

// A unique key or index of the table and the test that another row already holds the new row's key.
struct UniqueKey {
    bool index = false;  // a user's unique index (2601) rather than a constraint (2627)
    std::string name;    // as the message gives it
    std::vector<std::string> columns;
    RowCondition collides;
};

RowCondition Collides(const std::string& table, const std::vector<std::string>& key, bool nullsEqual,
                      const std::string& filter, const std::vector<std::string>& tableColumns) {
    std::string match;
    for (const auto& column : key)
        match += (match.empty() ? "" : " AND ") + ("\"$dbu_other\"." + QuoteName(column)) +
                 (nullsEqual ? " IS NEW." : " = NEW.") + QuoteName(column);
    std::string held = "EXISTS (SELECT 1 FROM " + QuoteName(table) + " AS \"$dbu_other\" WHERE " + match;
    // a filtered index holds the rows its filter takes, the new one among them
    const std::string filtered = filter.empty() ? std::string()
                                                : " AND (" + filter + ")) AND EXISTS (SELECT 1 FROM " +
                                                      NewRowSource(tableColumns) + " WHERE " + filter;
    return {held + filtered + ")", held + " AND \"$dbu_other\".rowid <> OLD.rowid" + filtered + ")"};
}

// The WHERE of a filtered index of ours: CREATE UNIQUE INDEX "T.x" ON "T" (...) WHERE <filter>.
std::string IndexFilter(sqlite3* db, const std::string& index) {
    const auto rows = Lookup(db, "SELECT sql FROM main.sqlite_schema WHERE type = 'index' AND name = ?", index);
    if (rows.empty()) return {};
    const std::string& sql = rows.front().front();
    const auto at = sql.find(") WHERE ");
    return at == std::string::npos ? std::string() : sql.substr(at + 8);
}

// The table's unique keys and indexes other than its primary key, in the order SQLite checks them.
std::vector<UniqueKey> UniqueKeys(sqlite3* db, const std::string& table, const std::vector<std::string>& tableColumns) {
    std::vector<UniqueKey> keys;
    for (const auto& entry : Lookup(db,
                                    "SELECT name, origin, partial FROM pragma_index_list(?) WHERE \"unique\" = 1 AND "
                                    "origin <> 'pk' ORDER BY seq",
                                    table)) {
        const std::string& index = entry[0];
        UniqueKey key;
        std::string owner, name, filter;
        bool nullsEqual = false;
        if (NullKeyOwner(index, owner, name)) {
            // the companion that holds NULL as one value: of a user index, or of a UNIQUE constraint
            nullsEqual = true;
            key.name = MessageText(name);
            key.index =
                !Lookup(db, "SELECT 1 FROM main.sqlite_schema WHERE type = 'index' AND name = ?", owner + "." + name)
                     .empty();
            if (key.index) {
                key.columns = IndexColumns(db, owner + "." + name);
            } else {
                for (const auto& row :
                     Lookup(db, "SELECT columns FROM \"$dbu_constraints\" WHERE kind = 'UQ' AND name = ?", name))
                    for (std::size_t start = 0; start <= row[0].size();) {
                        const std::size_t end = std::min(row[0].find('\x1f', start), row[0].size());
                        key.columns.push_back(row[0].substr(start, end - start));
                        start = end + 1;
                    }
            }
        } else if (entry[1] == "c") {
            // our indexes are "table.index" in SQLite
            key.index = true;
            key.name =
                MessageText(Lower(index).rfind(Lower(table) + ".", 0) == 0 ? index.substr(table.size() + 1) : index);
            key.columns = IndexColumns(db, index);
            if (entry[2] == "1") filter = IndexFilter(db, index);
        } else {
            key.columns = IndexColumns(db, index);
            const auto named = CatalogConstraintName(db, table, "UQ", key.columns);
            key.name = named ? MessageText(*named) : "UQ__" + MessageText(table, 8) + "__" + Hex(table + "u" + index);
        }
        key.collides = Collides(table, key.columns, nullsEqual, filter, tableColumns);
        keys.push_back(std::move(key));
    }
    return keys;
}

// SQLite says a key broke and whether it is the primary key; the row the statement was writing
// tells which key and its value.
errors::ServerError DuplicateKey(sqlite3* db, const std::string& sql, sqlite3_stmt* failed, int code) {
    const std::string table = TargetTable(sql);
    const std::string object = "dbo." + MessageText(table);
    const std::vector<std::string> columns = TableColumnNames(db, table);
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY) {
        const auto key =
            FirstColumn(Lookup(db, "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", table));
        const auto pkIndex = Lookup(db, "SELECT name FROM pragma_index_list(?) WHERE origin = 'pk'", table);
        std::string name = "PK__" + MessageText(table, 8) + "__" +
                           Hex(table + "pk" + (pkIndex.empty() ? std::string() : pkIndex.front().front()));
        if (const auto named = CatalogConstraintName(db, table, "PK", {})) name = MessageText(*named);
        const auto row = ReplayFailedRow(db, failed, table, columns, {}, code);
        return errors::DuplicateKey("PRIMARY KEY", name, object, KeyValueClause(row, columns, key));
    }
    const std::vector<UniqueKey> keys = UniqueKeys(db, table, columns);
    if (keys.empty()) return errors::InternalError(std::to_string(code));
    std::vector<RowCondition> conditions;
    conditions.reserve(keys.size());
    for (const auto& key : keys) conditions.push_back(key.collides);
    const auto row = ReplayFailedRow(db, failed, table, columns, conditions, code);
    // a row that could not be found again: the first key is the likeliest
    std::size_t which = 0;
    if (row && row->condition >= 0) which = static_cast<std::size_t>(row->condition);
    const UniqueKey& broken = keys[which];
    const std::string value = row && row->condition >= 0 ? KeyValueClause(row, columns, broken.columns) : std::string();
    if (broken.index) return errors::DuplicateKeyRow(object, broken.name, value);
    return errors::DuplicateKey("UNIQUE KEY", broken.name, object, value);
}

errors::ServerError ForeignKey(sqlite3* db, const std::string& sql) {
    const std::string kind = StatementKind(sql);
    const std::string table = TargetTable(sql);
    const std::string database = MessageText(DatabaseName(db));
    if (kind != "DELETE") {
        const auto keys =
            Lookup(db, "SELECT \"table\", \"to\", \"from\" FROM pragma_foreign_key_list(?) ORDER BY id, seq", table);
        if (!keys.empty()) {
            const auto& key = keys.front();
            const auto named = CatalogConstraintName(db, table, "F", {key[2]});
            return errors::ForeignKeyConflict(
                kind,
                named ? MessageText(*named)
                      : "FK__" + MessageText(table, 8) + "__" + MessageText(key[2], 8) + "__" + Hex(table + key[0]),
                database, MessageText(key[0]), MessageText(key[1]));
        }
    }
    // a parent row still referenced: the table that refers to it is the one named
    if (const auto key = CatalogReferencingKey(db, table))
        return errors::ReferenceConflict(
            kind, MessageText(key->name), database, MessageText(key->table),
            key->column.empty() ? std::string() : ", column '" + MessageText(key->column) + "'");
    return errors::ReferenceConflictUnnamed(kind, database, MessageText(table));
}

// The first NOT NULL column, in the table's order, that the failed row leaves NULL.
errors::ServerError NullColumn(sqlite3* db, const std::string& sql, sqlite3_stmt* failed, int code) {
    const std::string table = TargetTable(sql);
    const auto rows = Lookup(db, "SELECT name, \"notnull\" FROM pragma_table_info(?) ORDER BY cid", table);
    const std::vector<std::string> columns = FirstColumn(rows);
    if (const auto row = ReplayFailedRow(db, failed, table, columns, {}, code))
        for (std::size_t i = 0; i < rows.size() && i < row->values.size(); ++i)
            if (rows[i][1] != "0" && !row->values[i])
                return errors::NullNotAllowed(MessageText(columns[i]),
                                              MessageText(DatabaseName(db)) + ".dbo." + MessageText(table),
                                              StatementKind(sql));
    return errors::InternalError(std::to_string(code));
}

// The first CHECK constraint, in the order SQLite tests them, that the failed row does not meet.
errors::ServerError CheckViolation(sqlite3* db, const std::string& sql, sqlite3_stmt* failed, int code) {
    const std::string table = TargetTable(sql);
    const std::vector<CheckConstraint> checks = CatalogChecks(db, table);
    if (checks.empty()) return errors::InternalError(std::to_string(code));
    const std::vector<std::string> columns = TableColumnNames(db, table);
    std::vector<RowCondition> conditions;
    for (const auto& check : checks) {
        const std::string fails =
            "EXISTS (SELECT 1 FROM " + NewRowSource(columns) + " WHERE NOT (" + check.condition + "))";
        conditions.push_back({fails, fails});
    }
    const auto row = ReplayFailedRow(db, failed, table, columns, conditions, code);
    std::size_t which = 0;
    if (row && row->condition >= 0) which = static_cast<std::size_t>(row->condition);
    const CheckConstraint& broken = checks[which];
    const auto column = CatalogCheckColumn(db, broken.name);
    return errors::CheckConflict(StatementKind(sql), MessageText(broken.name), MessageText(DatabaseName(db)),
                                 MessageText(table),
                                 column ? ", column '" + MessageText(*column) + "'" : std::string());
}

struct ProbeFailure {
    int offset;
};

void ProbeFailed(sqlite3* db, sqlite3_stmt*, std::string_view) {
    throw ProbeFailure{sqlite3_error_offset(db)};
}

bool IsNameStart(char ch) {
    return std::isalpha(static_cast<unsigned char>(ch)) || ch == '_';
}

bool IsNamePart(char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$';
}

// SQLite gives the place in our text of a name it could not resolve. Our translation quotes
// every column it writes, so a quoted name there that is not a function's is a column; it is
// the one that failed when the statement, with NULL in its place, prepares or fails elsewhere.
// A name of one part that two of the tables the statement reads hold is ambiguous.
std::optional<errors::ServerError> UnresolvedColumn(sqlite3* db, const std::string& sql, int offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= sql.size()) return std::nullopt;
    std::size_t i = static_cast<std::size_t>(offset);
    std::string last;
    bool quoted = false;
    int parts = 0;
    for (;; ++parts) {
        std::string part;
        if (sql[i] == '"') {
            for (++i; i < sql.size(); ++i) {
                if (sql[i] != '"') {
                    part += sql[i];
                } else if (i + 1 < sql.size() && sql[i + 1] == '"') {
                    part += '"';
                    ++i;
                } else {
                    break;
                }
            }
            if (i >= sql.size()) return std::nullopt;
            ++i;
            quoted = true;
        } else if (IsNameStart(sql[i])) {
            while (i < sql.size() && IsNamePart(sql[i])) part += sql[i++];
            quoted = false;
        } else {
            return std::nullopt;
        }
        last = std::move(part);
        if (i + 1 < sql.size() && sql[i] == '.') {
            ++i;
            continue;
        }
        break;
    }
    std::size_t next = i;
    while (next < sql.size() && std::isspace(static_cast<unsigned char>(sql[next]))) ++next;
    if (!quoted || (next < sql.size() && sql[next] == '(')) return std::nullopt;
    const std::string probe = sql.substr(0, static_cast<std::size_t>(offset)) + "NULL" + sql.substr(i);
    std::optional<int> failedAt;
    try {
        const server::SqliteStatement compiled(db, probe, ProbeFailed);
    } catch (const ProbeFailure& failure) {
        failedAt = failure.offset;
    }
    TakeAuthorizerRefusal();  // the probe's own, if any
    if (failedAt && *failedAt == offset) return std::nullopt;
    if (parts == 0 && !failedAt) {
        int holders = 0;
        for (const auto& table : SqliteTablesRead(db, probe))
            for (const auto& column : TableColumnNames(db, table)) holders += server::NamesEqual(column, last) ? 1 : 0;
        if (holders > 1) return errors::AmbiguousColumnName(MessageText(last));
    }
    return errors::InvalidColumnName(MessageText(last));
}

// The first #table our text names that the session does not hold (one may go between the
// statement's translation and its run: the end of the procedure that made it).
std::optional<std::string> MissingTemporaryTable(sqlite3* db, const std::string& sql) {
    char quote = 0;
    std::string name;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char ch = sql[i];
        if (quote && ch == quote && i + 1 < sql.size() && sql[i + 1] == quote) {
            if (quote == '"') name += ch;
            ++i;
        } else if (quote && ch == quote) {
            if (quote == '"' && !name.empty() && name.front() == '#' &&
                Lookup(db, "SELECT 1 FROM temp.sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE", name)
                    .empty())
                return name;
            quote = 0;
        } else if (quote) {
            if (quote == '"') name += ch;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
            name.clear();
        }
    }
    return std::nullopt;
}

// SQLite's own sum() and abs(), which our translation calls, fail only on an integer overflow.
bool CallsSqliteArithmetic(const std::string& sql) {
    for (const char* call : {"sum(", "abs("})
        for (auto at = sql.find(call); at != std::string::npos; at = sql.find(call, at + 1))
            if (at == 0 || !(IsNamePart(sql[at - 1]) || sql[at - 1] == '"')) return true;
    return false;
}

}  // namespace

errors::ServerError SqliteError(sqlite3* db, const std::string& sql, sqlite3_stmt* failed) {
    const int code = sqlite3_extended_errcode(db);
    const int offset = sqlite3_error_offset(db);
    const int primary = code & 0xff;
    // what our own functions and the authorizer noted as the statement failed (older notes go too)
    const auto noted = TakeNotedFunctionError();
    const auto refusal = TakeAuthorizerRefusal();
    if (primary == SQLITE_ERROR && noted) return *noted;
    // the authorizer's refusals: SQLITE_AUTH for tables, a plain error at prepare for functions
    if (refusal && (primary == SQLITE_AUTH || (primary == SQLITE_ERROR && !failed))) return *refusal;
    if (primary == SQLITE_FULL || (primary == SQLITE_IOERR && server::IsDiskFull(db)))
        return errors::DatabaseDiskFull(MessageText(DatabaseName(db)));
    switch (code) {
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE:
            return DuplicateKey(db, sql, failed, code);
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            return ForeignKey(db, sql);
        case SQLITE_CONSTRAINT_NOTNULL:
            return NullColumn(db, sql, failed, code);
        case SQLITE_CONSTRAINT_CHECK:
            return CheckViolation(db, sql, failed, code);
        case SQLITE_BUSY:
        case SQLITE_BUSY_SNAPSHOT:
        case SQLITE_BUSY_TIMEOUT:
        case SQLITE_LOCKED:
        case SQLITE_LOCKED_SHAREDCACHE:
            return errors::LockTimeout();
        case SQLITE_INTERRUPT:
            return errors::OperationCancelled();
        case SQLITE_NOMEM:
            return errors::OutOfMemory();
        default:
            break;
    }
    if (primary == SQLITE_ERROR && !failed) {
        // names are checked before SQLite sees them; what only SQLite knows (the columns of a
        // catalog view, a common table, a function) it places in our text
        if (auto column = UnresolvedColumn(db, sql, offset)) return *column;
        // SQLite's parser holds less nesting than ours (about 15 subqueries, 30 function calls)
        if (offset < 0 && !SqliteParsesWhole(db, sql)) return errors::NestingTooDeep();
    }
    // a kept statement compiles again when it runs after a change of the schema: a #table gone since
    if (primary == SQLITE_ERROR)
        if (const auto table = MissingTemporaryTable(db, sql)) return errors::InvalidObjectName(MessageText(*table));
    if (primary == SQLITE_ERROR && failed && CallsSqliteArithmetic(sql))
        return errors::ArithmeticOverflowFrom("expression", "bigint");
    // a failure of our own translation: SQLite's words would mean nothing to the user
    return errors::InternalError(std::to_string(code));
}

void ThrowSqliteError(sqlite3* db, sqlite3_stmt* failed, std::string_view sql) {
    throw SqliteError(db, std::string(sql), failed);
}

}  // namespace sqlstore::local::tsql

#include "libs/sqlstore/local/tsql/catalog/SqliteErrors.h"
#include "libs/sqlstore/local/tsql/catalog/TableCatalog.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <vector>

#include "libs/sqlstore/local/server/DiskFull.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/functions/DuplicateKeys.h"
#include "libs/sqlstore/local/tsql/translate/SqliteAuthorizer.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

namespace sqlstore::local::tsql {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string AfterDot(const std::string& text) {
    const auto dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

std::string BeforeDot(const std::string& text) {
    const auto dot = text.find('.');
    return dot == std::string::npos ? text : text.substr(0, dot);
}

std::string Unquote(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// Rows of a query of our own, as text; empty when it fails (the error is the one we report).
std::vector<std::vector<std::string>> Lookup(sqlite3* db, const std::string& sql, const std::string& argument) {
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

// " The duplicate key value is (...)." when the failed statement gives it again
std::string KeyValueClause(sqlite3* db, sqlite3_stmt* failed, const std::string& table,
                           const std::vector<std::string>& columns) {
    const auto value = DuplicateKeyValue(db, failed, table, columns);
    return value ? " The duplicate key value is (" + MessageText(*value, 2047) + ")." : std::string();
}

std::vector<std::string> IndexColumns(sqlite3* db, const std::string& index) {
    std::vector<std::string> columns;
    for (const auto& column : Lookup(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno", index))
        columns.push_back(column[0]);
    return columns;
}

errors::ServerError DuplicateKey(sqlite3* db, const std::string& message, sqlite3_stmt* failed) {
    // "UNIQUE constraint failed: T.a, T.b" or "... index 'name'"
    const std::string detail = message.substr(message.find(':') + 2);
    if (const auto quote = detail.find("index '"); quote != std::string::npos) {
        std::string index = detail.substr(quote + 7), owner, key;
        if (!index.empty() && index.back() == '\'') index.pop_back();
        if (NullKeyOwner(index, owner, key)) {
            // the companion that holds NULL as one value: a user index, or a UNIQUE constraint
            const std::string object = "dbo." + MessageText(owner);
            if (!Lookup(db, "SELECT 1 FROM main.sqlite_schema WHERE type = 'index' AND name = ?", owner + "." + key)
                     .empty())
                return errors::DuplicateKeyRow(object, MessageText(key),
                                               KeyValueClause(db, failed, owner, IndexColumns(db, owner + "." + key)));
            std::vector<std::string> columns;
            for (const auto& row :
                 Lookup(db, "SELECT columns FROM \"$dbu_constraints\" WHERE kind = 'UQ' AND name = ?", key))
                for (std::size_t start = 0; start <= row[0].size();) {
                    const std::size_t end = std::min(row[0].find('\x1f', start), row[0].size());
                    columns.push_back(row[0].substr(start, end - start));
                    start = end + 1;
                }
            return errors::DuplicateKey("UNIQUE KEY", MessageText(key), object,
                                        KeyValueClause(db, failed, owner, columns));
        }
    }
    const std::string table = BeforeDot(detail);
    std::vector<std::string> columns;
    for (std::size_t start = 0; start < detail.size();) {
        std::size_t end = detail.find(", ", start);
        if (end == std::string::npos) end = detail.size();
        columns.push_back(Lower(AfterDot(detail.substr(start, end - start))));
        start = end + 2;
    }
    std::string origin = "pk", index;
    for (const auto& entry : Lookup(db, "SELECT name, origin FROM pragma_index_list(?) WHERE \"unique\" = 1", table)) {
        std::vector<std::string> indexed;
        for (const auto& column : IndexColumns(db, entry[0])) indexed.push_back(Lower(column));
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
        return errors::DuplicateKeyRow(
            object,
            MessageText(Lower(index).rfind(Lower(table) + ".", 0) == 0 ? index.substr(table.size() + 1) : index),
            value);
    const bool key = origin == "pk";
    std::string name = std::string(key ? "PK__" : "UQ__") + MessageText(table, 8) + "__" + Hex(table + origin + index);
    if (const auto named =
            CatalogConstraintName(db, table, key ? "PK" : "UQ", key ? std::vector<std::string>{} : columns))
        name = MessageText(*named);
    return errors::DuplicateKey(key ? "PRIMARY KEY" : "UNIQUE KEY", name, object, value);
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

// ", column 'a'" when the CHECK constraint reads one column
std::string CheckColumnText(sqlite3* db, const std::string& constraint) {
    const auto column = CatalogCheckColumn(db, constraint);
    return column ? ", column '" + MessageText(*column) + "'" : std::string();
}

}  // namespace

errors::ServerError SqliteError(sqlite3* db, const std::string& sql) {
    return SqliteError(db, sql, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

errors::ServerError SqliteError(sqlite3* db, const std::string& sql, int code, const std::string& message,
                                sqlite3_stmt* failed) {
    if (auto noted = TakeNotedFunctionError(message)) return *noted;
    // the authorizer's refusals: SQLITE_AUTH for tables, a plain error for functions
    if ((code & 0xff) == SQLITE_AUTH || message.find("not authorized") != std::string::npos)
        if (auto refusal = TakeAuthorizerRefusal()) return *refusal;
    if ((code & 0xff) == SQLITE_FULL || ((code & 0xff) == SQLITE_IOERR && server::IsDiskFull(db)))
        return errors::DatabaseDiskFull(MessageText(DatabaseName(db)));
    switch (code) {
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE:
            return DuplicateKey(db, message, failed);
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            return ForeignKey(db, sql);
        case SQLITE_CONSTRAINT_NOTNULL: {
            const std::string column = message.substr(message.find(':') + 2);
            return errors::ColumnNotNull(MessageText(AfterDot(column)),
                                         MessageText(DatabaseName(db)) + ".dbo." + MessageText(BeforeDot(column)),
                                         StatementKind(sql));
        }
        case SQLITE_CONSTRAINT_CHECK: {
            const auto colon = message.find(": ");
            const std::string name = colon == std::string::npos ? std::string() : message.substr(colon + 2);
            return errors::CheckConflict(StatementKind(sql), MessageText(name), MessageText(DatabaseName(db)),
                                         MessageText(TargetTable(sql)), CheckColumnText(db, name));
        }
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
    if (StartsWith(message, "no such table: ")) {
        const std::string name = AfterDot(message.substr(15));
        // a view is kept as text only: reading it is refused, not reported as missing
        const auto kinds =
            Lookup(db, "SELECT trim(type) FROM main.\"$dbu_objects\" WHERE name = ? COLLATE NOCASE", name);
        if (!kinds.empty() && kinds.front().front() == "V")
            return errors::NotSupported("Reading the view '" + MessageText(name) + "'");
        return errors::InvalidObjectName(MessageText(name));
    }
    if (StartsWith(message, "no such column: "))
        return errors::InvalidColumnName(MessageText(AfterDot(message.substr(16))));
    if (StartsWith(message, "ambiguous column name: "))
        return errors::AmbiguousColumnName(MessageText(AfterDot(message.substr(23))));
    if (StartsWith(message, "table ") && message.find(" already exists") != std::string::npos)
        return errors::ObjectAlreadyExists(
            MessageText(Unquote(message.substr(6, message.find(" already exists") - 6))));
    if (StartsWith(message, "duplicate column name: "))
        return errors::DuplicateColumnName(MessageText(message.substr(23)));
    if (StartsWith(message, "near \"")) {
        const auto end = message.find('"', 6);
        return errors::IncorrectSyntaxNear(
            MessageText(message.substr(6, end == std::string::npos ? std::string::npos : end - 6)));
    }
    if (message.find(" values for ") != std::string::npos && message.find(" columns") != std::string::npos)
        return errors::InsertValuesMismatch();
    if (StartsWith(message, "sub-select returns ")) return errors::SubqueryReturnsManyColumns();
    if (message.find("ORDER BY term does not match any column in the result set") != std::string::npos)
        return errors::UnionOrderByNotSelected();
    if (message == "integer overflow") return errors::ArithmeticOverflowFrom("expression", "bigint");
    // SQLite's parser holds less nesting than ours (about 15 subqueries, 30 function calls).
    if (message == "parser stack overflow" || StartsWith(message, "Expression tree is too large"))
        return errors::NestingTooDeep();
    // a failure of our own translation: SQLite's words would mean nothing to the user
    return errors::InternalError(std::to_string(code));
}

}  // namespace sqlstore::local::tsql

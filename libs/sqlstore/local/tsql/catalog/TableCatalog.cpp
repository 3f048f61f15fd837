/*
 * Keeps what SQL Server knows about a table and SQLite does not (names and ids of constraints,
 * clustered and trust flags, included columns) in two side tables, and joins it with SQLite's own
 * schema. Load builds a TableModel from both, callers change the model, and CreateSql turns it
 * back into a CREATE TABLE that Rebuild copies the rows into. A TableChange has to be opened
 * before such work, since foreign keys can be switched off only while no transaction is open.
 * Constraints found in SQLite alone carry object id 0 until RegisterAll stores them. The free
 * functions on a bare sqlite3* look facts up for one name or table and give an empty result when
 * their query fails.
 */
#include "libs/sqlstore/local/tsql/catalog/TableCatalog.h"

#include <sqlite3.h>

#include <random>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/Collation.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/ProgrammableObjects.h"
#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/syntax/Ast.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"
#include "libs/sqlstore/local/tsql/translate/SqliteTranslator.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

namespace sqlstore::local::tsql {

namespace {

// Splits the names of a list kept in one TEXT column. A comma or a space would not do, as a quoted
// name may hold either; Join does not escape this character, so names must be free of it.
constexpr char kSeparator = '\x1f';
// The name the new table bears inside Rebuild until the old one is dropped. It is fixed, and is
// created without IF NOT EXISTS, so a table of this name must not already be in the file.
constexpr const char* kRebuildName = "$dbu_rebuild";

// IF NOT EXISTS lets Ensure run this as often as it likes. The columns, ref_columns and included
// texts are lists made by Join. The SQLite condition of a CHECK has no column here: Load takes it
// from the CREATE TABLE text, which SQLite itself keeps up to date.
constexpr const char* kCatalogSchema = R"sql(
CREATE TABLE IF NOT EXISTS "$dbu_constraints" (
    object_id INTEGER PRIMARY KEY,
    table_name TEXT NOT NULL COLLATE NOCASE,
    name TEXT NOT NULL COLLATE NOCASE,
    kind TEXT NOT NULL,
    columns TEXT NOT NULL DEFAULT '',
    ref_table TEXT NOT NULL DEFAULT '',
    ref_columns TEXT NOT NULL DEFAULT '',
    actions TEXT NOT NULL DEFAULT '',
    definition TEXT NOT NULL DEFAULT '',
    clustered INTEGER NOT NULL DEFAULT 0,
    not_trusted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS "$dbu_indexes" (
    table_name TEXT NOT NULL COLLATE NOCASE,
    name TEXT NOT NULL COLLATE NOCASE,
    clustered INTEGER NOT NULL DEFAULT 0,
    included TEXT NOT NULL DEFAULT '',
    filter TEXT NOT NULL DEFAULT '',
    index_id INTEGER NOT NULL,
    PRIMARY KEY (table_name, name));
)sql";

// The reverse of Split. No names give an empty text, and so does a list of one empty name, which
// Split then reads back as no names.
std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? std::string(1, kSeparator) : std::string()) + names[i];
    return text;
}

// An empty text means no names, not one empty name: callers that test size() == 1 depend on it.
// Otherwise there is one name more than there are separators, so a text ending in a separator
// yields a last name that is empty.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> names;
    if (text.empty()) return names;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(kSeparator, start);
        names.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return names;
        start = end + 1;
    }
}

// Order counts: a key on (a, b) is not the same as one on (b, a).
bool SameNames(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!server::NamesEqual(a[i], b[i])) return false;
    return true;
}

// The reverse of KindCode. Any code not listed, "C" among them, becomes Check, so a new kind needs
// its line here or it is read back as a check.
ConstraintKind KindFromCode(const std::string& code) {
    if (code == "PK") return ConstraintKind::PrimaryKey;
    if (code == "UQ") return ConstraintKind::Unique;
    if (code == "F") return ConstraintKind::ForeignKey;
    if (code == "D") return ConstraintKind::Default;
    return ConstraintKind::Check;
}

server::ObjectType ObjectTypeOf(ConstraintKind kind) {
    switch (kind) {
        case ConstraintKind::PrimaryKey:
            return server::ObjectType::PrimaryKey;
        case ConstraintKind::Unique:
            return server::ObjectType::UniqueKey;
        case ConstraintKind::ForeignKey:
            return server::ObjectType::ForeignKey;
        case ConstraintKind::Check:
            return server::ObjectType::Check;
        case ConstraintKind::Default:
            return server::ObjectType::Default;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can point out a kind that was forgotten.
    return server::ObjectType::Check;
}

// Looks in main alone, so temporary tables are not found. SQLite compares this column byte by
// byte: pass the name in the case it is stored in.
bool TableExists(server::SqliteFile& db, const std::string& name) {
    Query query(db, "SELECT 1 FROM main.sqlite_schema WHERE type = 'table' AND name = ?", {SqlValue::Text(name)});
    return query.Step();
}

// The CREATE TABLE text as SQLite holds it now, with later renames worked in by SQLite; empty when
// there is no such table.
std::string TableSql(server::SqliteFile& db, const std::string& table) {
    Query query(db, "SELECT sql FROM main.sqlite_schema WHERE type = 'table' AND name = ?", {SqlValue::Text(table)});
    return query.Step() ? query.Column(0).ToText().value_or("") : std::string();
}

// The condition of CONSTRAINT "name" CHECK (...) in a CREATE TABLE text we wrote.
std::string CheckSql(const std::string& createSql, const std::string& name) {
    const std::string marker = "CONSTRAINT " + QuoteName(name) + " CHECK (";
    // The position found in the lowered copy is used on the original text, so Lower must leave
    // each byte at its place.
    const auto lower = Lower(createSql);
    const auto at = lower.find(Lower(marker));
    if (at == std::string::npos) return {};
    std::size_t i = at + marker.size();
    const std::size_t start = i;
    // The marker already took the opening parenthesis, hence 1. For CHECK ("a" IN (1, 2)) the
    // depth goes 1, 2, 1, 0, and the result is "a" IN (1, 2) without the outer pair.
    int depth = 1;
    char quote = 0;
    for (; i < createSql.size(); ++i) {
        const char c = createSql[i];
        // Parentheses inside a string or a quoted name do not count. A doubled quote needs no case
        // of its own: the first closes the text and the second opens it again at once.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return createSql.substr(start, i - start);
        }
    }
    // The text ended before the parentheses balanced; the caller gets the same empty result as for
    // a name that is not there.
    return {};
}

// Fills the digits from the right, four bits at a time, and pads with zeros: 0x1AB with 8 digits
// gives 000001AB. Bits that do not fit are dropped, so 8 digits keep the lower half of a 64-bit
// value.
std::string Hex(std::uint64_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}

}  // namespace

// These codes are stored in the kind column, and queries in this code spell out 'F' and 'C'.
// Changing one would make rows already written unreadable to KindFromCode or invisible to those
// queries.
const char* KindCode(ConstraintKind kind) {
    switch (kind) {
        case ConstraintKind::PrimaryKey:
            return "PK";
        case ConstraintKind::Unique:
            return "UQ";
        case ConstraintKind::ForeignKey:
            return "F";
        case ConstraintKind::Check:
            return "C";
        case ConstraintKind::Default:
            return "D";
    }
    return "C";
}

std::string QuotedList(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + QuoteName(names[i]);
    return text;
}

// The text that goes into the column's declaration, and that Load gets back from SQLite. The name
// decimal with length 18 and scale 2 gives DECIMAL(18,2); a scale without a length is left out.
std::string DeclaredType(const DataType& type) {
    std::string text = Upper(type.name);
    if (type.length) {
        // SQLite takes only numbers here: (max) is kept as (-1)
        text += "(" + std::to_string(*type.length);
        if (type.scale) text += "," + std::to_string(*type.scale);
        text += ")";
    }
    return text;
}

// Guid counts as text, so such columns get the collation too and compare as other text does. Load
// passes the bare type name in lower case.
bool IsCharacterType(const std::string& typeName) {
    const TypeFamily family = FamilyOf(typeName);
    return family == TypeFamily::FixedText || family == TypeFamily::VarText || family == TypeFamily::LongText ||
           family == TypeFamily::Guid;
}

std::string TextCollationClause() {
    return " COLLATE " + std::string(server::kCollation);
}

// Takes the constraint with the lowest object id whose columns match in number and order. An empty
// column list matches any, which gives the first constraint of that kind on the table.
std::optional<std::string> CatalogConstraintName(sqlite3* db, const std::string& table, const std::string& kind,
                                                 const std::vector<std::string>& columns) {
    try {
        server::SqliteStatement query(
            db, "SELECT name, columns FROM \"$dbu_constraints\" WHERE table_name = ? AND kind = ? ORDER BY object_id");
        query.bind(1, table).bind(2, kind);
        while (query.step())
            if (columns.empty() || SameNames(Split(query.text(1)), columns)) return query.text(0);
    } catch (const engine::EngineError&) {
        // a file without the catalog
    }
    return std::nullopt;
}

// Takes apart an index name made by SyncNullKeys: prefix, table, \x1f, key name. After the prefix,
// my.table\x1fUQ_a gives table my.table and name UQ_a. The two outputs are written only when the
// result is true.
bool NullKeyOwner(const std::string& index, std::string& table, std::string& name) {
    const std::string prefix = kNullKeyPrefix;
    if (index.rfind(prefix, 0) != 0) return false;
    const std::string rest = index.substr(prefix.size());
    // the table's name may hold a dot; the key's name is what follows the one we wrote
    const std::size_t sep = rest.find('\x1f');
    if (sep == std::string::npos) return false;
    table = rest.substr(0, sep);
    name = rest.substr(sep + 1);
    return true;
}

// Of several foreign keys that point at the table, the one with the lowest object id is reported.
// The column is filled in only for a key of a single column, as no one column speaks for a longer
// key.
std::optional<ReferencingKey> CatalogReferencingKey(sqlite3* db, const std::string& table) {
    try {
        server::SqliteStatement query(db,
                                      "SELECT name, table_name, columns FROM \"$dbu_constraints\" WHERE ref_table = ? "
                                      "AND kind = 'F' ORDER BY object_id");
        query.bind(1, table);
        if (!query.step()) return std::nullopt;
        ReferencingKey key{query.text(0), query.text(1), {}};
        const auto columns = Split(query.text(2));
        if (columns.size() == 1) key.column = columns[0];
        return key;
    } catch (const engine::EngineError&) {
        return std::nullopt;
    }
}

// Gives a column only when the catalog lists exactly one for the check; a check with none or
// several recorded yields nullopt, just like an unknown name.
std::optional<std::string> CatalogCheckColumn(sqlite3* db, const std::string& constraint) {
    try {
        server::SqliteStatement query(db, "SELECT columns FROM \"$dbu_constraints\" WHERE name = ? AND kind = 'C'");
        query.bind(1, constraint);
        if (!query.step()) return std::nullopt;
        const auto columns = Split(query.text(0));
        if (columns.size() == 1) return columns[0];
    } catch (const engine::EngineError&) {
        // a file without the catalog
    }
    return std::nullopt;
}

// Works from the CREATE TABLE text and not from the catalog, so it also serves temporary tables
// and keeps the order in which the checks stand in the table. A table that is not found gives an
// empty list.
std::vector<CheckConstraint> CatalogChecks(sqlite3* db, const std::string& table) {
    std::vector<CheckConstraint> checks;
    std::string createSql;
    try {
        server::SqliteStatement query(
            db,
            "SELECT sql FROM (SELECT type, name, sql FROM main.sqlite_schema UNION ALL "
            "SELECT type, name, sql FROM temp.sqlite_schema) WHERE type = 'table' AND name = ?");
        query.bind(1, table);
        if (query.step()) createSql = query.text(0);
    } catch (const engine::EngineError&) {
        return checks;
    }
    // CONSTRAINT "name" CHECK (...), as CreateSql writes them, in the order SQLite checks them
    const std::string marker = "CONSTRAINT \"";
    for (std::size_t at = createSql.find(marker); at != std::string::npos; at = createSql.find(marker, at + 1)) {
        // Reads the quoted name and undoes doubled quotes: CONSTRAINT "CK_a""b" gives CK_a"b. The
        // loop leaves i on the closing quote, or at the end of the text if there is none.
        std::string name;
        std::size_t i = at + marker.size();
        for (; i < createSql.size(); ++i) {
            if (createSql[i] != '"') {
                name += createSql[i];
            } else if (i + 1 < createSql.size() && createSql[i + 1] == '"') {
                name += '"';
                ++i;
            } else {
                break;
            }
        }
        // The nine characters start with the closing quote i stands on. UNIQUE, FOREIGN KEY,
        // DEFAULT and PRIMARY KEY constraints fail the comparison and are passed over, and so does
        // a name that ran to the end of the text.
        if (createSql.compare(i, 9, "\" CHECK (") != 0) continue;
        checks.push_back({name, CheckSql(createSql, name)});
    }
    return checks;
}

// Builds names in SQL Server's pattern, from shortened table and column names and a random tail. A
// foreign key on ProductId of OrderDetails becomes FK__OrderDeta__Produ__ and 8 hex digits. Each
// call gives another name, so an unregistered constraint is called something else after each Load
// until Register stores it.
std::string GeneratedConstraintName(ConstraintKind kind, const std::string& table, const std::string& column) {
    static std::mt19937_64 random{std::random_device{}()};
    const std::uint64_t value = random();
    switch (kind) {
        case ConstraintKind::PrimaryKey:
            return "PK__" + table.substr(0, 8) + "__" + Hex(value, 16);
        case ConstraintKind::Unique:
            return "UQ__" + table.substr(0, 8) + "__" + Hex(value, 16);
        case ConstraintKind::ForeignKey:
            return "FK__" + table.substr(0, 9) + "__" + column.substr(0, 5) + "__" + Hex(value, 8);
        case ConstraintKind::Check:
            return "CK__" + table.substr(0, 9) + "__" + column.substr(0, 5) + "__" + Hex(value, 8);
        case ConstraintKind::Default:
            return "DF__" + table.substr(0, 9) + "__" + column.substr(0, 5) + "__" + Hex(value, 8);
    }
    return Hex(value, 16);
}

// The pointer leads into the model's own vector: adding or removing columns makes it invalid. Null
// when there is no such column.
const TableColumn* TableModel::Column(const std::string& column) const {
    for (const auto& c : columns)
        if (server::NamesEqual(c.name, column)) return &c;
    return nullptr;
}

// As with Column, the pointer lasts only until the constraints vector changes.
const ConstraintInfo* TableModel::Find(const std::string& constraint) const {
    for (const auto& c : constraints)
        if (server::NamesEqual(c.name, constraint)) return &c;
    return nullptr;
}

// Null does not mean that SQLite has no key: Load reports an identity column that is SQLite's key,
// but has no catalog row, without a PrimaryKey constraint.
const ConstraintInfo* TableModel::PrimaryKey() const {
    for (const auto& c : constraints)
        if (c.kind == ConstraintKind::PrimaryKey) return &c;
    return nullptr;
}

// A Default constraint must name its column; at(0) throws if the list is empty.
const ConstraintInfo* TableModel::DefaultFor(const std::string& column) const {
    for (const auto& c : constraints)
        if (c.kind == ConstraintKind::Default && server::NamesEqual(c.columns.at(0), column)) return &c;
    return nullptr;
}

// Writes the table under the name given in as, while name stays the table's real one: Rebuild
// needs both at once. The spelling of CONSTRAINT "name" CHECK ( must stay as it is, since CheckSql
// and CatalogChecks search for exactly that.
std::string TableModel::CreateSql(const std::string& as) const {
    const ConstraintInfo* key = PrimaryKey();
    bool keyOnIdentity = false;
    std::string sql = "CREATE TABLE " + QuoteName(as) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TableColumn& column = columns[i];
        sql += (i ? ", " : "") + QuoteName(column.name) + " ";
        if (column.identity) {
            // SQLite allows AUTOINCREMENT only on an INTEGER PRIMARY KEY column, so an identity
            // column is declared as the key here. If the model's key is this one column, its name
            // goes on this clause, and the table-level PRIMARY KEY further down is left out,
            // because a table may have only one.
            keyOnIdentity = key && key->columns.size() == 1 && server::NamesEqual(key->columns[0], column.name);
            sql += "INTEGER NOT NULL" + (keyOnIdentity ? " CONSTRAINT " + QuoteName(key->name) : std::string()) +
                   " PRIMARY KEY AUTOINCREMENT";
        } else {
            sql += column.declared;
            if (column.textual) sql += TextCollationClause();
            if (column.notNull) sql += " NOT NULL";
        }
        // The parentheses admit any expression as default. SQLite hands the text back without
        // them, so loading and writing a table again does not add a pair each time.
        if (const ConstraintInfo* value = DefaultFor(column.name))
            sql += " CONSTRAINT " + QuoteName(value->name) + " DEFAULT (" + value->sql + ")";
    }
    for (const auto& c : constraints) {
        switch (c.kind) {
            case ConstraintKind::PrimaryKey:
                if (!keyOnIdentity)
                    sql += ", CONSTRAINT " + QuoteName(c.name) + " PRIMARY KEY (" + QuotedList(c.columns) + ")";
                break;
            case ConstraintKind::Unique:
                sql += ", CONSTRAINT " + QuoteName(c.name) + " UNIQUE (" + QuotedList(c.columns) + ")";
                break;
            case ConstraintKind::ForeignKey:
                // a reference to the table itself names the table as it will be called
                sql += ", CONSTRAINT " + QuoteName(c.name) + " FOREIGN KEY (" + QuotedList(c.columns) +
                       ") REFERENCES " + QuoteName(server::NamesEqual(c.refTable, name) ? name : c.refTable) + " (" +
                       QuotedList(c.refColumns) + ")" + c.actions;
                break;
            case ConstraintKind::Check:
                sql += ", CONSTRAINT " + QuoteName(c.name) + " CHECK (" + c.sql + ")";
                break;
            // Already written beside its column in the loop above; SQLite has no table-level
            // DEFAULT.
            case ConstraintKind::Default:
                break;
        }
    }
    return sql + ")";
}

TableCatalog::TableCatalog(Session& session) : m_session(session) {}

// Switches foreign keys off for the length of the change, so that dropping the old table in
// Rebuild does not act on rows that refer to it. With a transaction already open the flag stays
// false and nothing is switched; Rebuild then refuses the cases that would need it.
TableChange::TableChange(Session& session) : m_db(session.Db()) {
    // PRAGMA foreign_keys does nothing inside a transaction
    m_foreignKeysOff = sqlite3_get_autocommit(m_db) != 0;
    if (m_foreignKeysOff) ExecSql(m_db, "PRAGMA foreign_keys = OFF");
    try {
        m_transaction.emplace(session.Sqlite());
    } catch (...) {
        if (m_foreignKeysOff) server::RunSqliteScriptQuietly(m_db, "PRAGMA foreign_keys = ON");
        throw;
    }
}

TableChange::~TableChange() {
    m_transaction.reset();  // rolls back unless committed
    if (m_foreignKeysOff) server::RunSqliteScriptQuietly(m_db, "PRAGMA foreign_keys = ON");
}

// Foreign keys stay off after this until the object is destroyed; end its scope before running
// statements that count on them.
void TableChange::Commit() {
    m_transaction->commit();
}

// Called before catalog rows are added or renamed. Load, Indexes and TableOfConstraint test for
// the tables instead, so that merely reading a plain SQLite file does not write to it.
void TableCatalog::Ensure() {
    ExecSql(m_session.Db(), kCatalogSchema);
}

// Reads the columns from SQLite first, then the catalog rows, then adds each constraint SQLite
// holds that no row covers. Those additions have objectId 0 and a freshly generated name. An
// unknown table gives a model without columns, not an error.
TableModel TableCatalog::Load(const std::string& table) {
    server::SqliteFile& db = m_session.Sqlite();
    TableModel model;
    model.name = table;
    const std::string createSql = TableSql(db, table);
    const bool autoincrement = createSql.find("AUTOINCREMENT") != std::string::npos;
    std::vector<std::pair<long long, std::string>> keyColumns;
    std::vector<std::pair<std::string, std::string>> defaults;
    {
        Query query(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)",
                    {SqlValue::Text(table)});
        while (query.Step()) {
            TableColumn column;
            column.name = *query.Column(0).ToText();
            column.declared = query.Column(1).ToText().value_or("");
            // The type name without its length, so VARCHAR(20) is looked up as varchar; without a
            // parenthesis, find gives npos and the whole text is used.
            column.textual = IsCharacterType(Lower(column.declared.substr(0, column.declared.find('('))));
            column.notNull = query.Column(2).integer != 0;
            // The column's place in the primary key counted from 1, or 0 when it is not part of
            // it.
            const long long pk = query.Column(4).integer;
            column.identity = autoincrement && pk == 1 && Upper(column.declared) == "INTEGER";
            // SQLite reports such a column as nullable if NOT NULL was not written out, yet a
            // rowid cannot be NULL.
            if (column.identity) column.notNull = true;
            if (pk > 0) keyColumns.emplace_back(pk, column.name);
            if (const auto value = query.Column(3).ToText()) defaults.emplace_back(column.name, *value);
            model.columns.push_back(std::move(column));
        }
    }
    // The columns came in table order, the key needs its own. For PRIMARY KEY (b, a) over columns
    // a, b the pairs (2, a), (1, b) become b, a.
    std::sort(keyColumns.begin(), keyColumns.end());
    if (TableExists(db, "$dbu_constraints")) {
        Query query(db,
                    "SELECT object_id, name, kind, columns, ref_table, ref_columns, actions, definition, clustered, "
                    "not_trusted FROM \"$dbu_constraints\" WHERE table_name = ? ORDER BY object_id",
                    {SqlValue::Text(table)});
        while (query.Step()) {
            ConstraintInfo c;
            c.objectId = query.Column(0).integer;
            c.name = *query.Column(1).ToText();
            c.kind = KindFromCode(*query.Column(2).ToText());
            c.columns = Split(query.Column(3).ToText().value_or(""));
            c.refTable = query.Column(4).ToText().value_or("");
            c.refColumns = Split(query.Column(5).ToText().value_or(""));
            c.actions = query.Column(6).ToText().value_or("");
            c.definition = query.Column(7).ToText().value_or("");
            c.clustered = query.Column(8).integer != 0;
            c.notTrusted = query.Column(9).integer != 0;
            // Every other kind gets its sql elsewhere or needs none; defaults are filled in at the
            // end from what SQLite reports.
            if (c.kind == ConstraintKind::Check) c.sql = CheckSql(createSql, c.name);
            model.constraints.push_back(std::move(c));
        }
    }
    auto has = [&](ConstraintKind kind, const std::vector<std::string>& columns) {
        for (const auto& c : model.constraints)
            if (c.kind == kind && (kind == ConstraintKind::PrimaryKey || SameNames(c.columns, columns))) return true;
        return false;
    };
    // What SQLite holds without a catalog row.
    std::vector<std::string> key;
    key.reserve(keyColumns.size());
    for (const auto& [position, name] : keyColumns) key.push_back(name);
    // An identity column is SQLite's key whether or not the table was given a PRIMARY KEY. Without
    // a catalog row the two cannot be told apart, and it is taken as an identity without a key.
    const bool identityKey = key.size() == 1 && model.Column(key[0])->identity;
    if (!key.empty() && !identityKey && !has(ConstraintKind::PrimaryKey, key)) {
        ConstraintInfo c;
        c.kind = ConstraintKind::PrimaryKey;
        c.name = GeneratedConstraintName(c.kind, table, key[0]);
        c.columns = key;
        // SQL Server's default for a primary key.
        c.clustered = true;
        model.constraints.push_back(std::move(c));
    }
    std::vector<std::string> uniqueIndexes;
    {
        // Origin 'u' keeps the indexes SQLite made for UNIQUE constraints and leaves out those of
        // the primary key and of CREATE INDEX. SQLite puts newer indexes in front, so descending
        // seq gives the order of declaration.
        Query query(db, "SELECT name FROM pragma_index_list(?) WHERE origin = 'u' ORDER BY seq DESC",
                    {SqlValue::Text(table)});
        while (query.Step()) uniqueIndexes.push_back(*query.Column(0).ToText());
    }
    for (const auto& index : uniqueIndexes) {
        std::vector<std::string> columns;
        {
            Query query(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno", {SqlValue::Text(index)});
            while (query.Step()) columns.push_back(query.Column(0).ToText().value_or(""));
        }
        if (!has(ConstraintKind::Unique, columns)) {
            ConstraintInfo c;
            c.kind = ConstraintKind::Unique;
            c.name = GeneratedConstraintName(c.kind, table, columns.empty() ? "" : columns[0]);
            c.columns = std::move(columns);
            model.constraints.push_back(std::move(c));
        }
    }
    {
        std::vector<ConstraintInfo> keys;
        // The ids start at 0, so -1 makes the first row open a key. Each row is one column pair: a
        // key on (a, b) comes as two rows of the same id, and the second only adds to the key the
        // first began.
        long long current = -1;
        Query query(db,
                    "SELECT id, \"table\", \"from\", \"to\", on_update, on_delete FROM pragma_foreign_key_list(?) "
                    "ORDER BY id, seq",
                    {SqlValue::Text(table)});
        while (query.Step()) {
            if (query.Column(0).integer != current) {
                current = query.Column(0).integer;
                keys.emplace_back();
                keys.back().kind = ConstraintKind::ForeignKey;
                keys.back().refTable = query.Column(1).ToText().value_or("");
                // The numbers are the places of on_update and on_delete in the query. Each action
                // starts with a space, as in " ON DELETE CASCADE", because CreateSql appends it
                // directly. NO ACTION is SQLite's default and is left out.
                for (const auto& [event, column] : {std::pair{"UPDATE", 4}, std::pair{"DELETE", 5}}) {
                    const std::string action = query.Column(column).ToText().value_or("NO ACTION");
                    if (action != "NO ACTION") keys.back().actions += std::string(" ON ") + event + " " + action;
                }
            }
            keys.back().columns.push_back(query.Column(2).ToText().value_or(""));
            keys.back().refColumns.push_back(query.Column(3).ToText().value_or(""));
        }
        for (auto& c : keys) {
            if (has(ConstraintKind::ForeignKey, c.columns)) continue;
            c.name = GeneratedConstraintName(c.kind, table, c.columns[0]);
            model.constraints.push_back(std::move(c));
        }
    }
    // The catalog gives a default its name, SQLite its current value: a row that exists only gets
    // its sql set. A default without a row becomes a new constraint, with its definition in
    // parentheses as SQL Server shows it: 0 becomes (0).
    for (const auto& [column, value] : defaults) {
        bool found = false;
        for (auto& c : model.constraints) {
            if (c.kind == ConstraintKind::Default && server::NamesEqual(c.columns.at(0), column)) {
                c.sql = value;
                found = true;
            }
        }
        if (!found) {
            ConstraintInfo c;
            c.kind = ConstraintKind::Default;
            c.name = GeneratedConstraintName(c.kind, table, column);
            c.columns = {column};
            c.sql = value;
            c.definition = "(" + value + ")";
            model.constraints.push_back(std::move(c));
        }
    }
    return model;
}

// Gives nullopt both for an unknown name and for a file that has no catalog yet.
std::optional<std::string> TableCatalog::TableOfConstraint(const std::string& name) {
    if (!TableExists(m_session.Sqlite(), "$dbu_constraints")) return std::nullopt;
    Query query(m_session.Sqlite(), "SELECT table_name FROM \"$dbu_constraints\" WHERE name = ?",
                {SqlValue::Text(name)});
    if (query.Step()) return query.Column(0).ToText();
    return std::nullopt;
}

// Creates the object first because its id is the key of the catalog row. The id is also written
// back into the constraint, which marks it as registered: RegisterAll then passes it over and
// Unregister can find its row.
void TableCatalog::Register(const std::string& table, ConstraintInfo& constraint) {
    Ensure();
    server::ProgrammableObject object;
    object.schema = "dbo";
    object.name = constraint.name;
    object.type = ObjectTypeOf(constraint.kind);
    object.parentObject = table;
    constraint.objectId = m_session.Database().Objects().Create(object).objectId;
    Query(m_session.Sqlite(),
          "INSERT INTO \"$dbu_constraints\" (object_id, table_name, name, kind, columns, ref_table, ref_columns, "
          "actions, "
          "definition, clustered, not_trusted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {SqlValue::Int(constraint.objectId), SqlValue::Text(table), SqlValue::Text(constraint.name),
           SqlValue::Text(KindCode(constraint.kind)), SqlValue::Text(Join(constraint.columns)),
           SqlValue::Text(constraint.refTable), SqlValue::Text(Join(constraint.refColumns)),
           SqlValue::Text(constraint.actions), SqlValue::Text(constraint.definition),
           SqlValue::Int(constraint.clustered ? 1 : 0), SqlValue::Int(constraint.notTrusted ? 1 : 0)})
        .Run();
}

// An id of 0 means the constraint was read from SQLite and has no row or object to remove. The
// table itself keeps the constraint until it is rebuilt without it.
void TableCatalog::Unregister(const ConstraintInfo& constraint) {
    if (constraint.objectId == 0) return;
    m_session.Database().Objects().Drop("dbo", constraint.name);
    Query(m_session.Sqlite(), "DELETE FROM \"$dbu_constraints\" WHERE object_id = ?",
          {SqlValue::Int(constraint.objectId)})
        .Run();
}

// This is where the random names Load gave to constraints without a row become permanent, along
// with constraints a caller has just added to the model.
void TableCatalog::RegisterAll(TableModel& model) {
    for (auto& c : model.constraints)
        if (c.objectId == 0) Register(model.name, c);
}

// The names are read before the rows are deleted, as they are needed to drop the objects. Testing
// one catalog table is enough for both, since kCatalogSchema creates them together.
void TableCatalog::ForgetTable(const std::string& table) {
    if (!TableExists(m_session.Sqlite(), "$dbu_constraints")) return;
    std::vector<std::string> names;
    {
        Query query(m_session.Sqlite(), "SELECT name FROM \"$dbu_constraints\" WHERE table_name = ?",
                    {SqlValue::Text(table)});
        while (query.Step()) names.push_back(*query.Column(0).ToText());
    }
    for (const auto& name : names) m_session.Database().Objects().Drop("dbo", name);
    Query(m_session.Sqlite(), "DELETE FROM \"$dbu_constraints\" WHERE table_name = ?", {SqlValue::Text(table)}).Run();
    Query(m_session.Sqlite(), "DELETE FROM \"$dbu_indexes\" WHERE table_name = ?", {SqlValue::Text(table)}).Run();
}

// Changes the catalog only, not the SQLite table. The indexes of SyncNullKeys carry the table's
// name in their own and follow only when that runs for the new name.
void TableCatalog::RenameTable(const std::string& from, const std::string& to) {
    Ensure();
    server::SqliteFile& db = m_session.Sqlite();
    Query(db, "UPDATE \"$dbu_constraints\" SET table_name = ? WHERE table_name = ?",
          {SqlValue::Text(to), SqlValue::Text(from)})
        .Run();
    // Foreign keys of other tables, and of the table itself, point at it by name.
    Query(db, "UPDATE \"$dbu_constraints\" SET ref_table = ? WHERE ref_table = ?",
          {SqlValue::Text(to), SqlValue::Text(from)})
        .Run();
    Query(db, "UPDATE \"$dbu_indexes\" SET table_name = ? WHERE table_name = ?",
          {SqlValue::Text(to), SqlValue::Text(from)})
        .Run();
}

// The lists are split and compared name by name, since a replacement inside the text would also
// hit parts of names: renaming id must leave order_id alone. The column in SQLite is not touched.
void TableCatalog::RenameColumn(const std::string& table, const std::string& from, const std::string& to) {
    Ensure();
    // column lists of this table's constraints, and of the foreign keys that reference it
    struct Row {
        std::int64_t id;
        std::vector<std::string> columns, refColumns;
        bool own;
    };
    std::vector<Row> rows;
    {
        Query query(m_session.Sqlite(),
                    "SELECT object_id, columns, ref_columns, table_name = ? FROM \"$dbu_constraints\" "
                    "WHERE table_name = ? OR ref_table = ?",
                    {SqlValue::Text(table), SqlValue::Text(table), SqlValue::Text(table)});
        while (query.Step())
            rows.push_back({query.Column(0).integer, Split(query.Column(1).ToText().value_or("")),
                            Split(query.Column(2).ToText().value_or("")), query.Column(3).integer != 0});
    }
    for (auto& row : rows) {
        if (row.own)
            for (auto& column : row.columns)
                if (server::NamesEqual(column, from)) column = to;
        // The referenced columns change only when the key points at this table. If A renames its
        // id, a key of A that refers to id of B keeps that name, while a key of A to itself
        // changes on both sides.
        Query refs(m_session.Sqlite(), "SELECT ref_table FROM \"$dbu_constraints\" WHERE object_id = ?",
                   {SqlValue::Int(row.id)});
        if (refs.Step() && server::NamesEqual(refs.Column(0).ToText().value_or(""), table))
            for (auto& column : row.refColumns)
                if (server::NamesEqual(column, from)) column = to;
    }
    for (const auto& row : rows)
        Query(m_session.Sqlite(), "UPDATE \"$dbu_constraints\" SET columns = ?, ref_columns = ? WHERE object_id = ?",
              {SqlValue::Text(Join(row.columns)), SqlValue::Text(Join(row.refColumns)), SqlValue::Int(row.id)})
            .Run();
    // The key columns of an index are read from SQLite, but Indexes knows the included ones only
    // from this list.
    std::vector<std::pair<std::string, std::string>> included;
    {
        Query query(m_session.Sqlite(), "SELECT name, included FROM \"$dbu_indexes\" WHERE table_name = ?",
                    {SqlValue::Text(table)});
        while (query.Step()) included.emplace_back(*query.Column(0).ToText(), query.Column(1).ToText().value_or(""));
    }
    for (auto& [name, list] : included) {
        auto columns = Split(list);
        for (auto& column : columns)
            if (server::NamesEqual(column, from)) column = to;
        Query(m_session.Sqlite(), "UPDATE \"$dbu_indexes\" SET included = ? WHERE table_name = ? AND name = ?",
              {SqlValue::Text(Join(columns)), SqlValue::Text(table), SqlValue::Text(name)})
            .Run();
    }
}

// Lists the indexes made by CREATE INDEX, in order of creation, and adds the catalog's details
// where there is a row. Indexes SQLite made for a constraint have no sql and are left out, as are
// those of SyncNullKeys.
std::vector<IndexInfo> TableCatalog::Indexes(const std::string& table) {
    server::SqliteFile& db = m_session.Sqlite();
    std::vector<IndexInfo> indexes;
    {
        // 11 is the length of '$dbu_nulls.'; the literal, the length and kNullKeyPrefix have to
        // change together, here and in the other queries that test it.
        Query query(
            db,
            "SELECT name, sql FROM main.sqlite_schema WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL "
            "AND substr(name, 1, 11) <> '$dbu_nulls.' ORDER BY rowid",
            {SqlValue::Text(table)});
        while (query.Step()) {
            IndexInfo index;
            index.sqliteName = *query.Column(0).ToText();
            index.sql = query.Column(1).ToText().value_or("");
            index.table = table;
            // SQLite wants index names unique in the whole file, SQL Server only within a table.
            // What stands before the first dot is dropped, so Orders.IX_Date is reported as
            // IX_Date, and a name without a dot is kept whole.
            const auto dot = index.sqliteName.find('.');
            index.name = dot == std::string::npos ? index.sqliteName : index.sqliteName.substr(dot + 1);
            index.unique = Upper(index.sql).rfind("CREATE UNIQUE", 0) == 0;
            indexes.push_back(std::move(index));
        }
    }
    const bool catalog = TableExists(db, "$dbu_indexes");
    // In SQL Server id 1 belongs to the clustered index, so the others start at 2.
    std::int64_t next = 2;
    for (auto& index : indexes) {
        {
            // Only index_xinfo tells the direction of a column; key = 1 leaves out the rowid that
            // SQLite adds at the end of an index.
            Query query(db, "SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno",
                        {SqlValue::Text(index.sqliteName)});
            while (query.Step()) {
                index.columns.push_back(query.Column(0).ToText().value_or(""));
                index.descending.push_back(query.Column(1).integer != 0);
            }
        }
        if (catalog) {
            Query query(
                db,
                "SELECT clustered, included, filter, index_id FROM \"$dbu_indexes\" WHERE table_name = ? AND name = ?",
                {SqlValue::Text(table), SqlValue::Text(index.name)});
            if (query.Step()) {
                index.clustered = query.Column(0).integer != 0;
                index.included = Split(query.Column(1).ToText().value_or(""));
                index.filter = query.Column(2).ToText().value_or("");
                index.indexId = query.Column(3).integer;
            }
        }
        // Without a recorded id the index takes the next number, which is not stored here. After
        // an index recorded with id 5, next is 6; after a clustered one with id 1 it stays 2.
        if (index.indexId == 0) index.indexId = index.clustered ? 1 : next;
        next = std::max(next, index.indexId + 1);
    }
    return indexes;
}

// Takes the name as SQL Server knows it, without the part before the dot, and returns a copy with
// the catalog's details merged in.
std::optional<IndexInfo> TableCatalog::FindIndex(const std::string& table, const std::string& name) {
    for (auto& index : Indexes(table))
        if (server::NamesEqual(index.name, name)) return index;
    return std::nullopt;
}

// Replaces the row of an index of the same table and name, regardless of ASCII case. Set indexId
// beforehand: a stored 0 counts as no id, and Indexes would give out a number instead.
void TableCatalog::RecordIndex(const IndexInfo& index) {
    Ensure();
    Query(m_session.Sqlite(),
          "INSERT OR REPLACE INTO \"$dbu_indexes\" (table_name, name, clustered, included, filter, index_id) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          {SqlValue::Text(index.table), SqlValue::Text(index.name), SqlValue::Int(index.clustered ? 1 : 0),
           SqlValue::Text(Join(index.included)), SqlValue::Text(index.filter), SqlValue::Int(index.indexId)})
        .Run();
}

// Removes the catalog row only; dropping the SQLite index is up to the caller.
void TableCatalog::ForgetIndex(const std::string& table, const std::string& name) {
    if (!TableExists(m_session.Sqlite(), "$dbu_indexes")) return;
    Query(m_session.Sqlite(), "DELETE FROM \"$dbu_indexes\" WHERE table_name = ? AND name = ?",
          {SqlValue::Text(table), SqlValue::Text(name)})
        .Run();
}

// SQL Server lets a unique key hold NULL once, SQLite any number of times. An extra unique index
// over ifnull(column, blob) makes NULLs equal: with UNIQUE (a, b), a second (1, NULL) is refused
// while (2, NULL) is accepted. The indexes are made anew each time, so run this after changing
// columns, keys or names; it fails if existing rows already break the rule.
void TableCatalog::SyncNullKeys(const std::string& table) {
    server::SqliteFile& file = m_session.Sqlite();
    std::vector<std::string> old;
    {
        Query query(file,
                    "SELECT name FROM main.sqlite_schema WHERE type = 'index' AND tbl_name = ? AND "
                    "substr(name, 1, 11) = '$dbu_nulls.'",
                    {SqlValue::Text(table)});
        while (query.Step()) old.push_back(*query.Column(0).ToText());
    }
    // The names were collected first because SQLite refuses to drop an index while a query on the
    // connection is still being read.
    for (const auto& name : old) ExecSql(m_session.Db(), "DROP INDEX " + QuoteName(name));
    const TableModel model = Load(table);
    auto make = [&](const std::string& name, const std::vector<std::string>& columns) {
        bool nullable = false;
        for (const auto& column : columns)
            if (const TableColumn* c = model.Column(column)) nullable = nullable || !c->notNull;
        // With NOT NULL columns only, SQLite's own unique index already gives the right answer.
        if (!nullable) return;
        // a blob of our own stands for NULL: no character or number value equals it
        std::string keys;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const TableColumn* c = model.Column(columns[i]);
            // The result of ifnull() does not carry the column's collation, so it is given again.
            // Otherwise, two keys that the collation holds equal, each with a NULL beside them,
            // would count as different.
            keys += (i ? ", " : "") + std::string("ifnull(") + QuoteName(columns[i]) + ", X'00DB4E554C4C00')" +
                    (c && c->textual ? TextCollationClause() : std::string());
        }
        // The name keeps table and key apart by \x1f, which is how NullKeyOwner finds the key a
        // failure belongs to.
        ExecSql(m_session.Db(), "CREATE UNIQUE INDEX " + QuoteName(kNullKeyPrefix + table + '\x1f' + name) + " ON " +
                                    QuoteName(table) + " (" + keys + ")");
    };
    for (const auto& c : model.constraints)
        if (c.kind == ConstraintKind::Unique) make(c.name, c.columns);
    // An index with a filter is left out: the one made here has no WHERE and would also bind rows
    // outside the filter.
    for (const auto& index : Indexes(table))
        if (index.unique && index.filter.empty()) make(index.name, index.columns);
}

// Asks SQLite and not the catalog, so foreign keys without a catalog row count too. The table's
// references to itself do not, as they go along with it in a rebuild.
std::vector<std::string> TableCatalog::ReferencingTables(const std::string& table) {
    std::vector<std::string> tables;
    std::vector<std::string> all;
    {
        Query query(m_session.Sqlite(), "SELECT name FROM main.sqlite_schema WHERE type = 'table'");
        while (query.Step()) all.push_back(*query.Column(0).ToText());
    }
    for (const auto& other : all) {
        if (server::NamesEqual(other, table)) continue;
        // SQLite keeps the referenced name as it was typed, which may differ in case from the
        // table's own.
        Query query(m_session.Sqlite(), "SELECT 1 FROM pragma_foreign_key_list(?) WHERE \"table\" = ? COLLATE NOCASE",
                    {SqlValue::Text(other), SqlValue::Text(table)});
        if (query.Step()) tables.push_back(other);
    }
    return tables;
}

long long TableCatalog::RowCount(const std::string& table) {
    Query query(m_session.Sqlite(), "SELECT count(*) FROM " + QuoteName(table));
    // count(*) yields a row even for an empty table, so the result of Step needs no test.
    query.Step();
    return query.Column(0).integer;
}

// Makes the table anew in the shape of to, for changes that ALTER TABLE cannot do. copy holds one
// SQL expression over the old table for each column of to, in the same order, and must be as long.
// The catalog callback runs inside the transaction, so an exception from any step undoes the
// schema, the rows and its database changes together.
void TableCatalog::Rebuild(const TableModel& to, const std::vector<std::string>& copy, bool ignoreChecks,
                           bool foreignKeysUnchecked, const std::function<void()>& catalog) {
    sqlite3* db = m_session.Db();
    server::SqliteFile& file = m_session.Sqlite();
    const std::string& table = to.name;
    bool foreignKeys = false;
    {
        Query query(file, "PRAGMA foreign_keys");
        foreignKeys = query.Step() && query.Column(0).integer != 0;
    }
    // With foreign keys enforced (inside a transaction, where they cannot be turned off),
    // dropping a table that others reference would act on their rows.
    if (foreignKeys && !ReferencingTables(table).empty())
        throw errors::NotSupported("Changing the constraints or columns of table '" + table +
                                   "', which other tables reference, inside a transaction");
    // With enforcement on, the copy below would check every row against the new key, which is just
    // what NOCHECK is meant to skip.
    if (foreignKeys && foreignKeysUnchecked)
        throw errors::NotSupported("WITH NOCHECK of a FOREIGN KEY inside a transaction");
    // Read now, because DROP TABLE takes the indexes with it. Those of constraints have no sql and
    // return with the new CREATE TABLE; those for NULL keys are made again by SyncNullKeys.
    std::vector<std::string> indexes;
    {
        Query query(file,
                    "SELECT sql FROM main.sqlite_schema WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL "
                    "AND substr(name, 1, 11) <> '$dbu_nulls.'",
                    {SqlValue::Text(table)});
        while (query.Step()) indexes.push_back(*query.Column(0).ToText());
    }
    // DROP TABLE also deletes the table's identity counter, so it is saved here. The table
    // sqlite_sequence exists only once the file has had an AUTOINCREMENT table, hence the test.
    std::optional<long long> sequence;
    if (TableExists(file, "sqlite_sequence")) {
        Query query(file, "SELECT seq FROM main.sqlite_sequence WHERE name = ?", {SqlValue::Text(table)});
        if (query.Step()) sequence = query.Column(0).integer;
    }
    // Turns checks back on however the function is left. The setting belongs to the connection, so
    // rolling back the transaction would not undo it.
    struct Restore {
        sqlite3* db;
        ~Restore() { server::RunSqliteScriptQuietly(db, "PRAGMA ignore_check_constraints = OFF"); }
    } restore{db};
    server::SqliteTransaction transaction(file);
    const long long before = RowCount(table);
    ExecSql(db, to.CreateSql(kRebuildName));
    // rows keep their rowids (an identity column is the rowid itself)
    bool identity = false;
    for (const auto& column : to.columns) identity = identity || column.identity;
    // An identity column is an alias of rowid and is already in the list; naming rowid as well
    // would set the same value twice. Without one the lists look like rowid, "a", "b" and rowid,
    // "a", 0 for a new column b filled with 0.
    std::string names = identity ? "" : "rowid, ", values = identity ? "" : "rowid, ";
    for (std::size_t i = 0; i < to.columns.size(); ++i) {
        names += (i ? ", " : "") + QuoteName(to.columns[i].name);
        values += (i ? ", " : "") + copy[i];
    }
    if (ignoreChecks) ExecSql(db, "PRAGMA ignore_check_constraints = ON");
    ExecSql(db, "INSERT INTO " + QuoteName(kRebuildName) + " (" + names + ") SELECT " + values + " FROM " +
                    QuoteName(table) + " ORDER BY rowid");
    ExecSql(db, "PRAGMA ignore_check_constraints = OFF");
    // Compared before the old table is dropped, so that a copy with missing rows ends here with an
    // error and a rollback.
    if (RowCount(kRebuildName) != before) throw errors::RowsNotKept(table);
    // The old table is dropped, not renamed out of the way: on a rename SQLite would rewrite the
    // REFERENCES of other tables to follow it, while after a drop they still name this table and
    // find the new one.
    ExecSql(db, "DROP TABLE " + QuoteName(table));
    ExecSql(db, "ALTER TABLE " + QuoteName(kRebuildName) + " RENAME TO " + QuoteName(table));
    // Possible only now that the drop has freed the index names. A text that uses a column the new
    // table lacks, or a unique index that the copied values break, fails here and undoes the
    // rebuild.
    for (const auto& sql : indexes) ExecSql(db, sql);
    // The copy set the counter to the highest id still present. If 10 was handed out and rows 8 to
    // 10 were deleted, it stands at 7; max(7, 10) restores 10, and the next id is 11, not a used
    // one.
    if (sequence)
        Query(file, "UPDATE main.sqlite_sequence SET seq = max(seq, ?) WHERE name = ?",
              {SqlValue::Int(*sequence), SqlValue::Text(table)})
            .Run();
    // No row was there to update, so one is added. sqlite3_changes speaks of the last statement
    // that changed rows: nothing else may be run between the UPDATE and this test.
    if (sequence && sqlite3_changes(db) == 0)
        Query(file, "INSERT INTO main.sqlite_sequence (name, seq) VALUES (?, ?)",
              {SqlValue::Text(table), SqlValue::Int(*sequence)})
            .Run();
    if (RowCount(table) != before) throw errors::RowsNotKept(table);
    // Has to come before SyncNullKeys, which loads the table again and puts constraint names into
    // index names. A unique constraint not yet registered would get a random name there, different
    // from the one stored later.
    catalog();
    SyncNullKeys(table);
    transaction.commit();
}

}  // namespace sqlstore::local::tsql

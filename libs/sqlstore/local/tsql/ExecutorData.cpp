#include <sqlite3.h>

#include <cctype>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/CatalogViews.h"
#include "libs/sqlstore/local/tsql/Executor.h"
#include "libs/sqlstore/local/tsql/Query.h"

namespace sqlstore::local::tsql {

namespace {

std::string Upper(std::string_view text)
{
    std::string result(text);
    for (char& ch : result)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return result;
}

std::string TypeDeclaration(const DataType& type)
{
    std::string text = Upper(type.name);
    if (type.length) {
        // SQLite takes only numbers here: (max) is kept as (-1)
        text += "(" + std::to_string(*type.length);
        if (type.scale)
            text += "," + std::to_string(*type.scale);
        text += ")";
    }
    return text;
}

bool IsTextual(const DataType& type)
{
    const TypeFamily family = FamilyOf(type.name);
    return family == TypeFamily::FixedText || family == TypeFamily::VarText || family == TypeFamily::LongText ||
           family == TypeFamily::Guid;
}

std::string QuotedList(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i ? ", " : "") + QuoteName(names[i]);
    return text;
}

}  // namespace

void Executor::RequireRead()
{
    if (!m_session.HasDatabaseRole({server::dbprincipal::DbDatareader}))
        throw engine::EngineError("The SELECT permission was denied on the database '" + m_session.Database().Name() + "'.");
}

void Executor::RequireWrite()
{
    if (!m_session.HasDatabaseRole({server::dbprincipal::DbDatawriter}))
        throw engine::EngineError("The INSERT, UPDATE or DELETE permission was denied on the database '" +
                                  m_session.Database().Name() + "'.");
}

void Executor::RequireDdl()
{
    if (!m_session.HasDatabaseRole({server::dbprincipal::DbDdladmin}))
        throw engine::EngineError("CREATE, ALTER or DROP permission denied in database '" + m_session.Database().Name() + "'.");
}

std::string Executor::ExistingTable(const Name& name)
{
    SqliteTranslator translator(*this);
    translator.UserTable(name);
    Query query(m_session.Db(), "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE",
                {SqlValue::Text(name.object())});
    if (query.Step())
        return *query.Column(0).ToText();
    throw engine::EngineError("Invalid object name '" + name.text() + "'.");
}

void Executor::RunSelect(const SelectStmt& stmt)
{
    const Select& select = *stmt.select;
    std::vector<std::string> assignments;
    bool retrieves = false;
    for (const auto& core : select.cores) {
        for (const auto& item : core.items) {
            if (item.assignTo.empty())
                retrieves = true;
            else
                assignments.push_back(item.assignTo);
        }
    }
    if (!assignments.empty() && (retrieves || select.cores.size() > 1))
        throw engine::EngineError("A SELECT statement that assigns a value to a variable must not be combined with "
                                  "data-retrieval operations.");
    for (const auto& name : assignments)
        VariableValue(name);    // declared?
    SqliteTranslator translator(*this);
    const std::string sql = translator.SelectSql(select);
    if (translator.ReadsUserTables())
        RequireRead();
    Prepare(translator);
    Query query(m_session.Db(), sql, translator.Binds());
    long long rows = 0;
    if (!assignments.empty()) {
        std::vector<SqlValue> last;
        while (query.Step()) {
            ++rows;
            last.clear();
            for (int i = 0; i < query.ColumnCount(); ++i)
                last.push_back(query.Column(i));
        }
        if (rows > 0)
            for (std::size_t i = 0; i < assignments.size(); ++i)
                Assign(assignments[i], last[i]);
        Count(rows);
        return;
    }
    engine::ResultSet set;
    for (int i = 0; i < query.ColumnCount(); ++i)
        set.columns.push_back(query.ColumnName(i));
    while (query.Step()) {
        std::vector<engine::Value> row;
        row.reserve(set.columns.size());
        for (int i = 0; i < query.ColumnCount(); ++i)
            row.push_back(query.Column(i).ToText());
        set.rows.push_back(std::move(row));
        ++rows;
    }
    m_result->resultSets.push_back(std::move(set));
    Count(rows);
}

void Executor::RunInsert(const InsertStmt& stmt)
{
    const std::string table = ExistingTable(stmt.table);
    RequireWrite();
    const std::vector<ColumnInfo> columns = TableColumns(m_session, table);
    const bool identityInsert = server::NamesEqual(m_session.options.identityInsertTable, table);
    bool hasIdentity = false;
    std::vector<std::string> names = stmt.columns;
    for (const auto& column : columns)
        hasIdentity = hasIdentity || column.identity;
    if (names.empty()) {
        // no column list: every column except the identity, in table order
        for (const auto& column : columns)
            if (!column.identity || identityInsert)
                names.push_back(column.name);
    } else {
        for (const auto& name : names) {
            bool found = false;
            for (const auto& column : columns) {
                if (!server::NamesEqual(column.name, name))
                    continue;
                found = true;
                if (column.identity && !identityInsert)
                    throw engine::EngineError("Cannot insert explicit value for identity column in table '" + table +
                                              "' when IDENTITY_INSERT is set to OFF.");
            }
            if (!found)
                throw engine::EngineError("Invalid column name '" + name + "'.");
        }
    }
    SqliteTranslator translator(*this);
    std::string sql = "INSERT INTO " + QuoteName(table);
    if (stmt.defaultValues) {
        sql += " DEFAULT VALUES";
    } else {
        sql += " (" + QuotedList(names) + ")";
        if (stmt.select) {
            sql += " " + translator.SelectSql(*stmt.select);
        } else {
            sql += " VALUES ";
            for (std::size_t r = 0; r < stmt.rows.size(); ++r) {
                if (stmt.rows[r].size() != names.size())
                    throw engine::EngineError(
                        "Column name or number of supplied values does not match table definition.");
                sql += r ? ", (" : "(";
                for (std::size_t i = 0; i < stmt.rows[r].size(); ++i)
                    sql += (i ? ", " : "") + translator.Expression(*stmt.rows[r][i]);
                sql += ")";
            }
        }
    }
    Prepare(translator);
    Query(m_session.Db(), sql, translator.Binds()).Run();
    Count(sqlite3_changes(m_session.Db()));
    if (hasIdentity && m_session.rowCount > 0)
        m_session.identity = SqlValue::Int(sqlite3_last_insert_rowid(m_session.Db()));
}

void Executor::RunUpdate(const UpdateStmt& stmt)
{
    Name target = stmt.table;
    std::string alias;
    if (!stmt.from.empty() && target.parts.size() == 1) {
        for (const auto& factor : stmt.from) {
            if (factor->kind == TableFactor::Kind::Table && server::NamesEqual(factor->alias, target.object())) {
                alias = factor->alias;
                target = factor->name;
            }
        }
    }
    const std::string table = ExistingTable(target);
    RequireWrite();
    if (alias.empty())
        alias = table;
    SqliteTranslator translator(*this);
    std::string sql = "UPDATE " + QuoteName(table) + " AS " + QuoteName(alias) + " SET ";
    for (std::size_t i = 0; i < stmt.sets.size(); ++i) {
        const Assignment& set = stmt.sets[i];
        if (!set.variable.empty())
            throw engine::EngineError("SET @variable inside UPDATE is not supported by the local engine.");
        const std::string column = QuoteName(set.column.object());
        sql += (i ? ", " : "") + column + " = ";
        const std::string value = translator.Expression(*set.value);
        if (set.op == "=")
            sql += value;
        else if (set.op == "+=")
            sql += "tsql_add(" + column + ", " + value + ")";
        else
            sql += "(" + column + " " + set.op.substr(0, 1) + " " + value + ")";
    }
    if (!stmt.currentOf.empty()) {
        const std::int64_t key = CurrentKey(stmt.currentOf, table);
        sql += " WHERE rowid = ?";
        translator.Bind(SqlValue::Int(key));
    } else if (!stmt.from.empty() || stmt.top) {
        sql += " WHERE rowid IN (SELECT " + QuoteName(alias) + ".rowid FROM ";
        if (stmt.from.empty()) {
            sql += QuoteName(table) + " AS " + QuoteName(alias);
        } else {
            for (std::size_t i = 0; i < stmt.from.size(); ++i)
                sql += (i ? ", " : "") + translator.TableSourceSql(*stmt.from[i]);
        }
        if (stmt.where)
            sql += " WHERE " + translator.Expression(*stmt.where);
        if (stmt.top)
            sql += " LIMIT max(0, " + translator.Expression(*stmt.top) + ")";
        sql += ")";
    } else if (stmt.where) {
        sql += " WHERE " + translator.Expression(*stmt.where);
    }
    Prepare(translator);
    Query(m_session.Db(), sql, translator.Binds()).Run();
    Count(sqlite3_changes(m_session.Db()));
}

void Executor::RunDelete(const DeleteStmt& stmt)
{
    Name target = stmt.table;
    std::string alias;
    if (!stmt.from.empty() && target.parts.size() == 1) {
        for (const auto& factor : stmt.from) {
            if (factor->kind == TableFactor::Kind::Table && server::NamesEqual(factor->alias, target.object())) {
                alias = factor->alias;
                target = factor->name;
            }
        }
    }
    const std::string table = ExistingTable(target);
    RequireWrite();
    if (alias.empty())
        alias = table;
    SqliteTranslator translator(*this);
    std::string sql = "DELETE FROM " + QuoteName(table) + " AS " + QuoteName(alias);
    if (!stmt.currentOf.empty()) {
        sql += " WHERE rowid = ?";
        translator.Bind(SqlValue::Int(CurrentKey(stmt.currentOf, table)));
    } else if (!stmt.from.empty() || stmt.top) {
        sql += " WHERE rowid IN (SELECT " + QuoteName(alias) + ".rowid FROM ";
        if (stmt.from.empty()) {
            sql += QuoteName(table) + " AS " + QuoteName(alias);
        } else {
            for (std::size_t i = 0; i < stmt.from.size(); ++i)
                sql += (i ? ", " : "") + translator.TableSourceSql(*stmt.from[i]);
        }
        if (stmt.where)
            sql += " WHERE " + translator.Expression(*stmt.where);
        if (stmt.top)
            sql += " LIMIT max(0, " + translator.Expression(*stmt.top) + ")";
        sql += ")";
    } else if (stmt.where) {
        sql += " WHERE " + translator.Expression(*stmt.where);
    }
    Prepare(translator);
    Query(m_session.Db(), sql, translator.Binds()).Run();
    Count(sqlite3_changes(m_session.Db()));
}

void Executor::RunTruncate(const TruncateStmt& stmt)
{
    const std::string table = ExistingTable(stmt.table);
    RequireDdl();
    ExecSql(m_session.Db(), "DELETE FROM " + QuoteName(table));
    Query reset(m_session.Db(), "SELECT 1 FROM main.sqlite_schema WHERE name = 'sqlite_sequence'");
    if (reset.Step())
        Query(m_session.Db(), "DELETE FROM main.sqlite_sequence WHERE name = ?", {SqlValue::Text(table)}).Run();
}

std::string Executor::ColumnDefinition(const ColumnDef& column, bool inCreate, bool onlyKey)
{
    CheckDataType(column.type);
    std::string sql = QuoteName(column.name) + " ";
    if (column.identity) {
        if (!inCreate)
            throw engine::EngineError("Adding an IDENTITY column to an existing table is not supported by the local engine.");
        const TypeFamily family = FamilyOf(column.type.name);
        if (family != TypeFamily::Integer && family != TypeFamily::Exact)
            throw engine::EngineError("Identity column '" + column.name + "' must be of data type int, bigint, "
                                      "smallint, tinyint, or decimal or numeric with a scale of 0, and constrained "
                                      "to be nonnullable.");
        if (column.identityStep != 1)
            throw engine::EngineError("An IDENTITY increment other than 1 is not supported by the local engine.");
        if (!onlyKey)
            throw engine::EngineError("An IDENTITY column beside another PRIMARY KEY is not supported by the local engine.");
        return sql + "INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL";
    }
    sql += TypeDeclaration(column.type);
    if (IsTextual(column.type))
        sql += " COLLATE NOCASE";
    if (column.nullable == false || column.primaryKey)
        sql += " NOT NULL";
    if (column.primaryKey)
        sql += " PRIMARY KEY";
    if (column.unique)
        sql += " UNIQUE";
    if (column.defaultValue) {
        SqliteTranslator translator(*this);
        const std::string value = translator.Expression(*column.defaultValue);
        if (!translator.Binds().empty() || translator.ReadsUserTables())
            throw engine::EngineError("Defaults must be constants or functions without variables.");
        sql += " DEFAULT (" + value + ")";
    }
    if (column.references) {
        SqliteTranslator translator(*this);
        sql += " REFERENCES " + translator.UserTable(*column.references);
        if (!column.referencesColumns.empty())
            sql += " (" + QuotedList(column.referencesColumns) + ")";
    }
    return sql;
}

void Executor::CreateTable(const CreateTableStmt& stmt)
{
    RequireDdl();
    SqliteTranslator translator(*this);
    translator.UserTable(stmt.table);
    const std::string name = stmt.table.object();
    if (m_session.Database().Objects().Find("dbo", name))
        throw engine::EngineError("There is already an object named '" + name + "' in the database.");
    std::size_t identities = 0, keys = 0;
    const ColumnDef* identity = nullptr;
    for (const auto& column : stmt.columns) {
        if (column.identity)
            ++identities, identity = &column;
        if (column.primaryKey)
            ++keys;
    }
    for (const auto& constraint : stmt.constraints)
        if (constraint.kind == TableConstraint::Kind::PrimaryKey)
            ++keys;
    if (identities > 1)
        throw engine::EngineError("Multiple identity columns specified for table '" + name +
                                  "'. Only one identity column per table is allowed.");
    if (keys > 1)
        throw engine::EngineError("Cannot add multiple PRIMARY KEY constraints to table '" + name + "'.");
    // The identity column is SQLite's rowid: it may also be the declared primary key.
    bool identityIsKey = identity && (identity->primaryKey || keys == 0);
    for (const auto& constraint : stmt.constraints)
        if (identity && constraint.kind == TableConstraint::Kind::PrimaryKey)
            identityIsKey = constraint.columns.size() == 1 && server::NamesEqual(constraint.columns[0], identity->name);
    std::string sql = "CREATE TABLE " + QuoteName(name) + " (";
    for (std::size_t i = 0; i < stmt.columns.size(); ++i)
        sql += (i ? ", " : "") + ColumnDefinition(stmt.columns[i], true, identityIsKey);
    for (const auto& constraint : stmt.constraints) {
        switch (constraint.kind) {
        case TableConstraint::Kind::PrimaryKey:
            if (identity && identityIsKey)
                break;
            sql += ", PRIMARY KEY (" + QuotedList(constraint.columns) + ")";
            break;
        case TableConstraint::Kind::Unique:
            sql += ", UNIQUE (" + QuotedList(constraint.columns) + ")";
            break;
        case TableConstraint::Kind::ForeignKey:
            sql += ", FOREIGN KEY (" + QuotedList(constraint.columns) + ") REFERENCES " +
                   translator.UserTable(constraint.references);
            if (!constraint.referencesColumns.empty())
                sql += " (" + QuotedList(constraint.referencesColumns) + ")";
            break;
        case TableConstraint::Kind::Check:
            break;
        }
    }
    sql += ")";
    sqlite3* db = m_session.Db();
    ExecSql(db, sql);
    try {
        if (identity && identity->identitySeed != 1)
            Query(db, "INSERT INTO main.sqlite_sequence (name, seq) VALUES (?, ?)",
                  {SqlValue::Text(name), SqlValue::Int(identity->identitySeed - 1)})
                .Run();
        server::ProgrammableObject object;
        object.schema = "dbo";
        object.name = name;
        object.type = server::ObjectType::UserTable;
        m_session.Database().Objects().Create(object);
    } catch (...) {
        sqlite3_exec(db, ("DROP TABLE " + QuoteName(name)).c_str(), nullptr, nullptr, nullptr);
        throw;
    }
}

void Executor::AlterTable(const AlterTableStmt& stmt)
{
    const std::string table = ExistingTable(stmt.table);
    RequireDdl();
    for (const auto& column : stmt.addColumns) {
        if (column.primaryKey || column.unique)
            throw engine::EngineError("Adding a PRIMARY KEY or UNIQUE column is not supported by the local engine.");
        ExecSql(m_session.Db(), "ALTER TABLE " + QuoteName(table) + " ADD COLUMN " + ColumnDefinition(column, false, false));
    }
    for (const auto& column : stmt.dropColumns) {
        bool found = false;
        for (const auto& existing : TableColumns(m_session, table))
            found = found || server::NamesEqual(existing.name, column);
        if (!found)
            throw engine::EngineError("ALTER TABLE DROP COLUMN failed because column '" + column +
                                      "' does not exist in table '" + table + "'.");
        ExecSql(m_session.Db(), "ALTER TABLE " + QuoteName(table) + " DROP COLUMN " + QuoteName(column));
    }
}

void Executor::CreateIndex(const CreateIndexStmt& stmt)
{
    const std::string table = ExistingTable(stmt.table);
    RequireDdl();
    std::string sql = std::string(stmt.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                      QuoteName(table + "." + stmt.name) + " ON " + QuoteName(table) + " (";
    for (std::size_t i = 0; i < stmt.columns.size(); ++i)
        sql += (i ? ", " : "") + QuoteName(stmt.columns[i]) + (stmt.descending[i] ? " DESC" : "");
    ExecSql(m_session.Db(), sql + ")");
}

void Executor::Drop(const DropStmt& stmt)
{
    const std::string& kind = stmt.objectKind;
    if (kind == "LOGIN" || kind == "USER" || kind == "ROLE" || kind == "SCHEMA") {
        DropPrincipal(stmt);
        return;
    }
    RequireDdl();
    auto& database = m_session.Database();
    for (std::size_t i = 0; i < stmt.names.size(); ++i) {
        const Name& name = stmt.names[i];
        if (kind == "INDEX") {
            std::string table = stmt.onTables[i].parts.empty() ? name.schema() : stmt.onTables[i].object();
            const std::string index = table + "." + name.object();
            Query query(m_session.Db(), "SELECT name FROM main.sqlite_schema WHERE type = 'index' AND name = ? COLLATE NOCASE",
                        {SqlValue::Text(index)});
            if (!query.Step()) {
                if (stmt.ifExists)
                    continue;
                throw engine::EngineError("Cannot drop the index '" + index +
                                          "', because it does not exist or you do not have permission.");
            }
            ExecSql(m_session.Db(), "DROP INDEX " + QuoteName(*query.Column(0).ToText()));
            continue;
        }
        const std::string schema = name.schema().empty() ? "dbo" : name.schema();
        const std::string lower = kind == "TABLE" ? "table" : kind == "PROCEDURE" ? "procedure"
                                 : kind == "FUNCTION" ? "function" : kind == "VIEW" ? "view" : "trigger";
        const auto object = database.Objects().Find(schema, name.object());
        bool matches = false;
        if (object) {
            switch (object->type) {
            case server::ObjectType::Procedure:
                matches = kind == "PROCEDURE";
                break;
            case server::ObjectType::ScalarFunction:
            case server::ObjectType::InlineTableFunction:
            case server::ObjectType::TableFunction:
                matches = kind == "FUNCTION";
                break;
            case server::ObjectType::View:
                matches = kind == "VIEW";
                break;
            case server::ObjectType::Trigger:
                matches = kind == "TRIGGER";
                break;
            case server::ObjectType::UserTable:
                matches = kind == "TABLE";
                break;
            }
        }
        if (!matches) {
            if (stmt.ifExists)
                continue;
            throw engine::EngineError("Cannot drop the " + lower + " '" + name.text() +
                                      "', because it does not exist or you do not have permission.");
        }
        if (kind == "TABLE")
            ExecSql(m_session.Db(), "DROP TABLE " + QuoteName(ExistingTable(name)));
        database.PermissionCatalog().RemoveForObject(object->schema, object->name);
        database.Objects().Drop(object->schema, object->name);
    }
}

void Executor::CreateModule(const CreateModuleStmt& stmt)
{
    RequireDdl();
    auto& database = m_session.Database();
    const std::string dbName = stmt.name.database();
    if (!dbName.empty() && !server::NamesEqual(dbName, database.Name()))
        throw engine::EngineError("'" + stmt.leadWord + "' does not allow specifying the database name as a prefix "
                                  "to the object name.");
    server::ProgrammableObject object;
    object.schema = stmt.name.schema().empty() ? "dbo" : stmt.name.schema();
    object.name = stmt.name.object();
    if (!database.SchemaCatalog().Find(object.schema))
        throw engine::EngineError("The specified schema name \"" + object.schema +
                                  "\" either does not exist or you do not have permission to use it.");
    if (server::IsReservedName(object.name))
        throw engine::EngineError("Invalid object name '" + object.name + "'.");
    if (stmt.objectKind == "PROCEDURE")
        object.type = server::ObjectType::Procedure;
    else if (stmt.objectKind == "VIEW")
        object.type = server::ObjectType::View;
    else if (stmt.objectKind == "TRIGGER")
        object.type = server::ObjectType::Trigger;
    else if (stmt.functionKind == "IF")
        object.type = server::ObjectType::InlineTableFunction;
    else if (stmt.functionKind == "TF")
        object.type = server::ObjectType::TableFunction;
    else
        object.type = server::ObjectType::ScalarFunction;
    if (object.type == server::ObjectType::Trigger) {
        object.parentObject = ExistingTable(stmt.parentTable);
    }
    object.definition = stmt.definition;
    object.isEncrypted = stmt.encrypted;
    if (stmt.orAlter)
        database.Objects().CreateOrAlter(object);
    else if (stmt.isAlter)
        database.Objects().Alter(object);
    else
        database.Objects().Create(object);
}

}  // namespace sqlstore::local::tsql

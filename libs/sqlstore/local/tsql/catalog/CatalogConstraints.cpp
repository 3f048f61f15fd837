#include "libs/sqlstore/local/tsql/catalog/CatalogConstraints.h"

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/catalog/CatalogViews.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"
#include "libs/sqlstore/local/tsql/catalog/TableCatalog.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

namespace sqlstore::local::tsql {

namespace {

// Constraints of tables made by an older build have no catalog row: they get ids of their
// own beside the object ids of the catalog (those start at 1,000,000).
std::int64_t ConstraintId(std::int64_t tableId, std::size_t ordinal) {
    return 1'500'000'000 + (tableId - 1'000'000) * 64 + static_cast<std::int64_t>(ordinal) + 1;
}

}  // namespace

std::vector<CatalogTable> CatalogTables(Session& session) {
    std::vector<CatalogTable> tables;
    auto& database = session.Database();
    for (const auto& object : database.Objects().List(server::ObjectType::UserTable))
        tables.push_back({object.name, object.schema, object.objectId, object.createDate, object.modifyDate});
    return tables;
}

std::string DefaultDefinition(const std::string& value) {
    if (value.empty()) return value;
    if (ParseReal(value)) return "((" + value + "))";
    if (value.front() == '\'') return "(" + value + ")";
    // our own function names are the server's with a prefix
    std::string text = value;
    if (Lower(text).rfind("tsql_", 0) == 0) text = text.substr(5);
    return "(" + text + ")";
}

std::vector<CatalogConstraint> CatalogConstraints(Session& session, const CatalogTable& table) {
    std::vector<CatalogConstraint> constraints;
    const TableModel model = TableCatalog(session).Load(table.name);
    for (const ConstraintInfo& info : model.constraints) {
        CatalogConstraint constraint;
        constraint.name = info.name;
        constraint.type = KindCode(info.kind);
        constraint.registered = info.objectId != 0;
        constraint.objectId = info.objectId ? info.objectId : ConstraintId(table.objectId, constraints.size());
        constraint.table = table.name;
        constraint.tableId = table.objectId;
        constraint.columns = info.columns;
        constraint.referencedTable = info.refTable;
        constraint.referencedColumns = info.refColumns;
        constraint.actions = info.actions;
        constraint.definition = info.definition;
        if (info.kind == ConstraintKind::Default) {
            // the server keeps numbers as ((0)) and its functions in lower case
            const bool ours = ParseReal(info.sql) || Lower(info.sql).rfind("tsql_", 0) == 0;
            if (ours || info.definition.empty()) constraint.definition = DefaultDefinition(info.sql);
        }
        constraint.systemNamed = !info.objectId || info.name.find("__") != std::string::npos;
        constraint.notTrusted = info.notTrusted;
        constraints.push_back(std::move(constraint));
    }
    return constraints;
}

}  // namespace sqlstore::local::tsql

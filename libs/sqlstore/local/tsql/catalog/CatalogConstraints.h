#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sqlstore::local::tsql {

class Session;

// A constraint of a user table as the catalogue views show it, from the table catalog.
struct CatalogConstraint {
    std::string name;
    std::string type;  // "PK", "UQ", "F", "C", "D": sys.objects.type
    std::int64_t objectId = 0;
    std::string table;
    std::int64_t tableId = 0;
    std::vector<std::string> columns;
    std::string referencedTable;  // foreign keys
    std::vector<std::string> referencedColumns;
    std::string actions;     // foreign keys: " ON DELETE CASCADE ON UPDATE SET NULL", as declared
    std::string definition;  // defaults and checks, as sys.default_constraints shows it
    bool systemNamed = true;
    bool registered = false;  // an object of the database (sys.objects lists it)
    bool notTrusted = false;
};

// The tables of the current database with their object ids, in id order.
struct CatalogTable {
    std::string name;
    std::string schema;
    std::int64_t objectId = 0;
    std::string createDate;
    std::string modifyDate;
};
std::vector<CatalogTable> CatalogTables(Session& session);

std::vector<CatalogConstraint> CatalogConstraints(Session& session, const CatalogTable& table);

// A default's SQL as stored by SQLite, in the server's form: 0 -> ((0)), 'a' -> ('a').
std::string DefaultDefinition(const std::string& sqliteDefault);

}  // namespace sqlstore::local::tsql

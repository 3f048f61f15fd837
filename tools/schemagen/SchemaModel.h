#pragma once

#include <string>
#include <utility>
#include <vector>

// The product schema as the description file gives it: tables, stored code and the
// bulk-load procedures, with every numbered family already expanded.
namespace dbu::schemagen {

struct Column {
    std::string name;
    std::string type;  // T-SQL, as written in CREATE TABLE
    bool nullable = false;
    bool identity = false;
    std::string defaultValue;  // T-SQL expression; empty: none
};

// Child columns of one table pointing at a parent table's columns.
struct Link {
    std::string parent;
    std::vector<std::string> columns;        // in the child
    std::vector<std::string> parentColumns;  // in the parent, same order
    std::string role;                        // empty: an ordinary link that labels show
};

struct Table {
    std::string name;
    std::string label;  // the name labels use (defaults to name)
    std::string comment;
    std::vector<Column> columns;
    std::vector<std::string> key;
    std::vector<Link> parents;
    std::string selfLink;  // column naming a parent row of the same table; empty: none
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;  // column, T-SQL literal

    const Column* FindColumn(const std::string& column) const;
    bool HasColumn(const std::string& column) const { return FindColumn(column) != nullptr; }
};

struct Code {
    std::string name;
    std::string comment;
    std::string text;  // the CREATE batch, without its separator
};

struct Parameter {
    std::string name;  // without the at sign
    std::string type;
    std::string column;  // restricts directly the sets whose table has it; empty: none
};

// One set of a bulk-load procedure as the description gives it.
struct DescribedSet {
    std::string table;
    std::string where;  // a condition on the alias {a}; empty: none
    std::string from;   // reached through a link of this earlier table; empty: none
    std::string role;   // the role of that link
};

struct Procedure {
    int id = 0;
    std::string name;
    int expectedSets = 0;  // label sets, as the description states them
    std::vector<Parameter> parameters;
    std::vector<DescribedSet> sets;
};

struct Schema {
    int build = 0;
    std::vector<Table> tables;
    std::vector<Code> code;
    std::vector<Procedure> procedures;

    const Table* FindTable(const std::string& name) const;
    const Table& GetTable(const std::string& name) const;  // throws SchemaError
};

}  // namespace dbu::schemagen

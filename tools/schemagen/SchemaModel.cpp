#include "tools/schemagen/SchemaModel.h"

#include "tools/schemagen/SchemaError.h"

namespace dbu::schemagen {

const Column* Table::FindColumn(const std::string& column) const {
    for (const Column& c : columns)
        if (c.name == column) return &c;
    return nullptr;
}

const Table* Schema::FindTable(const std::string& name) const {
    for (const Table& t : tables)
        if (t.name == name) return &t;
    return nullptr;
}

const Table& Schema::GetTable(const std::string& name) const {
    const Table* table = FindTable(name);
    if (table == nullptr) throw SchemaError("The schema has no table '" + name + "'.");
    return *table;
}

}  // namespace dbu::schemagen

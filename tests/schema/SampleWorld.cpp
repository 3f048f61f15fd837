#include "tests/schema/SampleWorld.h"

#include <stdexcept>

#include "tools/schemagen/SchemaReader.h"

namespace schematest {

using dbu::schemagen::Column;
using dbu::schemagen::Link;
using dbu::schemagen::Schema;
using dbu::schemagen::Table;

const Schema& DescribedSchema() {
    static const Schema schema = dbu::schemagen::ReadSchemaFile(SourcePath("resources/schema/ProductSchema.xml"));
    return schema;
}

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

const Link* LinkOf(const Table& table, const std::string& column, std::size_t& position) {
    for (const Link& link : table.parents)
        for (std::size_t i = 0; i < link.columns.size(); ++i)
            if (link.columns[i] == column) {
                position = i;
                return &link;
            }
    return nullptr;
}

bool YearDependent(const Schema& schema, const Table& table) {
    if (table.HasColumn("nYear")) return true;
    for (const Link& link : table.parents)
        if (link.role.empty() && link.parent != table.name && YearDependent(schema, schema.GetTable(link.parent)))
            return true;
    return false;
}

// A row of a world and year: links take their parent's value, so every row of the world
// hangs below the world's own entity; role links name the world's second entity.
std::string Value(const Schema& schema, const Table& table, const std::string& column, SampleWorld world, int year) {
    std::size_t position = 0;
    if (const Link* link = LinkOf(table, column, position)) {
        if (!link->role.empty()) return std::to_string(world.base + 2);
        return Value(schema, schema.GetTable(link->parent), link->parentColumns[position], world, year);
    }
    if (column == table.selfLink) return Value(schema, table, table.key.front(), world, year);
    if (column == "nYear") return std::to_string(year);
    const std::string& type = table.FindColumn(column)->type;
    if (type == "int") {
        const int offset = YearDependent(schema, table) ? 10 * (year - kFirstYear) : 0;
        return std::to_string(world.base + 1 + offset);
    }
    if (type == "tinyint" || type == "bit" || type == "money" || StartsWith(type, "decimal")) return "1";
    if (type == "datetime") return "'20230615'";
    if (StartsWith(type, "nvarchar")) return std::string("N'") + world.tag + "'";
    if (StartsWith(type, "varchar")) return std::string("'") + world.tag + "'";
    if (StartsWith(type, "binary")) return "0x01";
    throw std::runtime_error("the sample has no value for type " + type);
}

bool Needed(const Table& table, const Column& column) {
    std::size_t position = 0;
    return column.identity || (!column.nullable && column.defaultValue.empty()) ||
           LinkOf(table, column.name, position) != nullptr || column.name == table.selfLink;
}

std::string InsertRow(const Schema& schema, const Table& table, SampleWorld world, int year,
                      const std::vector<std::pair<std::string, std::string>>& overrides = {}) {
    std::string columns, values;
    bool identity = false;
    for (const Column& column : table.columns) {
        std::string value;
        for (const auto& [name, given] : overrides)
            if (name == column.name) value = given;
        if (value.empty() && !Needed(table, column)) continue;
        if (value.empty()) value = Value(schema, table, column.name, world, year);
        identity = identity || column.identity;
        columns += (columns.empty() ? "[" : ", [") + column.name + "]";
        values += (values.empty() ? "" : ", ") + value;
    }
    std::string insert = "INSERT INTO [" + table.name + "] (" + columns + ") VALUES (" + values + ")";
    if (!identity) return insert;
    return "SET IDENTITY_INSERT [" + table.name + "] ON\r\n" + insert + "\r\nSET IDENTITY_INSERT [" + table.name +
           "] OFF";
}

bool InReferenceData(const Schema& schema, const std::string& table) {
    for (const auto& procedure : schema.procedures)
        if (procedure.parameters.empty())
            for (const auto& set : procedure.sets)
                if (set.table == table) return true;
    return false;
}

}  // namespace

void SeedSample(ProductDatabase& db, const Schema& schema) {
    for (SampleWorld world : {kWorldA, kWorldB}) {
        for (const Table& table : schema.tables) {
            if (table.name == "Version" || table.name == "UpgradeLog") continue;
            // Reference rows are practice-wide: one set of them.
            if (InReferenceData(schema, table.name) && world.base != kWorldA.base) continue;
            const int years = YearDependent(schema, table) ? 2 : 1;
            for (int y = 0; y < years; ++y) db.Execute(InsertRow(schema, table, world, kFirstYear + y).c_str());
        }
        const std::string second = std::to_string(world.base + 2);
        db.Execute(InsertRow(schema, schema.GetTable("Client"), world, kFirstYear, {{"lClientid", second}}).c_str());
        db.Execute(
            InsertRow(schema, schema.GetTable("Partnership"), world, kFirstYear, {{"PClientID", second}}).c_str());
        for (int year : {kFirstYear, kFirstYear + 1}) {
            db.Execute(InsertRow(schema, schema.GetTable("TaxForm"), world, year, {{"lClientid", second}}).c_str());
            db.Execute(
                InsertRow(schema, schema.GetTable("PartnershipTaxForm"), world, year, {{"PClientID", second}}).c_str());
        }
    }
    db.Execute((std::string("SET IDENTITY_INSERT [UsageAudit] ON\r\nINSERT INTO [UsageAudit] ([lUsageAuditId], "
                            "[UserId], [dtUsed]) VALUES (") +
                kOldUsageAuditId + ", 'a', '20200101')\r\nSET IDENTITY_INSERT [UsageAudit] OFF")
                   .c_str());
}

}  // namespace schematest

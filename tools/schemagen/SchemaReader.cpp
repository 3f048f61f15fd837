#include "tools/schemagen/SchemaReader.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "tools/schemagen/SchemaError.h"
#include "tools/schemagen/ScriptText.h"

namespace dbu::schemagen {

namespace {

// The number of the current repetition of an Each element, as {n} stands for it.
struct Repetition {
    std::string number;  // empty outside Each
};

std::string Expand(std::string text, const Repetition& rep) {
    const std::string token = "{n}";
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        if (rep.number.empty()) throw SchemaError("'{n}' stands outside an Each element: " + text);
        text.replace(at, token.size(), rep.number);
        at += rep.number.size();
    }
    return text;
}

std::string Attr(const pugi::xml_node& node, const char* name, const Repetition& rep) {
    return Expand(node.attribute(name).value(), rep);
}

std::string Required(const pugi::xml_node& node, const char* name, const Repetition& rep) {
    std::string value = Attr(node, name, rep);
    if (value.empty()) throw SchemaError(std::string("A ") + node.name() + " element has no " + name + " attribute.");
    return value;
}

bool Flag(const pugi::xml_node& node, const char* name) {
    const std::string value = node.attribute(name).value();
    if (value.empty() || value == "no") return false;
    if (value == "yes") return true;
    throw SchemaError(std::string("Attribute ") + name + " of a " + node.name() + " element must be yes or no, not '" +
                      value + "'.");
}

int Number(const pugi::xml_node& node, const char* name) {
    const std::string text = node.attribute(name).value();
    int value = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%d%c", &value, &rest) != 1 || value < 0)
        throw SchemaError(std::string("Attribute ") + name + " of a " + node.name() +
                          " element must be a whole number, not '" + text + "'.");
    return value;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Names go into brackets and labels unquoted: letters, digits and underscores only.
std::string Name(const pugi::xml_node& node, const char* attribute, const Repetition& rep) {
    std::string name = Required(node, attribute, rep);
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            throw SchemaError(std::string("The name '") + name + "' of a " + node.name() +
                              " element holds more than letters, digits and underscores.");
    return name;
}

void CheckComment(const std::string& text, const std::string& where) {
    const std::string fault = CommentFault(text);
    if (!fault.empty()) throw SchemaError("The comment of " + where + " " + fault + ".");
}

Table ReadTable(const pugi::xml_node& node, const Repetition& rep) {
    Table table;
    table.name = Name(node, "name", rep);
    table.label = node.attribute("label") ? Name(node, "label", rep) : table.name;
    table.comment = Attr(node, "comment", rep);
    CheckComment(table.comment, "table " + table.name);
    table.key = Words(Attr(node, "key", rep));
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string kind = child.name();
        if (kind == "Column") {
            Column column;
            column.name = Name(child, "name", rep);
            column.type = Required(child, "type", rep);
            column.nullable = Flag(child, "null");
            column.identity = Flag(child, "identity");
            column.defaultValue = Attr(child, "default", rep);
            if (table.HasColumn(column.name))
                throw SchemaError("Table " + table.name + " has column " + column.name + " twice.");
            table.columns.push_back(std::move(column));
        } else if (kind == "Parent") {
            Link link;
            link.parent = Required(child, "table", rep);
            link.columns = Words(Required(child, "columns", rep));
            link.parentColumns = Words(Attr(child, "parentColumns", rep));
            if (link.parentColumns.empty()) link.parentColumns = link.columns;
            link.role = Attr(child, "role", rep);
            table.parents.push_back(std::move(link));
        } else if (kind == "SelfLink") {
            table.selfLink = Required(child, "column", rep);
        } else if (kind == "Row") {
            std::vector<std::pair<std::string, std::string>> row;
            for (const pugi::xml_attribute& a : child.attributes()) row.emplace_back(a.name(), a.value());
            table.rows.push_back(std::move(row));
        } else {
            throw SchemaError("Table " + table.name + " holds an unknown element " + kind + ".");
        }
    }
    return table;
}

Procedure ReadProcedure(const pugi::xml_node& node) {
    Procedure procedure;
    const Repetition none;
    procedure.id = Number(node, "id");
    procedure.name = Name(node, "name", none);
    procedure.expectedSets = Number(node, "sets");
    // Sets may be repeated by Each; parameters stand outside it.
    auto readSets = [&](auto&& self, const pugi::xml_node& parent, const Repetition& rep) -> void {
        for (const pugi::xml_node& child : parent.children()) {
            if (child.type() != pugi::node_element) continue;
            const std::string kind = child.name();
            if (kind == "Parameter" && rep.number.empty()) {
                procedure.parameters.push_back(
                    {Name(child, "name", rep), Required(child, "type", rep), Attr(child, "column", rep)});
            } else if (kind == "Set") {
                procedure.sets.push_back({Required(child, "table", rep), Attr(child, "where", rep),
                                          Attr(child, "from", rep), Attr(child, "role", rep)});
            } else if (kind == "Each") {
                const int count = Number(child, "count");
                for (int n = 1; n <= count; ++n) {
                    char number[16];
                    std::snprintf(number, sizeof number, "%02d", n);
                    self(self, child, Repetition{number});
                }
            } else {
                throw SchemaError("Procedure " + procedure.name + " holds an unexpected element " + kind + ".");
            }
        }
    };
    readSets(readSets, node, none);
    return procedure;
}

void ReadTopLevel(Schema& schema, const pugi::xml_node& parent, const Repetition& rep) {
    for (const pugi::xml_node& child : parent.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string kind = child.name();
        if (kind == "Table") {
            schema.tables.push_back(ReadTable(child, rep));
        } else if (kind == "Each") {
            const int count = Number(child, "count");
            for (int n = 1; n <= count; ++n) {
                char number[16];
                std::snprintf(number, sizeof number, "%02d", n);
                ReadTopLevel(schema, child, Repetition{number});
            }
        } else if (kind == "Code" && rep.number.empty()) {
            Code code{Required(child, "name", rep), Attr(child, "comment", rep), child.text().get()};
            CheckComment(code.comment, "code " + code.name);
            std::istringstream lines(code.text);
            for (std::string line; std::getline(lines, line);)
                if (const std::size_t dashes = line.find("--"); dashes != std::string::npos)
                    CheckComment(line.substr(dashes + 2), "a line of code " + code.name);
            schema.code.push_back(std::move(code));
        } else if (kind == "Procedure" && rep.number.empty()) {
            schema.procedures.push_back(ReadProcedure(child));
        } else {
            throw SchemaError("The description holds an unexpected element " + kind + ".");
        }
    }
}

void CheckColumns(const Table& table, const std::vector<std::string>& columns, const std::string& what) {
    for (const std::string& column : columns)
        if (!table.HasColumn(column))
            throw SchemaError("Table " + table.name + " has no column " + column + " (" + what + ").");
}

// Everything that names another table or a column must find it.
void CheckReferences(const Schema& schema) {
    std::set<std::string> names;
    for (const Table& table : schema.tables) {
        if (!names.insert(table.name).second) throw SchemaError("Table " + table.name + " is described twice.");
        if (table.columns.empty()) throw SchemaError("Table " + table.name + " has no columns.");
        CheckColumns(table, table.key, "its key");
        for (const Link& link : table.parents) {
            const Table& parent = schema.GetTable(link.parent);
            if (link.columns.size() != link.parentColumns.size())
                throw SchemaError("A link of table " + table.name + " to " + link.parent +
                                  " pairs a different number of columns.");
            CheckColumns(table, link.columns, "a link to " + link.parent);
            CheckColumns(parent, link.parentColumns, "a link from " + table.name);
        }
        if (!table.selfLink.empty()) {
            CheckColumns(table, {table.selfLink}, "its self link");
            if (table.key.size() != 1)
                throw SchemaError("Self-linked table " + table.name + " needs a key of one column.");
        }
        for (const auto& row : table.rows)
            for (const auto& [column, value] : row) CheckColumns(table, {column}, "a row");
    }
    std::set<int> ids;
    for (const Procedure& procedure : schema.procedures) {
        if (!ids.insert(procedure.id).second)
            throw SchemaError("Two procedures are written to script " + std::to_string(procedure.id) + ".");
        for (const DescribedSet& set : procedure.sets) {
            schema.GetTable(set.table);
            if (!set.from.empty()) schema.GetTable(set.from);
        }
    }
}

Schema ReadDocument(const pugi::xml_document& document) {
    const pugi::xml_node root = document.child("ProductSchema");
    if (!root) throw SchemaError("The description has no ProductSchema element.");
    Schema schema;
    schema.build = Number(root, "build");
    ReadTopLevel(schema, root, Repetition{});
    CheckReferences(schema);
    return schema;
}

}  // namespace

Schema ReadSchemaFile(const std::string& path) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(path.c_str());
    if (!parsed) throw SchemaError(path + ": " + parsed.description());
    try {
        return ReadDocument(document);
    } catch (const SchemaError& e) {
        throw SchemaError(path + ": " + e.what());
    }
}

Schema ReadSchemaText(const std::string& xml) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_string(xml.c_str());
    if (!parsed) throw SchemaError(std::string("The description is not well-formed XML: ") + parsed.description());
    return ReadDocument(document);
}

}  // namespace dbu::schemagen

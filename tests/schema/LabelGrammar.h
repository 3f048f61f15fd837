#pragma once

#include <optional>
#include <string>
#include <vector>

// The label of a bulk-load set, read as the product's client reads it: an optional
// traversed flag, then a bare table name or links "Child([c1],[c2])<-Parent" joined by
// commas, all naming the same child table.
namespace schematest {

struct LabelLink {
    std::vector<std::string> columns;
    std::string parent;
};

struct Label {
    bool traversed = false;
    std::string table;
    std::vector<LabelLink> links;  // empty: a bare name
};

// Empty when the text breaks the grammar.
std::optional<Label> ParseLabel(const std::string& text);

}  // namespace schematest

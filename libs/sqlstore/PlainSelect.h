#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Recognises the one query shape a keyset cursor can update: SELECT of plain column
// names FROM one table, nothing else (no *, expressions, aliases, WHERE, ORDER BY or
// comments). Anything else is not recognised, and its recordset is read-only.
namespace sqlstore {

struct PlainSelect {
    std::string select;                // the query without a trailing ';'
    std::string table;                 // the FROM name as written, e.g. dbo.[Client]
    std::vector<std::string> columns;  // each column's own name, unquoted, in select order
};

std::optional<PlainSelect> ParsePlainSelect(std::string_view query);

}  // namespace sqlstore

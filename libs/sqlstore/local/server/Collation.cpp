#include "libs/sqlstore/local/server/Collation.h"

#include <sqlite3.h>

#include <string>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/CaseFolding.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace {

std::string_view WithoutTrailingBlanks(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    return text.substr(0, end);
}

int Compare(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return CompareCollated(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(lengthA)),
                           std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(lengthB)));
}

}  // namespace

int CompareCollated(std::string_view a, std::string_view b) {
    return CompareFolded(WithoutTrailingBlanks(a), WithoutTrailingBlanks(b));
}

void RegisterCollation(sqlite3* db) {
    const std::string name(kCollation);
    if (sqlite3_create_collation_v2(db, name.c_str(), SQLITE_UTF8, nullptr, Compare, nullptr) != SQLITE_OK)
        throw tsql::errors::CollationNotRegistered();
}

}  // namespace sqlstore::local::server

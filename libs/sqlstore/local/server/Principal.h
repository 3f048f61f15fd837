#pragma once

#include <cstdint>
#include <string>

namespace sqlstore::local::server {

// What a server principal (sys.server_principals) and a database principal
// (sys.database_principals) keep alike; Type is the catalog's one-letter type code.
template <typename Type, Type kDefaultType>
struct PrincipalRow {
    std::int64_t principalId = 0;
    std::string name;
    Type type = kDefaultType;
    bool isFixedRole = false;
    std::string createDate;  // "YYYY-MM-DD HH:MM:SS.mmm", local time
    std::string modifyDate;

    char typeCode() const { return static_cast<char>(type); }
};

// A principal that every new catalog starts with, at SQL Server's id.
struct FixedPrincipal {
    std::int64_t id;
    const char* name;
    char type;
};

}  // namespace sqlstore::local::server

#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "libs/sqlstore/local/tds/ServerLimits.h"

namespace sqlstore::local::tds {

// What every connection of one served folder shares.
struct ConnectionSettings {
    std::filesystem::path folder;
    ServerLimits limits;
    // Each batch's and call's text in the log, through mask (secrets hidden); off: never.
    bool logStatements = false;
    std::function<std::string(const std::string&)> mask;
};

}  // namespace sqlstore::local::tds

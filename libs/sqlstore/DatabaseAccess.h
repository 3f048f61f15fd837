#pragma once

#include <memory>
#include <string_view>

#include "interfaces/sqlstore/sqlstore.h"
#include "libs/sqlstore/engine/Engine.h"

// Opens a DB::Database without connection details: from a connection text, or over a
// connection already made (the tests' engines).
namespace sqlstore {

struct DatabaseAccess {
    static std::unique_ptr<DB::Database> Open(std::string_view connectionText);
    static std::unique_ptr<DB::Database> Open(std::unique_ptr<engine::Connection> connection);
};

}  // namespace sqlstore

#include "libs/sqlstore/DatabaseAccess.h"

#include "libs/sqlstore/DatabaseImpl.h"
#include "libs/sqlstore/EngineCall.h"

namespace sqlstore {

std::unique_ptr<DB::Database> DatabaseAccess::Open(std::string_view connectionText) {
    return Open(ConnectOrRaise(connectionText));
}

std::unique_ptr<DB::Database> DatabaseAccess::Open(std::unique_ptr<engine::Connection> connection) {
    auto impl = std::make_unique<DB::Database::Impl>();
    impl->connection = std::move(connection);
    return std::unique_ptr<DB::Database>(new DB::Database(std::move(impl)));
}

}  // namespace sqlstore

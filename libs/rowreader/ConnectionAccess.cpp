#include "libs/rowreader/ConnectionAccess.h"

#include "libs/rowreader/ConnectionImpl.h"

namespace rowreader {

CConnection* ConnectionAccess::Wrap(std::unique_ptr<sqlstore::engine::Connection> connection) {
    auto impl = std::make_unique<CConnection::Impl>();
    impl->connection = std::move(connection);
    return new CConnection(std::move(impl));
}

}  // namespace rowreader

#include "interfaces/apputil/apputil.h"
#include "libs/sqlstore/DatabaseImpl.h"
#include "libs/sqlstore/EngineCall.h"

namespace DB {

Database::Database(const apputil::CConnectionDetails& details, bool bOpen) : m_pImpl(std::make_unique<Impl>()) {
    if (bOpen) m_pImpl->connection = sqlstore::ConnectOrRaise(details.GetConnectionString().str());
}

}  // namespace DB

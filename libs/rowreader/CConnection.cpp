#include "libs/rowreader/ConnectionImpl.h"
#include "platform/afx/CException.h"

namespace rowreader {

CConnection::CConnection(std::unique_ptr<Impl> pImpl) : m_pImpl(std::move(pImpl)) {}

CConnection::~CConnection() = default;

CConnection* CConnection::Create(const CString& strConnection) {
    auto impl = std::make_unique<Impl>();
    try {
        impl->connection = sqlstore::engine::openConnection(strConnection.str());
    } catch (const sqlstore::engine::EngineError& e) {
        // A refused connection is the framework's exception to rowreader's callers.
        throw new CTextException(CString(e.what()));
    }
    return new CConnection(std::move(impl));
}

void CConnection::Destroy(CConnection* pConnection) {
    delete pConnection;
}

}  // namespace rowreader

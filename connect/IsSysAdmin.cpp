#include "connect/IsSysAdmin.h"

#include "interfaces/rowreader/rowreader.h"
#include "platform/afx/CException.h"

namespace {

// Destroys the connection on every path, the exception's included.
struct ConnectionGuard {
    rowreader::CConnection* pConnection = nullptr;
    ~ConnectionGuard() {
        if (pConnection != nullptr) rowreader::CConnection::Destroy(pConnection);
    }
};

}  // namespace

bool IsSysAdmin(CString strConnection) {
    try {
        ConnectionGuard guard;
        guard.pConnection = rowreader::CConnection::Create(strConnection);
        rowreader::CBufferedRowList rows(guard.pConnection, "SELECT IS_SRVROLEMEMBER('sysadmin')");
        return rows.MoveFirst() && rows.GetFieldAsLong(0) != 0;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

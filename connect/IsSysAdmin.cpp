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
    CString refusal;
    return IsSysAdmin(std::move(strConnection), refusal);
}

bool IsHeldByAnotherUser(const CString& refusal) {
    return refusal.Find("is already open and can only have one user at a time") >= 0;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the test is given its own copy of the text
bool IsSysAdmin(CString strConnection, CString& refusal) {
    refusal.Empty();
    try {
        ConnectionGuard guard;
        guard.pConnection = rowreader::CConnection::Create(strConnection);
        rowreader::CBufferedRowList rows(guard.pConnection, "SELECT IS_SRVROLEMEMBER('sysadmin')");
        return rows.MoveFirst() && rows.GetFieldAsLong(0) != 0;
    } catch (CException* e) {
        char message[1024] = "";
        e->GetErrorMessage(message, sizeof message);
        refusal = message;
        e->Delete();
        return false;
    }
}

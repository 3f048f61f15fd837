#pragma once

#include <cstddef>
#include <memory>

#include "platform/afx/CString.h"

// A connection and the rows of one query, read whole. A refused connection raises a
// CException pointer; a server error in a query raises _com_error.
namespace rowreader {

struct ConnectionAccess;

class CConnection {
public:
    // The text from CConnectionDetails::GetConnectionString. Never returns null.
    static CConnection* Create(const CString& strConnection);
    static void Destroy(CConnection* pConnection);

    ~CConnection();
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    struct Impl;

private:
    friend class CBufferedRowList;
    friend struct ConnectionAccess;
    explicit CConnection(std::unique_ptr<Impl> pImpl);

    std::unique_ptr<Impl> m_pImpl;
};

// Holds every row of its query; usable after its connection is destroyed.
class CBufferedRowList {
public:
    CBufferedRowList(CConnection* pConnection, const CString& strSQL);
    ~CBufferedRowList();
    CBufferedRowList(const CBufferedRowList&) = delete;
    CBufferedRowList& operator=(const CBufferedRowList&) = delete;

    // Stands on the first row; false when there is none.
    bool MoveFirst();
    long GetFieldAsLong(long nIndex) const;       // 32-bit, as atol reads the text; NULL gives 0
    CString GetFieldAsString(long nIndex) const;  // NULL gives the empty text

    struct Rows;

private:
    std::unique_ptr<Rows> m_pRows;
    std::size_t m_nCurrent = 0;
};

}  // namespace rowreader

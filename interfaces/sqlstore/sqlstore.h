#pragma once

#include <memory>

#include "interfaces/apputil/apputil.h"
#include "platform/afx/CString.h"

namespace sqlstore {
struct DatabaseAccess;
}

// The data-access library: one server connection per Database; failures are raised as
// _com_error whose Description() is the server's message.
namespace DB {

class Database {
public:
    // bOpen true connects at once (every caller passes true); false gives a closed object.
    Database(const apputil::CConnectionDetails& details, bool bOpen);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Ends the connection (and exclusive use); destruction does the same.
    void Close();

    // Table Version must hold exactly one row.
    unsigned GetBuild();
    CString GetVersion();
    // Raise when no row of Version changed.
    void SetVersion(const CString& strVersion);
    void SetBuild(unsigned nBuild);

    // Runs one batch on this object's connection.
    void Execute(const CString& strSQL);

    // (true, false): single-user use for this connection until it ends, failing at once
    // while others use the database. bForce true ends the other users' connections,
    // rolling back their open work. (false, ...): multi-user use again.
    void SetExclusive(bool bExclusive, bool bForce);

    void AddEntryToUpgradeLog(const CString& strUserName, const CString& strVersion, unsigned nBuild);
    void AddFailedEntryToUpgradeLog(const CString& strUserName, const CString& strVersion, unsigned nBuild,
                                    const CString& strErrorMessage, const CString& strSQLStatement);

    // Adds the entry that marks a run as begun and not yet finished (strErrorMessage holds
    // the given text); returns its nUpgradeLogID.
    long AddUnfinishedEntryToUpgradeLog(const CString& strUserName, const CString& strVersion, unsigned nBuild,
                                        const CString& strErrorMessage);
    // The error text and statement of entry nUpgradeLogID; false when there is no such entry.
    bool SetUpgradeLogEntryTexts(long nUpgradeLogID, const CString& strErrorMessage, const CString& strSQLStatement);
    // The end of a complete run, in one transaction: Version and nBuild set; when bAddEntry,
    // a success entry (user, version, nEntryBuild); the run's unfinished entry deleted
    // (0: the run added none). Raises and changes nothing when that entry is gone or no row
    // of Version changes.
    void StampUpgrade(const CString& strVersion, unsigned nBuild, bool bAddEntry, const CString& strUserName,
                      unsigned nEntryBuild, long nUnfinishedEntryID);

    // True when UpgradeLog records a failed or an unfinished run.
    bool HoldsFailedUpgrade();
    // How many characters a text column of the database holds: -1 for the (max) and
    // large-text types and for a column that is not text, 0 when there is no such column.
    long GetColumnTextLength(const CString& strTable, const CString& strColumn);

    struct Impl;

private:
    friend class Recordset;
    friend struct sqlstore::DatabaseAccess;
    explicit Database(std::unique_ptr<Impl> pImpl);

    std::unique_ptr<Impl> m_pImpl;
};

// A query on a Database's connection, standing on its first row. A plain SELECT of
// columns from one table is updatable: SetFieldAs... writes the current row's column
// in the table. Any other query is read whole when it opens.
class Recordset {
public:
    Recordset(Database& database, const CString& strSQL);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool IsEOF() const;
    void MoveNext();

    long GetNumFields() const;
    CString GetName(long nIndex) const;
    bool IsNull(long nIndex) const;
    long GetFieldAsLong(long nIndex) const;       // 32-bit, as atol reads the text; NULL gives 0
    CString GetFieldAsString(long nIndex) const;  // NULL gives the empty text

    void SetFieldAsLong(long nIndex, long nValue);
    void SetFieldAsString(long nIndex, const CString& strValue);

    // True when UpgradeLog records a failed or an unfinished run.
    bool HoldsFailedUpgrade();
    // How many characters a text column of the database holds: -1 for the (max) and
    // large-text types and for a column that is not text, 0 when there is no such column.
    long GetColumnTextLength(const CString& strTable, const CString& strColumn);

    struct Impl;

private:
    std::unique_ptr<Impl> m_pImpl;
};

}  // namespace DB

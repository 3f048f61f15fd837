#include "libs/sqlstore/DatabaseImpl.h"

#include <cstdint>
#include <string>
#include <vector>

#include "libs/sqlstore/EngineCall.h"
#include "libs/sqlstore/FieldValue.h"
#include "libs/sqlstore/TsqlText.h"

namespace DB {

using sqlstore::engine::Value;

namespace {

// Builds compare as unsigned 32-bit numbers but live in an int column: the column keeps
// the same 32 bits, so every build reads back as it was written.
std::string BuildParameter(unsigned nBuild) {
    return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(nBuild)));
}

// The one row of [Version]; raises unless there is exactly one.
std::vector<Value> VersionRow(sqlstore::engine::Connection& connection) {
    const sqlstore::engine::BatchResult result = sqlstore::RunBatch(connection, sqlstore::tsql::SelectVersion);
    const std::size_t rows = result.resultSets.empty() ? 0 : result.resultSets.front().rows.size();
    if (rows != 1) {
        sqlstore::RaiseComError("Table Version must hold exactly one row; it holds " + std::to_string(rows) + ".");
    }
    const std::vector<Value>& row = result.resultSets.front().rows.front();
    if (row.size() < 2) sqlstore::RaiseComError("Table Version lacks the columns Version and nBuild.");
    return row;
}

void UpdateVersionRow(sqlstore::engine::Connection& connection, std::string_view update, const std::string& value,
                      const char* column) {
    const Value params[] = {value};
    const sqlstore::engine::BatchResult result = sqlstore::RunBatch(connection, update, params);
    if (result.rowsAffected <= 0)
        sqlstore::RaiseComError(std::string("Version.") + column + " was not set: table Version holds no row.");
}

// The first column of the first row of the first result set; null when there is none.
const Value* FirstField(const sqlstore::engine::BatchResult& result) {
    if (result.resultSets.empty() || result.resultSets.front().rows.empty() ||
        result.resultSets.front().rows.front().empty())
        return nullptr;
    return &result.resultSets.front().rows.front().front();
}

}  // namespace

sqlstore::engine::Connection& Database::Impl::Open() {
    if (!connection) sqlstore::RaiseComError("The database connection is closed.");
    return *connection;
}

std::string Database::Impl::NewCursorName() {
    return "dbu_recordset_" + std::to_string(++nextCursor);
}

void Database::Impl::End() noexcept {
    if (connection && exclusive) {
        try {
            connection->execute(sqlstore::tsql::SetMultiUser(connection->databaseName()));
        } catch (...) {
            // Ending the connection below ends single-user use on the server too.
        }
    }
    exclusive = false;
    connection.reset();
}

Database::Database(std::unique_ptr<Impl> pImpl) : m_pImpl(std::move(pImpl)) {}

Database::~Database() {
    m_pImpl->End();
}

void Database::Close() {
    m_pImpl->End();
}

unsigned Database::GetBuild() {
    return static_cast<unsigned>(sqlstore::FieldAsLong(VersionRow(m_pImpl->Open())[1]));
}

CString Database::GetVersion() {
    return sqlstore::FieldAsString(VersionRow(m_pImpl->Open())[0]);
}

void Database::SetVersion(const CString& strVersion) {
    UpdateVersionRow(m_pImpl->Open(), sqlstore::tsql::UpdateVersion, strVersion.str(), "Version");
}

void Database::SetBuild(unsigned nBuild) {
    UpdateVersionRow(m_pImpl->Open(), sqlstore::tsql::UpdateBuild, BuildParameter(nBuild), "nBuild");
}

void Database::Execute(const CString& strSQL) {
    // A statement whose macros were all cut out may be blank: there is nothing to send.
    if (strSQL.str().find_first_not_of(" \t\r\n\v\f") == std::string::npos) return;
    sqlstore::RunBatch(m_pImpl->Open(), strSQL.str());
}

void Database::SetExclusive(bool bExclusive, bool bForce) {
    sqlstore::engine::Connection& connection = m_pImpl->Open();
    if (bExclusive) {
        const std::string database = connection.databaseName();
        sqlstore::RunBatch(connection, bForce ? sqlstore::tsql::SetSingleUserForced(database)
                                              : sqlstore::tsql::SetSingleUser(database));
        m_pImpl->exclusive = true;
    } else if (m_pImpl->exclusive) {
        sqlstore::RunBatch(connection, sqlstore::tsql::SetMultiUser(connection.databaseName()));
        m_pImpl->exclusive = false;
    }
}

void Database::AddEntryToUpgradeLog(const CString& strUserName, const CString& strVersion, unsigned nBuild) {
    const Value params[] = {strUserName.str(), strVersion.str(), BuildParameter(nBuild)};
    sqlstore::RunBatch(m_pImpl->Open(), sqlstore::tsql::InsertUpgradeLogEntry, params);
}

void Database::AddFailedEntryToUpgradeLog(const CString& strUserName, const CString& strVersion, unsigned nBuild,
                                          const CString& strErrorMessage, const CString& strSQLStatement) {
    const Value params[] = {strUserName.str(), strVersion.str(), BuildParameter(nBuild), strErrorMessage.str(),
                            strSQLStatement.str()};
    sqlstore::RunBatch(m_pImpl->Open(), sqlstore::tsql::InsertFailedUpgradeLogEntry, params);
}

long Database::AddUnfinishedEntryToUpgradeLog(const CString& strUserName, const CString& strVersion, unsigned nBuild,
                                              const CString& strErrorMessage) {
    const Value params[] = {strUserName.str(), strVersion.str(), BuildParameter(nBuild), strErrorMessage.str()};
    const sqlstore::engine::BatchResult result =
        sqlstore::RunBatch(m_pImpl->Open(), sqlstore::tsql::InsertUnfinishedUpgradeLogEntry, params);
    const sqlstore::engine::ResultSet* ids = result.resultSets.empty() ? nullptr : &result.resultSets.back();
    if (ids == nullptr || ids->rows.size() != 1 || ids->rows.front().empty() || !ids->rows.front().front())
        sqlstore::RaiseComError("UpgradeLog gave no nUpgradeLogID for the new entry.");
    return sqlstore::FieldAsLong(ids->rows.front().front());
}

bool Database::SetUpgradeLogEntryTexts(long nUpgradeLogID, const CString& strErrorMessage,
                                       const CString& strSQLStatement) {
    const Value params[] = {strErrorMessage.str(), strSQLStatement.str(), std::to_string(nUpgradeLogID)};
    return sqlstore::RunBatch(m_pImpl->Open(), sqlstore::tsql::UpdateUpgradeLogEntryTexts, params).rowsAffected > 0;
}

void Database::StampUpgrade(const CString& strVersion, unsigned nBuild, bool bAddEntry, const CString& strUserName,
                            unsigned nEntryBuild, long nUnfinishedEntryID) {
    sqlstore::engine::Connection& connection = m_pImpl->Open();
    sqlstore::RunBatch(connection, sqlstore::tsql::BeginTransaction);
    try {
        if (nUnfinishedEntryID != 0) {
            const Value id[] = {std::to_string(nUnfinishedEntryID)};
            if (sqlstore::RunBatch(connection, sqlstore::tsql::DeleteUpgradeLogEntry, id).rowsAffected != 1)
                sqlstore::RaiseComError("The database was not stamped: the entry of this upgrade in UpgradeLog (" +
                                        std::to_string(nUnfinishedEntryID) + ") is gone.");
        }
        UpdateVersionRow(connection, sqlstore::tsql::UpdateVersion, strVersion.str(), "Version");
        UpdateVersionRow(connection, sqlstore::tsql::UpdateBuild, BuildParameter(nBuild), "nBuild");
        if (bAddEntry) {
            const Value entry[] = {strUserName.str(), strVersion.str(), BuildParameter(nEntryBuild)};
            sqlstore::RunBatch(connection, sqlstore::tsql::InsertUpgradeLogEntry, entry);
        }
        sqlstore::RunBatch(connection, sqlstore::tsql::CommitTransaction);
    } catch (...) {
        try {
            connection.execute(sqlstore::tsql::RollbackTransaction);
        } catch (...) {
            // The server has rolled it back already.
        }
        throw;
    }
}

bool Database::HoldsFailedUpgrade() {
    sqlstore::engine::Connection& connection = m_pImpl->Open();
    auto count = [&](std::string_view query) {
        const sqlstore::engine::BatchResult result = sqlstore::RunBatch(connection, query);
        const Value* field = FirstField(result);
        return field != nullptr && *field ? sqlstore::FieldAsLong(*field) : 0L;
    };
    if (count(sqlstore::tsql::CountErrorMessageColumns) == 0) return false;
    return count(sqlstore::tsql::CountFailedUpgradeLogEntries) > 0;
}

long Database::GetColumnTextLength(const CString& strTable, const CString& strColumn) {
    const Value params[] = {strTable.str(), strColumn.str()};
    const sqlstore::engine::BatchResult result =
        sqlstore::RunBatch(m_pImpl->Open(), sqlstore::tsql::SelectColumnTextLength, params);
    const Value* length = FirstField(result);
    if (length == nullptr) return 0;
    if (!*length) return -1;
    const long characters = sqlstore::FieldAsLong(*length);
    // text and ntext report their 2 GB limit, the (max) types -1: neither bounds a setting.
    return characters <= 0 || characters >= 1073741823 ? -1 : characters;
}

}  // namespace DB

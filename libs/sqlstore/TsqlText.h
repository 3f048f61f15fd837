#pragma once

#include <string>
#include <string_view>

// The fixed T-SQL texts the data-access layer sends through engine::Connection::execute.
// They are the same for every engine; values always travel as '?' parameters.
namespace sqlstore::tsql {

// [name], with every ']' inside doubled: a name can never end its brackets early.
std::string BracketName(std::string_view name);

// Single-user use for this connection. NO_WAIT: fails at once while others use the
// database instead of rolling back their work; the same line as the generated script's.
std::string SetSingleUser(std::string_view database);
// The same, ending the other users' connections and rolling back their open work.
std::string SetSingleUserForced(std::string_view database);
std::string SetMultiUser(std::string_view database);

// The one row of [Version]: column 0 is the version text, column 1 the build.
inline constexpr std::string_view SelectVersion = "SELECT [Version], [nBuild] FROM [Version]";
inline constexpr std::string_view UpdateVersion = "UPDATE [Version] SET [Version] = ?";
inline constexpr std::string_view UpdateBuild = "UPDATE [Version] SET [nBuild] = ?";

// Parameters: user name, version, build. Names neither strSQLStatement nor
// strErrorMessage, so it works before the runner has added those columns.
inline constexpr std::string_view InsertUpgradeLogEntry =
    "INSERT INTO [UpgradeLog] ([strUserName], [strVersion], [nBuild]) VALUES (?, ?, ?)";
// Parameters: user name, version, build, error text, statement.
inline constexpr std::string_view InsertFailedUpgradeLogEntry =
    "INSERT INTO [UpgradeLog] ([strUserName], [strVersion], [nBuild], [strErrorMessage], [strSQLStatement]) "
    "VALUES (?, ?, ?, ?, ?)";
// Parameters: user name, version, build, error text. Answers the new row's nUpgradeLogID.
inline constexpr std::string_view InsertUnfinishedUpgradeLogEntry =
    "INSERT INTO [UpgradeLog] ([strUserName], [strVersion], [nBuild], [strErrorMessage]) VALUES (?, ?, ?, ?); "
    "SELECT CAST(SCOPE_IDENTITY() AS int)";
// Parameters: error text, statement, nUpgradeLogID.
inline constexpr std::string_view UpdateUpgradeLogEntryTexts =
    "UPDATE [UpgradeLog] SET [strErrorMessage] = ?, [strSQLStatement] = ? WHERE [nUpgradeLogID] = ?";
// Parameter: nUpgradeLogID.
inline constexpr std::string_view DeleteUpgradeLogEntry = "DELETE FROM [UpgradeLog] WHERE [nUpgradeLogID] = ?";

// Whether UpgradeLog has the column that holds a failed run's error text.
inline constexpr std::string_view CountErrorMessageColumns =
    "SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND COLUMN_NAME = "
    "'strErrorMessage'";
// Failed and unfinished runs alike hold an error text.
inline constexpr std::string_view CountFailedUpgradeLogEntries =
    "SELECT COUNT(*) FROM [UpgradeLog] WHERE DATALENGTH([strErrorMessage]) > 0";
// Parameters: table, column. No row: no such column; NULL: not a text column.
inline constexpr std::string_view SelectColumnTextLength =
    "SELECT CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = ? AND COLUMN_NAME = ?";

inline constexpr std::string_view BeginTransaction = "BEGIN TRANSACTION";
inline constexpr std::string_view CommitTransaction = "COMMIT TRANSACTION";
inline constexpr std::string_view RollbackTransaction = "ROLLBACK TRANSACTION";

// An updatable recordset: a keyset cursor fixes the set of rows at OPEN, so a row
// updated through it is never fetched again. GLOBAL: it lives across the batches of the
// connection. The cursor name is one of ours (letters, digits, '_'), never outside input.
std::string DeclareUpdateCursor(std::string_view cursor, std::string_view select);
std::string OpenCursor(std::string_view cursor);
std::string FetchNext(std::string_view cursor);
// Parameter: the new value. table is the FROM of the cursor's SELECT as written there;
// column is bracketed here.
std::string UpdateCurrentRow(std::string_view cursor, std::string_view table, std::string_view column);
std::string CloseCursor(std::string_view cursor);
std::string DeallocateCursor(std::string_view cursor);

}  // namespace sqlstore::tsql

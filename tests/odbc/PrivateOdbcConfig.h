#pragma once

#include <filesystem>
#include <string>

// The driver manager of the tests reads only files written here: an odbcinst.ini that
// registers "SQLite3" and "FreeTDS" by their driver files, an empty odbc.ini and an empty
// freetds.conf, so no test reads or touches /etc or the user's own files.
namespace odbctest {

// Writes the folder and points ODBCSYSINI, ODBCINSTINI, ODBCINI and FREETDSCONF at it;
// once per process, before the first ODBC call. Returns the folder.
const std::filesystem::path& UsePrivateOdbcConfig();

// A fresh empty folder under the private one, for database files.
std::filesystem::path FreshFolder(const std::string& stem);

inline constexpr const char* SqliteDriverFile = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
inline constexpr const char* FreeTdsDriverFile = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

}  // namespace odbctest

#pragma once

#include <string_view>

namespace sqlstore::odbc {

// The ODBC drivers whose connection keys we know. The driver's registered name (or the
// file it names) tells them apart; anything else is "generic": a driver and a Database.
enum class DriverFamily {
    FreeTds,
    Microsoft17,  // ODBC Driver 17 for SQL Server: no Encrypt=strict
    Microsoft18,  // ODBC Driver 18 and later
    Generic,
};

DriverFamily DriverFamilyOf(std::string_view driverName);

}  // namespace sqlstore::odbc

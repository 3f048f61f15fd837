#include "libs/sqlstore/odbc/DriverFamily.h"

#include <string>

#include "platform/afx/NoCase.h"

namespace sqlstore::odbc {

namespace {

std::string Lower(std::string_view text) {
    return dbu::AsciiLower(text);
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

DriverFamily DriverFamilyOf(std::string_view driverName) {
    const std::string name = Lower(driverName);
    if (Contains(name, "freetds") || Contains(name, "libtdsodbc")) return DriverFamily::FreeTds;
    // "ODBC Driver 17 for SQL Server", or its file libmsodbcsql-17.*.so
    const bool microsoft =
        (Contains(name, "odbc driver") && Contains(name, "sql server")) || Contains(name, "msodbcsql");
    if (microsoft)
        return (Contains(name, "driver 17") || Contains(name, "msodbcsql-17") || Contains(name, "msodbcsql17"))
                   ? DriverFamily::Microsoft17
                   : DriverFamily::Microsoft18;
    return DriverFamily::Generic;
}

}  // namespace sqlstore::odbc

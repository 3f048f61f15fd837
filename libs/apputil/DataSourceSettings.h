#pragma once

#include <string>

#include "interfaces/apputil/apputil.h"

namespace apputil {

// A login of a data source; both parts empty when the file names none.
struct DataSourceLogin {
    std::string name;
    std::string password;
};

}  // namespace apputil

// One data source as the configuration file gives it, checked and completed with defaults.
struct apputil::CDataSourceXML::Settings {
    std::string name;
    std::string engine;        // "local" or "odbc"
    std::string database;

    // local engine: the server's folder, absolute
    std::string serverFolder;

    // odbc engine
    std::string driver;
    std::string host;
    std::string port;          // empty: the driver's default
    std::string instance;
    std::string encrypt = "yes";                 // "strict", "yes" or "no"
    std::string trustServerCertificate = "no";   // "yes" or "no"
    std::string loginTimeout = "15";             // seconds

    DataSourceLogin adminUser;
    DataSourceLogin standardUser;
    DataSourceLogin dataMiningUser;
    std::string sqlAdminName;
};

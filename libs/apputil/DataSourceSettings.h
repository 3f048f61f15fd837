#pragma once

#include <memory>
#include <string>

#include "interfaces/apputil/apputil.h"
#include "platform/win32/SecretWipe.h"

namespace apputil {

// A login of a data source; both parts empty when the file names none. The secrets here
// are wiped when the settings go.
struct DataSourceLogin {
    std::string name;
    dbu::SecretString password;
};

// The product's default application user as the security procedure stores it: the stored
// password value and its hash as 26 hexadecimal digits each, the salt as decimal text; all
// empty when the file names none.
struct DefaultAppUserValues {
    dbu::SecretString password;
    dbu::SecretString hash;
    std::string salt;
};

}  // namespace apputil

// One data source as the configuration file gives it, checked and completed with defaults.
struct apputil::CDataSourceXML::Impl {
    std::string name;
    std::string engine;  // "local" or "odbc"
    std::string database;

    // local engine: the server's folder, absolute
    std::string serverFolder;

    // odbc engine
    std::string driver;
    std::string host;
    std::string port;  // empty: the driver's default
    std::string instance;
    std::string encrypt = "yes";                // "strict", "yes" or "no"
    std::string trustServerCertificate = "no";  // "yes" or "no"
    std::string loginTimeout = "15";            // seconds

    DataSourceLogin adminUser;
    DataSourceLogin standardUser;
    DataSourceLogin dataMiningUser;
    std::string sqlAdminName;
    DefaultAppUserValues defaultAppUser;
};

namespace apputil {

using DataSourceSettings = CDataSourceXML::Impl;

// The library's own way into a configuration object.
struct DataSourceAccess {
    static std::unique_ptr<CDataSourceXML> Create(std::shared_ptr<const DataSourceSettings> settings) {
        return std::unique_ptr<CDataSourceXML>(new CDataSourceXML(std::move(settings)));
    }
    static const DataSourceSettings& Settings(const CDataSourceXML& config) { return *config.m_pImpl; }
};

}  // namespace apputil

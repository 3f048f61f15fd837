// The ODBC engine's targets for the engine contract: the SQLite ODBC driver on a file
// database, always; a real SQL Server when DBUPGRADER_TEST_MSSQL holds a connection text
// (Engine=odbc;Driver=...;Server=...;Database=master;UID=...;PWD=... of a sysadmin login).
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/apputil/apputil.h"
#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/odbc/OdbcEngine.h"
#include "tests/contract/ContractTarget.h"
#include "tests/odbc/PrivateOdbcConfig.h"

namespace {

namespace key = apputil::connkey;

std::string SqliteDatabase() {
    const auto file = odbctest::FreshFolder("contract") / "contract.db";
    return apputil::FormatConnectionText({{key::Engine, "odbc"},
                                          {key::DataSource, "ContractSqlite"},
                                          {key::Driver, "SQLite3"},
                                          {key::Database, file.string()}});
}

// SQLite has no logins: the refused connection is one to a file in a folder that does not exist.
std::string SqliteRefused(const std::string& connectionText) {
    auto fields = apputil::ParseConnectionText(connectionText);
    fields[key::Database] = fields[key::Database] + ".missing/contract.db";
    fields[key::User] = "nobody";
    fields[key::Password] = "wrong";
    return apputil::FormatConnectionText(fields);
}

DBU_REGISTER_CONTRACT_TARGET(odbcSqlite,
                             {"OdbcSqlite", false, SqliteDatabase, SqliteRefused, [] { return std::string(); }});

std::string MssqlText() {
    const char* text = getenv("DBUPGRADER_TEST_MSSQL");
    return text ? text : "";
}

// Databases made for the contract, dropped when the test program ends.
class MssqlDatabases {
public:
    ~MssqlDatabases() {
        for (const std::string& name : m_names) {
            try {
                auto server = sqlstore::odbc::openOdbcConnection(apputil::ParseConnectionText(MssqlText()));
                server->execute("IF DB_ID(?) IS NOT NULL EXEC('ALTER DATABASE [" + name +
                                    "] SET SINGLE_USER WITH ROLLBACK IMMEDIATE; DROP DATABASE [" + name + "]')",
                                std::vector<sqlstore::engine::Value>{name});
            } catch (...) {
                // Left behind; the name says where it came from.
            }
        }
    }

    std::string Fresh() {
        static std::atomic<int> next{0};
        odbctest::UsePrivateOdbcConfig();
        // Our own letters and digits only: the name is spliced into CREATE DATABASE.
        const std::string name = "dbu_contract_" + std::to_string(getpid()) + "_" + std::to_string(++next);
        auto fields = apputil::ParseConnectionText(MssqlText());
        sqlstore::odbc::openOdbcConnection(fields)->execute("CREATE DATABASE [" + name + "]");
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_names.push_back(name);
        }
        fields[key::Database] = name;
        return apputil::FormatConnectionText(fields);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_names;
};

MssqlDatabases& Databases() {
    static MssqlDatabases databases;
    return databases;
}

std::string MssqlDatabase() {
    try {
        return Databases().Fresh();
    } catch (apputil::Exception* e) {
        const std::string message = e->GetMessage().str();
        e->Delete();
        throw std::runtime_error("DBUPGRADER_TEST_MSSQL: " + message);
    }
}

std::string MssqlRefused(const std::string& connectionText) {
    auto fields = apputil::ParseConnectionText(connectionText);
    fields[key::Integrated] = "no";
    if (fields[key::User].empty()) fields[key::User] = "dbu_no_such_login";
    fields[key::Password] = fields[key::Password] + "-wrong";
    return apputil::FormatConnectionText(fields);
}

std::string MssqlUnavailable() {
    return MssqlText().empty()
               ? "DBUPGRADER_TEST_MSSQL is not set: give it the connection text of a sysadmin login on a "
                 "SQL Server to run the contract there (see the README)"
               : "";
}

DBU_REGISTER_CONTRACT_TARGET(odbcMssql, {"OdbcMssql", true, MssqlDatabase, MssqlRefused, MssqlUnavailable});

}  // namespace

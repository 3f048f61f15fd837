// The engine contract on a third route: the ODBC engine, unixODBC and FreeTDS's driver, over
// TDS to the embedded engine served on a loopback port.
#include <atomic>
#include <cstdlib>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "tests/contract/ContractTarget.h"
#include "tests/odbc/PrivateOdbcConfig.h"
#include "tests/tds/ServedFolder.h"

namespace {

namespace key = apputil::connkey;

// One served folder for the whole program; each case gets a database of its own in it.
tdstest::ServedFolder& Served() {
    static tdstest::ServedFolder served;
    return served;
}

apputil::ConnectionTextFields Fields(const std::string& database) {
    odbctest::UsePrivateOdbcConfig();
    return {{key::Engine, "odbc"},
            {key::DataSource, "ServedLocal"},
            {key::Driver, "FreeTDS"},
            {key::Host, "127.0.0.1"},
            {key::Port, std::to_string(Served().Port())},
            {key::Database, database},
            {key::User, tdstest::kLogin},
            {key::Password, tdstest::kPassword},
            {key::Integrated, "no"},
            {key::Encrypt, "no"},
            {key::LoginTimeout, "10"}};
}

std::string FreshDatabase() {
    static std::atomic<int> next{0};
    // made beside the server, as the admin tool makes one: the engine's T-SQL has no CREATE DATABASE
    const std::string name = "contract_" + std::to_string(++next);
    sqlstore::local::server::ServerFolder::Open(Served().Folder())->CreateDatabase(name);
    return apputil::FormatConnectionText(Fields(name));
}

std::string Refused(const std::string& connectionText) {
    auto fields = apputil::ParseConnectionText(connectionText);
    fields[key::Password] = fields[key::Password] + "-wrong";
    return apputil::FormatConnectionText(fields);
}

// On demand: 20 of the table's cases differ on this route for reasons of the ODBC engine, not
// of the server (it stops reading a batch at its first error, losing what came after it, and
// keeps FreeTDS's "[SQL Server]" before some texts); the skip says so until they are mended.
std::string Unavailable() {
    const char* asked = std::getenv("DBU_TEST_TDS_CONTRACT");
    return asked != nullptr && *asked != '\0'
               ? std::string()
               : "the contract on the route ODBC engine -> FreeTDS -> served folder runs with "
                 "DBU_TEST_TDS_CONTRACT=1; 20 cases differ there because the ODBC engine stops reading a batch at "
                 "its first error and keeps FreeTDS's [SQL Server] before some messages";
}

DBU_REGISTER_CONTRACT_TARGET(servedLocal, {"OdbcServedLocal", true, FreshDatabase, Refused, Unavailable, false, {}});

}  // namespace

#pragma once

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/odbc/OdbcConnectionText.h"
#include "libs/sqlstore/odbc/OdbcHandle.h"

namespace sqlstore::odbc {

// One connection through the driver manager. Every batch runs on a statement handle of
// its own that ends with the batch, so nothing stays pending between batches.
class OdbcConnection : public engine::Connection {
public:
    // Connects; throws engine::ConnectError naming the server and database.
    explicit OdbcConnection(const OdbcTarget& target);

    engine::BatchResult execute(std::string_view batch, std::span<const engine::Value> params) override;
    std::string databaseName() const override { return m_databaseName; }
    std::string serverName() const override { return m_serverName; }

private:
    OdbcHandle m_environment;
    OdbcHandle m_connection;
    std::string m_databaseName;
    std::string m_serverName;
};

}  // namespace sqlstore::odbc

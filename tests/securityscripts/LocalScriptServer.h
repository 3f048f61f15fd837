#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "tests/securityscripts/SecurityConfiguration.h"
#include "tests/support/ProductDatabase.h"
#include "tests/support/ToolServer.h"

namespace sectest {

using dbutest::Table;
using sqlstore::engine::BatchResult;
using sqlstore::engine::Connection;
using sqlstore::engine::EngineError;

// The product database on a fresh local server, with what the security scripts expect
// around it: the product administrator as a sysadmin login, the SQL Server administrator
// login, and stand-ins for the companion procedures that the security scripts grant.
class LocalScriptServer : public ::testing::Test {
protected:
    void SetUp() override {
        db.CreateLogin(kAdmin, kAdminPassword);
        db.Execute(std::string("ALTER SERVER ROLE [sysadmin] ADD MEMBER [") + kAdmin + "]");
        db.CreateLogin(kSqlAdmin, "Sa-pw");
        db.RunFile(DBU_SECURITY_FIXTURES "/companions.sql");
        admin = &db.Admin();
    }

    // program: the client program's name the connection gives the server, if any.
    std::unique_ptr<Connection> Connect(const std::string& user, const std::string& password,
                                        const std::string& program = {}, const std::string& database = {}) const {
        return db.Connect(user, password, program, database);
    }

    // The server's own version text, as the server tool sets it.
    void SetProductVersion(const std::string& version) const {
        dbutest::Tool({"set-product-version", db.LocalServer().Folder().string(), version});
    }

    std::vector<std::string> Batches(int id, const dbutest::ScriptEdit& edit = {}) const {
        return db.Batches(static_cast<UINT>(id), edit);
    }
    std::vector<std::string> Run(const std::vector<std::string>& batches) { return db.Run(batches); }
    std::vector<std::string> RunScript(int id) { return db.RunScript(static_cast<UINT>(id)); }
    std::string Field(const std::string& query) { return db.Field(query); }
    Table Rows(const std::string& query) { return db.Rows(query); }
    static std::string ErrorOf(Connection& connection, const std::string& batch) {
        return dbutest::ProductDatabase::ErrorOf(connection, batch);
    }

    dbutest::ProductDatabase db;
    Connection* admin = nullptr;
};

}  // namespace sectest

#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/engine/Engine.h"
#include "plan/CUpgradePlanBase.h"
#include "plan/LoadSqlScript.h"
#include "tests/securityscripts/ScriptFiles.h"
#include "tests/securityscripts/SecurityConfiguration.h"
#include "tests/support/ToolServer.h"

namespace sectest {

using sqlstore::engine::BatchResult;
using sqlstore::engine::Connection;
using sqlstore::engine::EngineError;

class ExpandingApp : public CUpgradePlanBase {};

// A fresh local server per test: the administrator, the SQL Server administrator login, and
// the product database made from the product schema with stand-ins for the companion
// procedures that the security scripts grant.
class LocalScriptServer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "dbu-security-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_server = (m_root / "server").string();
        dbutest::Tool({"create-server", m_server});
        dbutest::Tool({"add-login", m_server, kAdmin}, std::string(kAdminPassword) + "\n");
        dbutest::Tool({"grant-sysadmin", m_server, kAdmin});
        dbutest::Tool({"add-login", m_server, kSqlAdmin}, "Sa-pw\n");
        dbutest::Tool({"create-database", m_server, kDatabase});
        dbutest::Tool({"run-script", m_server, kDatabase, DBU_PRODUCT_SCHEMA});
        dbutest::Tool({"run-script", m_server, kDatabase, DBU_SECURITY_FIXTURES "/companions.sql"});
        admin = Connect(kAdmin, kAdminPassword);
    }

    void TearDown() override {
        admin.reset();
        std::error_code ignored;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
    }

    // program: the client program's name the connection gives the server, if any.
    std::unique_ptr<Connection> Connect(const std::string& user, const std::string& password,
                                        const std::string& program = {}, const std::string& database = kDatabase) const {
        apputil::ConnectionTextFields fields;
        fields[apputil::connkey::Engine] = "local";
        fields[apputil::connkey::ServerFolder] = m_server;
        fields[apputil::connkey::Database] = database;
        if (!program.empty()) fields["APP"] = program;
        fields[apputil::connkey::User] = user;
        fields[apputil::connkey::Password] = password;
        fields[apputil::connkey::Integrated] = "no";
        return sqlstore::engine::openConnection(apputil::FormatConnectionText(fields));
    }

    void CreateDatabase(const std::string& name) const { dbutest::Tool({"create-database", m_server, name}); }

    void SetProductVersion(const std::string& version) const {
        dbutest::Tool({"set-product-version", m_server, version});
    }

    // The embedded script's batches, expanded with the test configuration; edit, when given,
    // changes the text before expansion.
    static std::vector<std::string> Batches(int id, void (*edit)(CString&) = nullptr) {
        CString text = LoadSqlScript(static_cast<UINT>(id));
        EXPECT_FALSE(text.IsEmpty()) << "no embedded script " << id;
        if (edit) edit(text);
        ExpandingApp app;
        app.m_strDatabaseName = kDatabase;
        app.ExpandPlaceholders(text);
        return Split(text.str());
    }

    // Runs the batches as the runner does: blank entries and markers passed over. The
    // messages of all batches; a failing batch fails the test with the server's text.
    std::vector<std::string> Run(const std::vector<std::string>& batches) {
        std::vector<std::string> messages;
        for (const std::string& batch : batches) {
            CString trimmed(batch);
            trimmed.Trim();
            if (trimmed.IsEmpty() || trimmed == "**NO_TRANSACTION**" || trimmed == "**WITH_TRANSACTION**") continue;
            try {
                BatchResult result = admin->execute(batch);
                messages.insert(messages.end(), result.messages.begin(), result.messages.end());
            } catch (const EngineError& error) {
                ADD_FAILURE() << error.what() << "\nin the batch:\n" << batch;
                return messages;
            }
        }
        return messages;
    }

    std::vector<std::string> RunScript(int id) { return Run(Batches(id)); }

    // The first field of the first row, "<no row>" without one, "NULL" for NULL.
    std::string Field(const std::string& query) {
        BatchResult result = admin->execute(query);
        if (result.resultSets.empty() || result.resultSets.back().rows.empty()) return "<no row>";
        const auto& value = result.resultSets.back().rows.front().front();
        return value ? *value : "NULL";
    }

    // Every row of the last result, its fields joined by tabs.
    std::vector<std::string> Rows(const std::string& query) {
        BatchResult result = admin->execute(query);
        std::vector<std::string> rows;
        if (result.resultSets.empty()) return rows;
        for (const auto& row : result.resultSets.back().rows) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "\t" : "") + row[i].value_or("NULL");
            rows.push_back(line);
        }
        return rows;
    }

    // The server's error text for a batch run by the connection, or "" when it succeeds.
    static std::string ErrorOf(Connection& connection, const std::string& batch) {
        try {
            connection.execute(batch);
        } catch (const EngineError& error) {
            return error.what();
        }
        return {};
    }

    std::unique_ptr<Connection> admin;

private:
    std::filesystem::path m_root;
    std::string m_server;
};

}  // namespace sectest

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "interfaces/sqlstore/sqlstore.h"
#include "libs/sqlstore/engine/Engine.h"
#include "platform/afx/CString.h"
#include "platform/afx/Types.h"
#include "tests/local/LocalServerFixture.h"

// A product database made by resources/schema/Product.sql, on which the embedded scripts
// run as the program runs them, and what they leave is read back. It stands on a fresh
// local server, or in a scratch database on the SQL Server that DBUPGRADER_TEST_MSSQL
// names (the connection text of a sysadmin login, as for the engine contract).
namespace dbutest {

enum class ProductEngine { Local, SqlServer };

// The engines the script tests run on: the local one, and SQL Server when it is named.
std::vector<ProductEngine> ProductEngines();
// Why SQL Server is not among them; empty when it is.
std::string SqlServerUnavailable();
std::string EngineName(ProductEngine engine);
inline void PrintTo(ProductEngine engine, std::ostream* out) {
    *out << EngineName(engine);
}

using Row = std::vector<std::string>;
using Table = std::vector<Row>;

std::string SourcePath(const std::string& relative);
std::string ReadFile(const std::string& path);
// The embedded script's text as the program's loader gives it.
std::string ScriptText(UINT id);
// A text cut by the program's splitter, nothing trimmed or dropped.
std::vector<std::string> SplitBatches(const std::string& text);
// The lines of a CR LF text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// Changes a script's text before its placeholders are expanded.
using ScriptEdit = std::function<void(CString&)>;

class ProductDatabase {
public:
    explicit ProductDatabase(ProductEngine engine = ProductEngine::Local);
    // A local product database with more in it: prepare runs on a product database once per
    // test run (its failures are that test's), and the server is copied for each database made
    // so. name and inputs tell such databases apart, inputs naming the files prepare reads.
    ProductDatabase(const std::string& name, pristine::Key inputs,
                    const std::function<void(ProductDatabase&)>& prepare);
    ~ProductDatabase();
    ProductDatabase(const ProductDatabase&) = delete;
    ProductDatabase& operator=(const ProductDatabase&) = delete;

    ProductEngine Engine() const { return m_engine; }
    const std::string& Name() const { return m_name; }
    // The sysadmin login's connection text, or another login's; program: the client
    // program's name the connection gives the server.
    std::string ConnectionText(const std::string& user = {}, const std::string& password = {},
                               const std::string& program = {}, const std::string& database = {}) const;
    std::unique_ptr<sqlstore::engine::Connection> Connect(const std::string& user = {},
                                                          const std::string& password = {},
                                                          const std::string& program = {},
                                                          const std::string& database = {}) const;
    std::unique_ptr<DB::Database> OpenDatabase() const;
    // The sysadmin connection every batch of this fixture runs on.
    sqlstore::engine::Connection& Admin() { return *m_admin; }

    // The embedded script as the upgrade list carries it: loaded by the program's loader,
    // its placeholders expanded by the program for this database (from the process's
    // data-source configuration), cut by the program's splitter.
    std::vector<std::string> Batches(UINT id, const ScriptEdit& edit = {}) const;
    // The upgrade list the program's manifest reader builds for this database from the
    // manifest, as from databaseBuild: the manifest's steps, then every embedded script.
    std::vector<std::string> UpgradeList(const std::string& manifest, UINT databaseBuild) const;
    // Runs the batches as the runner does: each trimmed, blank ones and markers passed
    // over. A failing batch fails the test with the server's text and ends the run.
    // The messages of the batches run.
    std::vector<std::string> Run(const std::vector<std::string>& batches, const std::string& what = "script");
    std::vector<std::string> RunScript(UINT id);
    // A script file, cut at its GO lines and run the same way; nothing expanded.
    void RunFile(const std::string& path);

    sqlstore::engine::BatchResult Execute(const std::string& batch);
    // Every result set of the batch, NULL as "NULL".
    std::vector<Table> Results(const std::string& batch);
    // The rows of the batch's last result set.
    Table Rows(const std::string& batch);
    // The column names of the batch's last result set.
    std::vector<std::string> Columns(const std::string& batch);
    // The first field of the last result set, "<no row>" without one.
    std::string Field(const std::string& batch);
    // The server's error text for the batch, empty when it succeeds.
    std::string Error(const std::string& batch);
    static std::string ErrorOf(sqlstore::engine::Connection& connection, const std::string& batch);

    // A SQL login for this test (password policy off), dropped again at the end.
    void CreateLogin(const std::string& name, const std::string& password);
    // A login that the scripts make: dropped at the end when it exists.
    void DropLoginAtEnd(const std::string& name);
    // Another database on the server, dropped at the end; its name is this one's with the suffix.
    std::string CreateDatabase(const std::string& suffix);

    // The local server under the database; only on the local engine.
    const LocalServerFixture& LocalServer() const;

private:
    void DropEverythingMade() noexcept;
    void Connected();

    ProductEngine m_engine;
    std::optional<LocalServerFixture> m_local;
    std::string m_serverText;  // SQL Server: the connection text to master
    std::string m_name;
    std::unique_ptr<sqlstore::engine::Connection> m_admin;
    std::vector<std::string> m_logins;
    std::vector<std::string> m_databases;
};

}  // namespace dbutest

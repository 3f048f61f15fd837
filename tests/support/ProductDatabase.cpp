#include "tests/support/ProductDatabase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "interfaces/apputil/apputil.h"
#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/DatabaseAccess.h"
#include "plan/CUpgradePlanBase.h"
#include "plan/LoadSqlScript.h"
#include "plan/SplitScriptBatches.h"
#include "tests/odbc/PrivateOdbcConfig.h"

namespace dbutest {

namespace key = apputil::connkey;
using sqlstore::engine::BatchResult;
using sqlstore::engine::Connection;
using sqlstore::engine::EngineError;

namespace {

std::string SqlServerText() {
    const char* text = std::getenv("DBUPGRADER_TEST_MSSQL");
    return text ? text : "";
}

bool IsMarker(const CString& entry) {
    return entry == "**NO_TRANSACTION**" || entry == "**WITH_TRANSACTION**";
}

// Names this fixture splices into SQL are its own or a test's: letters, digits, '_', '-'.
const std::string& Checked(const std::string& name) {
    if (name.empty() ||
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos)
        throw std::invalid_argument("not a name a test may make: " + name);
    return name;
}

class ExpandingPlan : public CUpgradePlanBase {};

std::string ProductSchemaPath() {
    return SourcePath("resources/schema/Product.sql");
}

// The product schema on the local server at folder, as Run runs it; throws at a failing batch.
void RunProductSchema(const std::filesystem::path& folder) {
    auto admin = sqlstore::engine::openConnection(apputil::FormatConnectionText(LocalServerFixture::FieldsAt(folder)));
    for (const std::string& batch : SplitBatches(ReadFile(ProductSchemaPath()))) {
        CString statement(batch);
        statement.Trim();
        if (statement.IsEmpty() || IsMarker(statement)) continue;
        admin->execute(statement.str());
    }
}

}  // namespace

std::vector<ProductEngine> ProductEngines() {
    if (SqlServerUnavailable().empty()) return {ProductEngine::Local, ProductEngine::SqlServer};
    return {ProductEngine::Local};
}

std::string SqlServerUnavailable() {
    return SqlServerText().empty() ? "DBUPGRADER_TEST_MSSQL is not set: the script tests ran on the local engine only; "
                                     "give it the connection text of a sysadmin login on a SQL Server to run them "
                                     "there too (see the README)"
                                   : "";
}

std::string EngineName(ProductEngine engine) {
    return engine == ProductEngine::Local ? "Local" : "SqlServer";
}

std::string SourcePath(const std::string& relative) {
    return std::string(DBU_SOURCE_DIR) + "/" + relative;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ScriptText(UINT id) {
    return LoadSqlScript(id).str();
}

std::vector<std::string> SplitBatches(const std::string& text) {
    CArray<CString, const char*> batches;
    SplitScriptBatches(text.c_str(), batches);
    std::vector<std::string> result;
    for (const CString& batch : batches) result.push_back(batch.str());
    return result;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

ProductDatabase::ProductDatabase(ProductEngine engine) : m_engine(engine) {
    bool schemaRun = false;
    if (engine == ProductEngine::Local) {
        try {
            m_local.emplace("product", pristine::Key().AddFileContent(ProductSchemaPath()), RunProductSchema);
            schemaRun = true;
        } catch (const EngineError&) {
            // Made afresh, so that RunFile reports the failing batch.
            m_local.emplace();
        }
        m_name = LocalServerFixture::kDatabase;
    } else {
        odbctest::UsePrivateOdbcConfig();
        static std::atomic<int> next{0};
        m_serverText = SqlServerText();
        m_name = "dbu_scripts_" + std::to_string(::getpid()) + "_" + std::to_string(++next);
        sqlstore::engine::openConnection(m_serverText)->execute("CREATE DATABASE [" + m_name + "]");
        m_databases.push_back(m_name);
    }
    Connected();
    if (!schemaRun) RunFile(ProductSchemaPath());
}

ProductDatabase::ProductDatabase(const std::string& name, pristine::Key inputs,
                                 const std::function<void(ProductDatabase&)>& prepare)
    : m_engine(ProductEngine::Local), m_name(LocalServerFixture::kDatabase) {
    inputs.AddFileContent(ProductSchemaPath());
    m_local.emplace(name, inputs, [&prepare](const std::filesystem::path& folder) {
        ProductDatabase made;
        const bool failedBefore = ::testing::Test::HasFailure();
        prepare(made);
        if (!failedBefore && ::testing::Test::HasFailure())
            throw std::runtime_error("the product database could not be prepared: see the failures above");
        made.m_admin.reset();
        std::filesystem::remove_all(folder);
        pristine::CopyServer(made.LocalServer().Folder(), folder);
    });
    Connected();
}

void ProductDatabase::Connected() {
    try {
        m_admin = Connect();
    } catch (...) {
        DropEverythingMade();
        throw;
    }
}

ProductDatabase::~ProductDatabase() {
    DropEverythingMade();
}

void ProductDatabase::DropEverythingMade() noexcept {
    m_admin.reset();
    try {
        // The local engine keeps no master database: its logins are reached from any.
        auto server = sqlstore::engine::openConnection(ConnectionText({}, {}, {}, m_local ? m_name : "master"));
        // The databases first: a login that owns one cannot be dropped.
        for (const std::string& name : m_databases)
            server->execute("IF DB_ID(N'" + name + "') IS NOT NULL BEGIN ALTER DATABASE [" + name +
                            "] SET SINGLE_USER WITH ROLLBACK IMMEDIATE; DROP DATABASE [" + name + "] END");
        for (const std::string& login : m_logins)
            server->execute("IF SUSER_ID(N'" + login + "') IS NOT NULL DROP LOGIN [" + login + "]");
    } catch (const std::exception& error) {
        ADD_FAILURE() << "left behind on the server (" << error.what() << "): the databases and logins of " << m_name;
    }
}

std::string ProductDatabase::ConnectionText(const std::string& user, const std::string& password,
                                            const std::string& program, const std::string& database) const {
    apputil::ConnectionTextFields fields;
    if (m_local) {
        fields = m_local->Fields();
    } else {
        fields = apputil::ParseConnectionText(m_serverText);
    }
    fields[key::Database] = database.empty() ? m_name : database;
    if (!user.empty()) {
        fields[key::User] = user;
        fields[key::Password] = password;
        fields[key::Integrated] = "no";
    }
    if (!program.empty()) fields["APP"] = program;
    return apputil::FormatConnectionText(fields);
}

std::unique_ptr<Connection> ProductDatabase::Connect(const std::string& user, const std::string& password,
                                                     const std::string& program, const std::string& database) const {
    return sqlstore::engine::openConnection(ConnectionText(user, password, program, database));
}

std::unique_ptr<DB::Database> ProductDatabase::OpenDatabase() const {
    return sqlstore::DatabaseAccess::Open(ConnectionText());
}

std::vector<std::string> ProductDatabase::Batches(UINT id, const ScriptEdit& edit) const {
    CString text = LoadSqlScript(id);
    EXPECT_FALSE(text.IsEmpty()) << "no embedded script " << id;
    if (edit) edit(text);
    ExpandingPlan plan;
    plan.m_strDatabaseName = m_name.c_str();
    try {
        plan.ExpandPlaceholders(text);
    } catch (apputil::Exception* e) {
        ADD_FAILURE() << "script " << id << ": " << e->GetMessage().str();
        e->Delete();
    }
    return SplitBatches(text.str());
}

std::vector<std::string> ProductDatabase::UpgradeList(const std::string& manifest, UINT databaseBuild) const {
    ExpandingPlan plan;
    plan.m_strDatabaseName = m_name.c_str();
    plan.m_strUpgradePath = manifest.c_str();
    CStringArray statements;
    UINT earliestBuild = 0;
    CString earliestVersion;
    try {
        plan.ReadUpgradeManifest(statements, databaseBuild, earliestBuild, earliestVersion);
    } catch (apputil::Exception* e) {
        ADD_FAILURE() << manifest << ": " << e->GetMessage().str();
        e->Delete();
    }
    std::vector<std::string> list;
    for (const CString& statement : statements) list.push_back(statement.str());
    return list;
}

std::vector<std::string> ProductDatabase::Run(const std::vector<std::string>& batches, const std::string& what) {
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        CString statement(batches[i]);
        statement.Trim();
        if (statement.IsEmpty() || IsMarker(statement)) continue;
        try {
            BatchResult result = m_admin->execute(statement.str());
            messages.insert(messages.end(), result.messages.begin(), result.messages.end());
        } catch (const EngineError& error) {
            ADD_FAILURE() << what << ", batch " << i + 1 << " on " << EngineName(m_engine) << ": " << error.what()
                          << "\nin the batch:\n"
                          << batches[i];
            break;
        }
    }
    return messages;
}

std::vector<std::string> ProductDatabase::RunScript(UINT id) {
    return Run(Batches(id), "script " + std::to_string(id));
}

void ProductDatabase::RunFile(const std::string& path) {
    Run(SplitBatches(ReadFile(path)), path);
}

BatchResult ProductDatabase::Execute(const std::string& batch) {
    return m_admin->execute(batch);
}

std::vector<Table> ProductDatabase::Results(const std::string& batch) {
    std::vector<Table> results;
    for (const auto& set : Execute(batch).resultSets) {
        Table rows;
        for (const auto& row : set.rows) {
            Row values;
            for (const auto& value : row) values.push_back(value.value_or("NULL"));
            rows.push_back(std::move(values));
        }
        results.push_back(std::move(rows));
    }
    return results;
}

Table ProductDatabase::Rows(const std::string& batch) {
    std::vector<Table> results = Results(batch);
    return results.empty() ? Table{} : results.back();
}

std::vector<std::string> ProductDatabase::Columns(const std::string& batch) {
    const BatchResult result = Execute(batch);
    return result.resultSets.empty() ? std::vector<std::string>{} : result.resultSets.back().columns;
}

std::string ProductDatabase::Field(const std::string& batch) {
    const Table rows = Rows(batch);
    return rows.empty() || rows.front().empty() ? "<no row>" : rows.front().front();
}

std::string ProductDatabase::Error(const std::string& batch) {
    return ErrorOf(*m_admin, batch);
}

std::string ProductDatabase::ErrorOf(Connection& connection, const std::string& batch) {
    try {
        connection.execute(batch);
    } catch (const EngineError& error) {
        return error.what();
    }
    return {};
}

void ProductDatabase::CreateLogin(const std::string& name, const std::string& password) {
    if (password.find('\'') != std::string::npos) throw std::invalid_argument("a test password holds no apostrophe");
    DropLoginAtEnd(name);
    Execute("CREATE LOGIN [" + name + "] WITH PASSWORD = N'" + password + "', CHECK_POLICY = OFF");
}

void ProductDatabase::DropLoginAtEnd(const std::string& name) {
    m_logins.push_back(Checked(name));
}

std::string ProductDatabase::CreateDatabase(const std::string& suffix) {
    std::string name = Checked(m_name + suffix);
    if (m_local) {
        m_local->CreateDatabase(name);
    } else {
        Execute("CREATE DATABASE [" + name + "]");
        m_databases.push_back(name);
    }
    return name;
}

const LocalServerFixture& ProductDatabase::LocalServer() const {
    if (!m_local) throw std::logic_error("the product database is not on the local engine");
    return *m_local;
}

}  // namespace dbutest

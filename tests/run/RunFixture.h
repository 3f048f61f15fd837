#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/apputil/apputil.h"
#include "interfaces/sqlstore/sqlstore.h"
#include "libs/sqlstore/engine/Engine.h"
#include "platform/afx/CStringArray.h"
#include "run/CDatabaseUpgraderDlg.h"
#include "run/CUpgradeRunBase.h"

// The passwords of the test data source; the data-mining user's lies inside the admin's.
namespace runfixture {
inline constexpr const char* kAdmin = "QuillexAdmin";
inline constexpr const char* kAdminPassword = "Adm1nSecret";
inline constexpr const char* kStandardPassword = "Std!Pw";
inline constexpr const char* kDataMiningPassword = "Adm1n";
// The default application user's stored password value and hash: secrets too.
inline constexpr const char* kDefaultAppUserPassword = "0102030405060708090A0B0C0D";
inline constexpr const char* kDefaultAppUserHash = "A1A2A3A4A5A6A7A8A9AAABACAD";
inline constexpr const char* kDatabase = "Quillex";
inline constexpr const char* kTwinDatabase = "QuillexTwin";
}  // namespace runfixture

// One folder per test program: a data-source configuration (Quillex and Twin on a local
// server) and the local application-data folder. The configuration is read once per process.
class RunEnvironment : public ::testing::Environment {
public:
    // integratedLogin: the server also has a login of the OS account running the process.
    explicit RunEnvironment(bool integratedLogin = false) : m_bIntegratedLogin(integratedLogin) {}
    void SetUp() override;
    void TearDown() override;

    static const std::filesystem::path& Root();
    static std::filesystem::path DataServerFolder() { return Root() / "data" / "Orvane" / "DataServer"; }
    // Both databases made anew, each with the product's UpgradeLog and Version tables.
    static void ResetDatabases();
    static apputil::CConnectionDetails Details(const char* dataSource = "Quillex",
                                               const char* password = runfixture::kAdminPassword);

private:
    bool m_bIntegratedLogin;
};

// The application as the runner sees it.
class RunTestApp : public CUpgradeRunBase {
public:
    void ShowAboutBox(CWnd*) override { ++m_nAboutShown; }
    CString GetLogUserName() const override { return "runner"; }
    CString GetLogVersion() const override { return "24.0"; }
    unsigned GetLogBuild() const override { return 2400; }
    int m_nAboutShown = 0;
};

// An engine that records every batch and answers with nothing; a test may act on a batch
// (fail it, block on it) and on the connection's end.
struct RecordingServer {
    std::mutex mutex;
    std::vector<std::string> batches;
    std::function<void(const std::string& batch)> onExecute;
    std::function<void()> onClose;

    std::vector<std::string> Batches() {
        std::lock_guard lock(mutex);
        return batches;
    }
};

class RecordingConnection : public sqlstore::engine::Connection {
public:
    explicit RecordingConnection(std::shared_ptr<RecordingServer> server) : m_server(std::move(server)) {}
    ~RecordingConnection() override {
        if (m_server->onClose) m_server->onClose();
    }
    sqlstore::engine::BatchResult execute(std::string_view batch, std::span<const sqlstore::engine::Value>) override {
        {
            std::lock_guard lock(m_server->mutex);
            m_server->batches.emplace_back(batch);
        }
        if (m_server->onExecute) m_server->onExecute(std::string(batch));
        // The run's unfinished entry asks for its id.
        if (batch.rfind("INSERT INTO [UpgradeLog]", 0) == 0) return {{{{"id"}, {{std::string("1")}}}}, {}, 1};
        return {};
    }
    std::string databaseName() const override { return runfixture::kDatabase; }
    std::string serverName() const override { return "recording"; }

private:
    std::shared_ptr<RecordingServer> m_server;
};

// The dialog with its connection on the recording engine when one is given, and its
// state open to the tests.
class TestUpgraderDlg : public CDatabaseUpgraderDlg {
public:
    TestUpgraderDlg(CStringArray& statements, const apputil::CConnectionDetails& details,
                    std::shared_ptr<RecordingServer> server = nullptr)
        : CDatabaseUpgraderDlg(&statements, details), m_pServer(std::move(server)) {}

    bool CancelRequested() const { return m_bCancelRequested; }
    bool Running() const { return m_bRunning; }
    // The batches of the run other than the set-up, the exclusive-use lines and the run's
    // unfinished entry in UpgradeLog.
    static std::vector<std::string> ListBatches(const std::vector<std::string>& batches);

protected:
    std::unique_ptr<DB::Database> OpenDatabase() override;

private:
    std::shared_ptr<RecordingServer> m_pServer;
};

CStringArray MakeList(const std::vector<const char*>& entries);

// Both raise std::runtime_error with the server's message, so that a test names it.
// Runs a batch on a database of the test server through the data-access library.
void RunSql(const char* dataSource, const char* sql);
// The rows of a query as text, one line per row, fields joined by '|', NULL as "NULL".
std::string QueryRows(const char* dataSource, const char* sql);
std::string QueryRowsOrRaise(const char* dataSource, const char* sql);

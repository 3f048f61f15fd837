#include "tools/localserver/SqlCommands.h"

#include <fstream>
#include <iterator>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/OsAccount.h"
#include "plan/SplitScriptBatches.h"

namespace dbu::localserver {
namespace {

namespace engine = sqlstore::engine;

std::unique_ptr<engine::Connection> Connect(const std::filesystem::path& folder, const std::string& database) {
    apputil::ConnectionTextFields fields;
    fields[apputil::connkey::Engine] = "local";
    fields[apputil::connkey::ServerFolder] = std::filesystem::absolute(folder).string();
    fields[apputil::connkey::Database] = database;
    fields[apputil::connkey::Integrated] = "yes";
    return engine::openConnection(apputil::FormatConnectionText(fields));
}

void Print(const engine::BatchResult& result, ToolStreams io) {
    for (const auto& message : result.messages) io.err << message << "\n";
    bool first = true;
    for (const auto& set : result.resultSets) {
        if (!first) io.out << "\n";
        first = false;
        for (std::size_t i = 0; i < set.columns.size(); ++i) io.out << (i ? "\t" : "") << set.columns[i];
        io.out << "\n";
        for (const auto& row : set.rows) {
            for (std::size_t i = 0; i < row.size(); ++i) io.out << (i ? "\t" : "") << (row[i] ? *row[i] : "NULL");
            io.out << "\n";
        }
    }
    if (result.resultSets.empty() && result.rowsAffected >= 0)
        io.err << "(" << result.rowsAffected << " row" << (result.rowsAffected == 1 ? "" : "s") << " affected)\n";
}

int ReportConnectError(const engine::ConnectError& error, ToolStreams io) {
    io.err << "dbu-localserver: " << error.what() << "\n";
    if (std::string_view(error.what()).starts_with("Login failed"))
        io.err << "run-script and query log in as the OS account '"
               << sqlstore::local::server::CurrentOsAccountName().value_or("?")
               << "': it needs an integrated login (add-integrated-login) on this server.\n";
    return kExitFailed;
}

bool IsBlank(const CString& batch) {
    for (char c : batch.str())
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

}  // namespace

int RunQuery(const std::filesystem::path& folder, const std::string& database, const std::string& sql, ToolStreams io) {
    std::unique_ptr<engine::Connection> connection;
    try {
        connection = Connect(folder, database);
    } catch (const engine::ConnectError& error) {
        return ReportConnectError(error, io);
    }
    Print(connection->execute(sql), io);
    return kExitOk;
}

int RunScript(const std::filesystem::path& folder, const std::string& database, const std::filesystem::path& file,
              ToolStreams io) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        io.err << "dbu-localserver: cannot read the script file '" << file.string() << "'.\n";
        return kExitFailed;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.find('\0') != std::string::npos) {
        io.err << "dbu-localserver: the script file '" << file.string() << "' is not text (it holds a NUL byte).\n";
        return kExitFailed;
    }
    CArray<CString, const char*> batches;
    SplitScriptBatches(text.c_str(), batches);

    std::unique_ptr<engine::Connection> connection;
    try {
        connection = Connect(folder, database);
    } catch (const engine::ConnectError& error) {
        return ReportConnectError(error, io);
    }
    for (int i = 0; i < batches.GetSize(); ++i) {
        if (IsBlank(batches[i])) continue;
        try {
            Print(connection->execute(batches[i].str()), io);
        } catch (const engine::EngineError& error) {
            io.err << "dbu-localserver: batch " << (i + 1) << " of " << file.string() << " failed: " << error.what()
                   << "\n";
            return kExitFailed;
        }
    }
    return kExitOk;
}

}  // namespace dbu::localserver

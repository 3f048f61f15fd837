#include "tools/localserver/SqlCommands.h"

// This build has no T-SQL engine: run-script and query are not offered.
namespace dbu::localserver {

bool CanRunSql() { return false; }

int RunQuery(const std::filesystem::path&, const std::string&, const std::string&, ToolStreams io) {
    io.err << "dbu-localserver: this build cannot run T-SQL.\n";
    return kExitUsage;
}

int RunScript(const std::filesystem::path&, const std::string&, const std::filesystem::path&, ToolStreams io) {
    io.err << "dbu-localserver: this build cannot run T-SQL.\n";
    return kExitUsage;
}

}  // namespace dbu::localserver

#pragma once

#include <filesystem>
#include <string>

#include "tools/localserver/LocalServerTool.h"

namespace dbu::localserver {

// Runs a query through the engine, logged in as the OS account (integrated login), and
// prints its result sets tab-separated with a header line; NULL prints as NULL.
int RunQuery(const std::filesystem::path& folder, const std::string& database, const std::string& sql, ToolStreams io);

// Runs a script file's GO-separated batches in order on one connection; stops at the
// first failing batch and names it.
int RunScript(const std::filesystem::path& folder, const std::string& database, const std::filesystem::path& file,
              ToolStreams io);

}  // namespace dbu::localserver

#pragma once

#include <string>
#include <vector>

#include "tools/localserver/LocalServerTool.h"

namespace dbu::localserver {

// serve FOLDER [options]: the folder's server over TDS in the foreground, until SIGTERM or
// SIGINT. args: what follows "serve".
int RunServe(const std::vector<std::string>& args, ToolStreams io);

// The options of serve and their defaults, for --help.
std::string ServeUsageText();

}  // namespace dbu::localserver

#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace dbu::localserver {

// Exit codes of dbu-localserver.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the operation failed; the reason is on the error stream
inline constexpr int kExitUsage = 2;   // unknown subcommand or wrong arguments

struct ToolStreams {
    std::istream& in;   // passwords (add-login)
    std::ostream& out;  // results
    std::ostream& err;  // errors, messages, prompts
};

// Runs one subcommand; args exclude the program name.
int RunLocalServerTool(const std::vector<std::string>& args, ToolStreams io);

std::string UsageText();

}  // namespace dbu::localserver

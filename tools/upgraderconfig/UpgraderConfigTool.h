#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace dbu::upgraderconfig {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs one subcommand; args exclude the program name. Results go to out; prompts, messages
// and errors to err.
int RunUpgraderConfigTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace dbu::upgraderconfig

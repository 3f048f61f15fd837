#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace dbu::schemagen {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // unreadable description, a file not written, or drift found
inline constexpr int kExitUsage = 2;

// dbu-schemagen [--check] <description.xml> <resources folder>: writes Product.sql and the
// bulk-load scripts below the folder, or with --check only reports the files that differ.
int RunSchemaGen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace dbu::schemagen

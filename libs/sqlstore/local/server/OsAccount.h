#pragma once

#include <optional>
#include <string>

namespace sqlstore::local::server {

// The name of the process's effective OS account (getpwuid(geteuid())); nullopt when the
// account has no entry.
std::optional<std::string> CurrentOsAccountName();
// Whether an OS account of that name exists (getpwnam).
bool OsAccountExists(const std::string& name);

}  // namespace sqlstore::local::server

#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace sqlstore::local::server {

// The name of the process's effective OS account (getpwuid(geteuid())); nullopt when the
// account has no entry.
std::optional<std::string> CurrentOsAccountName();
// The name of an OS account by its id; its number when it has no entry.
std::string OsAccountName(uid_t uid);
// Whether an OS account of that name exists (getpwnam).
bool OsAccountExists(const std::string& name);

// A group's id by its name; nullopt when there is no such group.
std::optional<gid_t> OsGroupId(const std::string& name);
// A group's name by its id; its number when it has no entry.
std::string OsGroupName(gid_t gid);
// Whether the process is in the group (its effective or a supplementary group).
bool CurrentOsAccountInGroup(gid_t gid);

}  // namespace sqlstore::local::server

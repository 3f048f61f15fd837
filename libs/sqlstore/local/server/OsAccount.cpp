#include "libs/sqlstore/local/server/OsAccount.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace sqlstore::local::server {
namespace {

std::vector<char> EntryBuffer(int sizeName) {
    const long size = sysconf(sizeName);
    return std::vector<char>(size > 0 ? static_cast<std::size_t>(size) : 16384);
}

// getpw*_r / getgr*_r with a buffer that grows while the entry does not fit.
template <typename Entry, typename Lookup>
bool FindEntry(int sizeName, Entry& entry, std::vector<char>& buffer, Lookup lookup) {
    buffer = EntryBuffer(sizeName);
    for (;;) {
        Entry* found = nullptr;
        const int rc = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return rc == 0 && found;
    }
}

std::optional<std::string> AccountName(uid_t uid) {
    passwd entry{};
    std::vector<char> buffer;
    if (!FindEntry(_SC_GETPW_R_SIZE_MAX, entry, buffer,
                   [uid](passwd* e, char* b, std::size_t n, passwd** f) { return getpwuid_r(uid, e, b, n, f); }))
        return std::nullopt;
    return std::string(entry.pw_name);
}

}  // namespace

std::optional<std::string> CurrentOsAccountName() {
    return AccountName(geteuid());
}

std::string OsAccountName(uid_t uid) {
    return AccountName(uid).value_or(std::to_string(uid));
}

bool OsAccountExists(const std::string& name) {
    passwd entry{};
    std::vector<char> buffer;
    return FindEntry(_SC_GETPW_R_SIZE_MAX, entry, buffer, [&name](passwd* e, char* b, std::size_t n, passwd** f) {
        return getpwnam_r(name.c_str(), e, b, n, f);
    });
}

std::optional<gid_t> OsGroupId(const std::string& name) {
    group entry{};
    std::vector<char> buffer;
    if (!FindEntry(_SC_GETGR_R_SIZE_MAX, entry, buffer, [&name](group* e, char* b, std::size_t n, group** f) {
            return getgrnam_r(name.c_str(), e, b, n, f);
        }))
        return std::nullopt;
    return entry.gr_gid;
}

std::string OsGroupName(gid_t gid) {
    group entry{};
    std::vector<char> buffer;
    if (!FindEntry(_SC_GETGR_R_SIZE_MAX, entry, buffer,
                   [gid](group* e, char* b, std::size_t n, group** f) { return getgrgid_r(gid, e, b, n, f); }))
        return std::to_string(gid);
    return entry.gr_name;
}

bool CurrentOsAccountInGroup(gid_t gid) {
    if (getegid() == gid) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    if (got < 0) return false;
    groups.resize(static_cast<std::size_t>(got));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

}  // namespace sqlstore::local::server

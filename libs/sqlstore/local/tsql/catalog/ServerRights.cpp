/*
 * Answers questions about server rights from sysadmin membership, the permission entries and role
 * membership, all read through Logins. HasServerPermission gathers the names a login can be
 * granted under, then reduces the matching entries to denied, granted or no entry; the other
 * functions reuse that three-way answer or test membership directly. Nothing is kept between
 * calls, and sysadmin is settled first wherever it counts, so no DENY reaches it.
 */
#include "libs/sqlstore/local/tsql/catalog/ServerRights.h"

#include <set>
#include <string>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/Permissions.h"

namespace sqlstore::local::tsql {

namespace {

constexpr std::string_view kControlServer = "CONTROL SERVER";
constexpr std::string_view kAlterAnyLogin = "ALTER ANY LOGIN";
constexpr std::int64_t kFirstUserPrincipalId = 256;  // below: sa and the fixed server roles

// The login and every server role it is a member of, public included.
std::set<std::string, std::less<>> GranteesOf(const server::Logins& logins, const server::ServerPrincipal& login) {
    // Names are folded here and again when an entry's grantee is looked up, so the match ignores
    // case.
    std::set<std::string, std::less<>> grantees{server::FoldCase(login.name), server::serverrole::Public};
    for (const auto& role : logins.RolesOf(login.name)) grantees.insert(server::FoldCase(role));
    return grantees;
}

// The state the grantees hold for the permission: denied, granted, or neither.
std::optional<bool> GrantedTo(const std::vector<server::Logins::ServerPermission>& permissions,
                              const std::set<std::string, std::less<>>& grantees, std::string_view permission) {
    // Empty means that no entry applies, which callers must keep apart from false, an explicit
    // DENY.
    std::optional<bool> granted;
    for (const auto& entry : permissions) {
        if (entry.permission != permission || !grantees.contains(server::FoldCase(entry.grantee))) continue;
        // A DENY ends the search at once while a grant only sets the flag, so the order of the
        // entries does not matter: a grant to public and a DENY to the login give false either way
        // round.
        if (entry.state == server::PermissionState::Deny) return false;
        granted = true;
    }
    return granted;
}

}  // namespace

bool HasServerPermission(const server::Logins& logins, const server::ServerPrincipal& login,
                         std::string_view permission) {
    if (logins.IsSysadmin(login.name)) return true;
    const auto grantees = GranteesOf(logins, login);
    const auto permissions = logins.ListServerPermissions();
    const std::string wanted = server::NormalisePermission(permission);
    const auto control = GrantedTo(permissions, grantees, kControlServer);
    // An empty answer is not equal to false, so only a real DENY stops here. With CONTROL SERVER
    // granted and the wanted permission denied, the next test still refuses.
    if (control == false) return false;
    const auto direct = GrantedTo(permissions, grantees, wanted);
    if (direct == false) return false;
    // Both answers can now only be empty or true, so having a value is the same as being granted.
    if (control || direct) return true;
    // Reached only when no entry decides: the fixed role's built-in right yields to a DENY above.
    return wanted == kAlterAnyLogin && grantees.contains(server::serverrole::Securityadmin);
}

bool IsPrivilegedLogin(const server::Logins& logins, const server::ServerPrincipal& login) {
    if (logins.IsSysadmin(login.name)) return true;
    // Comparing with true makes a DENY and a missing entry both count as no.
    return GrantedTo(logins.ListServerPermissions(), {server::FoldCase(login.name)}, kControlServer) == true;
}

bool MayChangeServerRole(const server::Logins& logins, const server::ServerPrincipal& login, std::string_view role) {
    if (logins.IsSysadmin(login.name)) return true;
    if (server::NamesEqual(role, server::serverrole::Sysadmin)) return false;
    const auto row = logins.FindPrincipal(role);
    // An unknown role, one that is not fixed and a membership that cannot be told all give false.
    return row && row->isFixedRole && logins.IsRoleMember(role, login.name).value_or(false);
}

bool SeesEveryServerPrincipal(const server::Logins& logins, const server::ServerPrincipal& viewer) {
    // The two permissions are asked separately, so a DENY of one does not cancel a grant of the
    // other.
    return HasServerPermission(logins, viewer, kAlterAnyLogin) ||
           HasServerPermission(logins, viewer, "VIEW ANY DEFINITION");
}

bool SeesServerPrincipalAlways(const server::ServerPrincipal& viewer, const server::ServerPrincipal& principal) {
    return principal.principalId == viewer.principalId || principal.principalId < kFirstUserPrincipalId ||
           (principal.type == server::ServerPrincipalType::ServerRole && principal.isFixedRole);
}

}  // namespace sqlstore::local::tsql

#include "libs/sqlstore/local/server/ServerProperties.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace {

// Properties kept in the catalog, with the value a new server starts with.
struct StoredProperty {
    const char* name;
    const char* initial;
};
constexpr std::array kStored{
    StoredProperty{"ProductVersion", ServerProperties::kDefaultProductVersion},
    StoredProperty{"ProductLevel", "RTM"},
    StoredProperty{"Edition", "Developer Edition (64-bit)"},
    StoredProperty{"EngineEdition", "3"},
    StoredProperty{"Collation", "SQL_Latin1_General_CP1_CI_AS"},
    StoredProperty{"IsIntegratedSecurityOnly", "0"},
    StoredProperty{"IsClustered", "0"},
    StoredProperty{"IsFullTextInstalled", "0"},
    StoredProperty{"IsHadrEnabled", "0"},
};

// Properties computed on each call; none of them can be set.
constexpr std::array kDerived{"ProductMajorVersion", "ProductMinorVersion",         "ProductBuild", "MachineName",
                              "ServerName",          "ComputerNamePhysicalNetBIOS", "ProcessID",    "IsSingleUser"};

std::vector<std::string> SplitVersion(std::string_view version) {
    std::vector<std::string> parts(1);
    for (char c : version) {
        if (c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

bool IsValidVersion(std::string_view version) {
    const auto parts = SplitVersion(version);
    if (parts.size() < 2 || parts.size() > 4) return false;
    for (const auto& part : parts) {
        if (part.empty() || part.size() > 9) return false;
        for (char c : part)
            if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

std::string VersionPart(const std::string& version, std::size_t index) {
    const auto parts = SplitVersion(version);
    return index < parts.size() ? parts[index] : std::string();
}

}  // namespace

std::string ServerProperties::ProductVersion() const {
    return Get("ProductVersion").value_or(kDefaultProductVersion);
}

std::optional<std::string> ServerProperties::Get(std::string_view name) const {
    if (NamesEqual(name, "ProductMajorVersion")) return VersionPart(ProductVersion(), 0);
    if (NamesEqual(name, "ProductMinorVersion")) return VersionPart(ProductVersion(), 1);
    if (NamesEqual(name, "ProductBuild")) {
        std::string build = VersionPart(ProductVersion(), 2);
        return build.empty() ? std::nullopt : std::optional(build);
    }
    if (NamesEqual(name, "MachineName") || NamesEqual(name, "ServerName") ||
        NamesEqual(name, "ComputerNamePhysicalNetBIOS"))
        return HostName();
    if (NamesEqual(name, "ProcessID")) return std::to_string(getpid());
    if (NamesEqual(name, "IsSingleUser")) return "0";

    SqliteStatement query(m_catalog, "SELECT value FROM server_properties WHERE name = ? COLLATE NOCASE");
    query.bind(1, name);
    if (query.step()) return query.text(0);
    for (const auto& stored : kStored)
        if (NamesEqual(name, stored.name)) return stored.initial;
    return std::nullopt;
}

void ServerProperties::Set(std::string_view name, std::string_view value) {
    for (const char* derived : kDerived)
        if (NamesEqual(name, derived)) throw tsql::errors::PropertyNotSettable(derived);
    const StoredProperty* known = nullptr;
    for (const auto& stored : kStored)
        if (NamesEqual(name, stored.name)) known = &stored;
    if (!known) throw tsql::errors::NotAServerProperty(name);
    if (NamesEqual(known->name, "ProductVersion") && !IsValidVersion(value))
        throw tsql::errors::NotAProductVersion(value);
    SqliteTransaction transaction(m_catalog);
    SqliteStatement(m_catalog, "INSERT OR REPLACE INTO server_properties (name, value) VALUES (?, ?)")
        .bind(1, std::string_view(known->name))
        .bind(2, value)
        .run();
    transaction.commit();
}

}  // namespace sqlstore::local::server

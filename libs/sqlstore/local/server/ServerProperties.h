#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sqlstore::local::server {

class SqliteFile;

// SERVERPROPERTY: names ignore case. ProductVersion is kept in the catalog and settable;
// ProductMajorVersion, ProductMinorVersion and ProductBuild derive from it; MachineName
// and ServerName are the host's name; the rest are fixed or set.
class ServerProperties {
public:
    static constexpr const char* kDefaultProductVersion = "16.0.1000.6";

    explicit ServerProperties(SqliteFile& catalog) : m_catalog(catalog) {}

    // nullopt for an unknown property (SERVERPROPERTY gives NULL).
    std::optional<std::string> Get(std::string_view name) const;
    // Throws engine::EngineError for a derived property or a malformed version
    // ("N.N[.N[.N]]", digits only).
    void Set(std::string_view name, std::string_view value);

    std::string ProductVersion() const;
    void SetProductVersion(std::string_view version) { Set("ProductVersion", version); }

private:
    SqliteFile& m_catalog;
};

}  // namespace sqlstore::local::server

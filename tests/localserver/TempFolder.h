#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "libs/sqlstore/local/server/PasswordHash.h"

// A fresh folder under the system's temporary folder, removed with everything in it. The
// servers the tests make in it hash their passwords at the tests' low cost.
class TempFolder {
public:
    TempFolder() {
        sqlstore::local::server::UseTestHashCost();
        std::string pattern = (std::filesystem::temp_directory_path() / "dbu-localserver-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

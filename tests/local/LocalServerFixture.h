#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/engine/Engine.h"

// A fresh local server in a temporary folder with a sysadmin SQL login, a plain login and
// one database; removed again at the end.
class LocalServerFixture {
public:
    static constexpr const char* kAdmin = "TestAdmin";
    static constexpr const char* kAdminPassword = "Adm1n'Pass;word";
    static constexpr const char* kPlain = "TestPlain";
    static constexpr const char* kPlainPassword = "Pl@in";
    static constexpr const char* kDatabase = "Quillex";

    LocalServerFixture();
    ~LocalServerFixture();

    const std::filesystem::path& Folder() const { return m_folder; }
    apputil::ConnectionTextFields Fields(const std::string& user = kAdmin, const std::string& password = kAdminPassword,
                                         const std::string& database = kDatabase) const;
    std::string ConnectionText(const std::string& user = kAdmin, const std::string& password = kAdminPassword,
                               const std::string& database = kDatabase) const;
    std::unique_ptr<sqlstore::engine::Connection> Connect(const std::string& user = kAdmin,
                                                          const std::string& password = kAdminPassword,
                                                          const std::string& database = kDatabase) const;
    // Makes another database on the server.
    void CreateDatabase(const std::string& name) const;

private:
    std::filesystem::path m_folder;
};

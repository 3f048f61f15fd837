#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/engine/Engine.h"
#include "tests/support/PristineServer.h"

// A fresh local server in a temporary folder with a sysadmin SQL login, a plain login and
// one database; removed again at the end. The server is a copy of one built once per test
// run (tests/support/PristineServer.h); its passwords are hashed at the tests' low cost.
class LocalServerFixture {
public:
    static constexpr const char* kAdmin = "TestAdmin";
    static constexpr const char* kAdminPassword = "Adm1n'Pass;word";
    static constexpr const char* kPlain = "TestPlain";
    static constexpr const char* kPlainPassword = "Pl@in";
    static constexpr const char* kDatabase = "Quillex";

    LocalServerFixture();
    // A server with more in it: prepare runs on the server at the folder it is given (before
    // that server is copied for the tests); name and inputs tell such servers apart, inputs
    // naming everything prepare depends on. prepare throws when it fails.
    LocalServerFixture(const std::string& name, const dbutest::pristine::Key& inputs,
                       const std::function<void(const std::filesystem::path& folder)>& prepare);
    ~LocalServerFixture();

    const std::filesystem::path& Folder() const { return m_folder; }
    apputil::ConnectionTextFields Fields(const std::string& user = kAdmin, const std::string& password = kAdminPassword,
                                         const std::string& database = kDatabase) const;
    // The same for a server at another folder.
    static apputil::ConnectionTextFields FieldsAt(const std::filesystem::path& folder, const std::string& user = kAdmin,
                                                  const std::string& password = kAdminPassword,
                                                  const std::string& database = kDatabase);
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

#include "tests/local/LocalServerFixture.h"

#include <unistd.h>

#include <atomic>

#include "libs/sqlstore/local/LocalEngine.h"
#include "libs/sqlstore/local/server/PasswordHash.h"
#include "libs/sqlstore/local/server/ServerFolder.h"

namespace {

std::filesystem::path NewFolder() {
    static std::atomic<int> counter{0};
    const char* base = std::getenv("TMPDIR");
    std::filesystem::path root = base && *base ? base : "/tmp";
    return root / ("dbu-local-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
}

void BuildServer(const std::filesystem::path& folder) {
    using namespace sqlstore::local::server;
    auto server = ServerFolder::Create(folder, false);
    server->LoginCatalog().CreateSqlLogin(LocalServerFixture::kAdmin, LocalServerFixture::kAdminPassword);
    server->LoginCatalog().AddRoleMember(serverrole::Sysadmin, LocalServerFixture::kAdmin);
    server->LoginCatalog().CreateSqlLogin(LocalServerFixture::kPlain, LocalServerFixture::kPlainPassword);
    server->CreateDatabase(LocalServerFixture::kDatabase, LocalServerFixture::kAdmin);
}

}  // namespace

LocalServerFixture::LocalServerFixture() : LocalServerFixture("local", {}, {}) {}

LocalServerFixture::LocalServerFixture(const std::string& name, const dbutest::pristine::Key& inputs,
                                       const std::function<void(const std::filesystem::path& folder)>& prepare)
    : m_folder(NewFolder()) {
    std::filesystem::remove_all(m_folder);
    sqlstore::local::server::UseTestHashCost();
    dbutest::pristine::Key key = inputs;
    key.AddThisProgram().Add(kAdmin).Add(kAdminPassword).Add(kPlain).Add(kPlainPassword).Add(kDatabase);
    try {
        dbutest::pristine::MakeServer(name, key, m_folder, [&prepare](const std::filesystem::path& folder) {
            BuildServer(folder);
            if (prepare) prepare(folder);
        });
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        throw;
    }
}

LocalServerFixture::~LocalServerFixture() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

apputil::ConnectionTextFields LocalServerFixture::Fields(const std::string& user, const std::string& password,
                                                         const std::string& database) const {
    return FieldsAt(m_folder, user, password, database);
}

apputil::ConnectionTextFields LocalServerFixture::FieldsAt(const std::filesystem::path& folder, const std::string& user,
                                                           const std::string& password, const std::string& database) {
    apputil::ConnectionTextFields fields;
    fields[apputil::connkey::Engine] = "local";
    fields[apputil::connkey::ServerFolder] = folder.string();
    fields[apputil::connkey::Database] = database;
    fields[apputil::connkey::User] = user;
    fields[apputil::connkey::Password] = password;
    fields[apputil::connkey::Integrated] = "no";
    return fields;
}

std::string LocalServerFixture::ConnectionText(const std::string& user, const std::string& password,
                                               const std::string& database) const {
    return apputil::FormatConnectionText(Fields(user, password, database));
}

std::unique_ptr<sqlstore::engine::Connection> LocalServerFixture::Connect(const std::string& user,
                                                                          const std::string& password,
                                                                          const std::string& database) const {
    return sqlstore::local::openLocalConnection(Fields(user, password, database));
}

void LocalServerFixture::CreateDatabase(const std::string& name) const {
    auto server = sqlstore::local::server::ServerFolder::Open(m_folder);
    server->CreateDatabase(name, kAdmin);
}

#include "tests/local/LocalServerFixture.h"

#include <unistd.h>

#include <atomic>

#include "libs/sqlstore/local/LocalEngine.h"
#include "libs/sqlstore/local/server/ServerFolder.h"

namespace {

std::filesystem::path NewFolder()
{
    static std::atomic<int> counter{0};
    const char* base = std::getenv("TMPDIR");
    std::filesystem::path root = base && *base ? base : "/tmp";
    return root / ("dbu-local-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
}

}  // namespace

LocalServerFixture::LocalServerFixture() : m_folder(NewFolder())
{
    std::filesystem::remove_all(m_folder);
    using namespace sqlstore::local::server;
    auto server = ServerFolder::Create(m_folder, false);
    server->LoginCatalog().CreateSqlLogin(kAdmin, kAdminPassword);
    server->LoginCatalog().AddRoleMember(serverrole::Sysadmin, kAdmin);
    server->LoginCatalog().CreateSqlLogin(kPlain, kPlainPassword);
    server->CreateDatabase(kDatabase, kAdmin);
}

LocalServerFixture::~LocalServerFixture()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

apputil::ConnectionTextFields LocalServerFixture::Fields(const std::string& user, const std::string& password,
                                                         const std::string& database) const
{
    apputil::ConnectionTextFields fields;
    fields[apputil::connkey::Engine] = "local";
    fields[apputil::connkey::ServerFolder] = m_folder.string();
    fields[apputil::connkey::Database] = database;
    fields[apputil::connkey::User] = user;
    fields[apputil::connkey::Password] = password;
    fields[apputil::connkey::Integrated] = "no";
    return fields;
}

std::string LocalServerFixture::ConnectionText(const std::string& user, const std::string& password,
                                               const std::string& database) const
{
    return apputil::FormatConnectionText(Fields(user, password, database));
}

std::unique_ptr<sqlstore::engine::Connection> LocalServerFixture::Connect(const std::string& user,
                                                                          const std::string& password,
                                                                          const std::string& database) const
{
    return sqlstore::local::openLocalConnection(Fields(user, password, database));
}

void LocalServerFixture::CreateDatabase(const std::string& name) const
{
    auto server = sqlstore::local::server::ServerFolder::Open(m_folder);
    server->CreateDatabase(name, kAdmin);
}

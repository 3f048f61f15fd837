/*
 * Builds a server folder on disk, then serves it from a background thread until the fixture is
 * stopped. Listen comes before the port is read and before Run starts, so Port() is valid once the
 * constructor returns.
 */
#include "tests/tds/ServedFolder.h"

#include "libs/sqlstore/local/server/ServerFolder.h"

namespace tdstest {

ServedFolder::ServedFolder(sqlstore::local::tds::ServerLimits limits) : m_folder(m_temp / "server") {
    {
        // This handle lives only in the inner block, so it is gone before the TDS server is given
        // the folder.
        auto server = sqlstore::local::server::ServerFolder::Create(m_folder, true);
        server->LoginCatalog().CreateSqlLogin(kLogin, kPassword);
        server->LoginCatalog().AddRoleMember(sqlstore::local::server::serverrole::Sysadmin, kLogin);
        server->CreateDatabase(kDatabase);
    }
    sqlstore::local::tds::ConnectionSettings settings;
    settings.folder = m_folder;
    settings.limits = limits;
    m_server = std::make_unique<sqlstore::local::tds::TdsServer>(settings, m_log);
    m_server->Listen({"127.0.0.1", 0});
    const std::string bound = m_server->BoundAddress();
    m_port = static_cast<std::uint16_t>(std::stoi(bound.substr(bound.rfind(':') + 1)));
    m_thread = std::thread([this] { m_server->Run(-1); });
}

ServedFolder::~ServedFolder() {
    StopAndLog();
}

std::string ServedFolder::StopAndLog() {
    // After a join the thread is no longer joinable, so the destructor can follow an explicit
    // stop.
    if (m_thread.joinable()) {
        m_server->Stop();
        m_thread.join();
    }
    return m_buffer.Text();
}

std::string ServedFolder::LogSoFar() {
    return m_buffer.Text();
}

}  // namespace tdstest

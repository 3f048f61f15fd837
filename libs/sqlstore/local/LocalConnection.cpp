#include "libs/sqlstore/local/LocalConnection.h"

#include "libs/sqlstore/local/LocalEngine.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "libs/sqlstore/local/tds/ServeLock.h"
#include "platform/win32/SecretWipe.h"

namespace sqlstore::local {

namespace {

std::string Field(const apputil::ConnectionTextFields& fields, const char* key) {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

}  // namespace

LocalConnection::LocalConnection(std::unique_ptr<tsql::Session> session)
    : m_session(std::move(session)), m_executor(*m_session) {}

LocalConnection::~LocalConnection() = default;

engine::BatchResult LocalConnection::execute(std::string_view batch, std::span<const engine::Value> params) {
    try {
        return m_executor.Run(batch, params);
    } catch (const engine::EngineError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw engine::EngineError("There is insufficient system memory to run this query.");
    } catch (const std::exception& error) {
        throw engine::EngineError(error.what());
    }
}

std::string LocalConnection::databaseName() const {
    return m_session->Database().Name();
}

std::string LocalConnection::serverName() const {
    return m_session->Server().ServerName();
}

std::unique_ptr<engine::Connection> openLocalConnection(const apputil::ConnectionTextFields& fields) {
    const std::string folder = Field(fields, apputil::connkey::ServerFolder);
    if (folder.empty()) throw engine::ConnectError("The connection text names no local server folder.");
    // a served folder is its server's: clients reach it over TDS
    if (const auto address = tds::ServeLock::ServedAt(folder))
        throw engine::ConnectError(tds::ServeLock::ServedMessage(folder, *address));
    try {
        auto server = server::ServerFolder::Open(folder);
        const bool integrated = apputil::EqualsNoCase(Field(fields, apputil::connkey::Integrated), "yes");
        // The one copy of the password made here, wiped however the login ends.
        const dbu::SecretString password(integrated ? std::string() : Field(fields, apputil::connkey::Password));
        server::ServerPrincipal login =
            integrated ? server->LoginCatalog().AuthenticateIntegrated()
                       : server->LoginCatalog().Authenticate(Field(fields, apputil::connkey::User), password);
        // APP=, as ODBC names the client program; the sessions' views show it
        auto session = std::make_unique<tsql::Session>(std::move(server), std::move(login),
                                                       Field(fields, apputil::connkey::Database), Field(fields, "APP"));
        return std::make_unique<LocalConnection>(std::move(session));
    } catch (const engine::ConnectError&) {
        throw;
    } catch (const engine::EngineError& error) {
        throw engine::ConnectError(error.what());
    } catch (const std::exception& error) {
        throw engine::ConnectError(error.what());
    }
}

}  // namespace sqlstore::local

#include "interfaces/apputil/apputil.h"
#include "libs/apputil/CaseInsensitive.h"
#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/engine/Engine.h"

#include "libs/sqlstore/local/LocalEngine.h"
#include "libs/sqlstore/odbc/OdbcEngine.h"

namespace sqlstore::engine {

namespace {

apputil::ConnectionTextFields ParseFields(std::string_view connectionText) {
    try {
        return apputil::ParseConnectionText(connectionText);
    } catch (apputil::Exception* e) {
        std::string message = e->GetMessage().str();
        e->Delete();
        throw ConnectError(message);
    }
}

ConnectionWrapper& Wrapper() {
    static ConnectionWrapper wrapper;
    return wrapper;
}

std::unique_ptr<Connection> openEngineConnection(std::string_view connectionText) {
    const apputil::ConnectionTextFields fields = ParseFields(connectionText);
    const auto engine = fields.find(apputil::connkey::Engine);
    if (engine == fields.end() || engine->second.empty())
        throw ConnectError("The connection text names no database engine.");

    if (apputil::EqualsNoCase(engine->second, "local")) {
        return sqlstore::local::openLocalConnection(fields);
    }
    if (apputil::EqualsNoCase(engine->second, "odbc")) {
        return sqlstore::odbc::openOdbcConnection(fields);
    }
    // The value is not quoted: a malformed text may have carried other keys into it.
    throw ConnectError("The connection text names an unknown database engine: use local or odbc.");
}

}  // namespace

std::unique_ptr<Connection> openConnection(std::string_view connectionText) {
    std::unique_ptr<Connection> connection = openEngineConnection(connectionText);
    if (Wrapper()) return Wrapper()(std::move(connection));
    return connection;
}

void setConnectionWrapper(ConnectionWrapper wrapper) {
    Wrapper() = std::move(wrapper);
}

}  // namespace sqlstore::engine

#include "interfaces/apputil/apputil.h"
#include "libs/apputil/CaseInsensitive.h"
#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/engine/Engine.h"

#ifdef DBU_HAVE_LOCAL_ENGINE
#include "libs/sqlstore/local/LocalEngine.h"
#endif
#ifdef DBU_HAVE_ODBC_ENGINE
#include "libs/sqlstore/odbc/OdbcEngine.h"
#endif

namespace sqlstore::engine {

namespace {

apputil::ConnectionTextFields ParseFields(std::string_view connectionText)
{
    try {
        return apputil::ParseConnectionText(connectionText);
    } catch (apputil::Exception* e) {
        std::string message = e->GetMessage().str();
        e->Delete();
        throw ConnectError(message);
    }
}

}  // namespace

std::unique_ptr<Connection> openConnection(std::string_view connectionText)
{
    const apputil::ConnectionTextFields fields = ParseFields(connectionText);
    const auto engine = fields.find(apputil::connkey::Engine);
    if (engine == fields.end() || engine->second.empty())
        throw ConnectError("The connection text names no database engine.");

    if (apputil::EqualsNoCase(engine->second, "local")) {
#ifdef DBU_HAVE_LOCAL_ENGINE
        return sqlstore::local::openLocalConnection(fields);
#else
        throw ConnectError("The local database engine is not part of this build.");
#endif
    }
    if (apputil::EqualsNoCase(engine->second, "odbc")) {
#ifdef DBU_HAVE_ODBC_ENGINE
        return sqlstore::odbc::openOdbcConnection(fields);
#else
        throw ConnectError("The ODBC database engine is not part of this build.");
#endif
    }
    // The value is not quoted: a malformed text may have carried other keys into it.
    throw ConnectError("The connection text names an unknown database engine: use local or odbc.");
}

}  // namespace sqlstore::engine

#include <atomic>
#include <memory>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/local/tsql/errors/ServerError.h"
#include "tests/contract/ContractTarget.h"
#include "tests/local/LocalServerFixture.h"

namespace {

LocalServerFixture& Server() {
    static LocalServerFixture server;
    return server;
}

std::string FreshDatabase() {
    static std::atomic<int> counter{0};
    const std::string name = "Contract" + std::to_string(counter++);
    Server().CreateDatabase(name);
    return Server().ConnectionText(LocalServerFixture::kAdmin, LocalServerFixture::kAdminPassword, name);
}

std::string WithWrongPassword(const std::string& text) {
    apputil::ConnectionTextFields fields = apputil::ParseConnectionText(text);
    fields[apputil::connkey::Password] = "not the password";
    return apputil::FormatConnectionText(fields);
}

// The local engine's errors carry the place the executor gave them.
std::optional<ContractErrorPlace> ErrorPlace(const sqlstore::engine::EngineError& error) {
    const auto* server = dynamic_cast<const sqlstore::local::tsql::errors::ServerError*>(&error);
    if (!server) return std::nullopt;
    return ContractErrorPlace{server->line(), server->procedure()};
}

}  // namespace

DBU_REGISTER_CONTRACT_TARGET(g_localTarget, {
                                                .name = "local",
                                                .speaksTsql = true,
                                                .freshDatabase = FreshDatabase,
                                                .withWrongPassword = WithWrongPassword,
                                                .unavailableReason = [] { return std::string(); },
                                                .localEngine = true,
                                                .errorPlace = ErrorPlace,
                                            });

#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"

namespace sqlstore::local {

// engine::Connection on the local engine: one session on a server folder, its batches
// run by the T-SQL executor.
class LocalConnection : public engine::Connection {
public:
    explicit LocalConnection(std::unique_ptr<tsql::Session> session);
    ~LocalConnection() override;

    engine::BatchResult execute(std::string_view batch, std::span<const engine::Value> params = {}) override;
    std::string databaseName() const override;
    std::string serverName() const override;

private:
    std::unique_ptr<tsql::Session> m_session;
    tsql::Executor m_executor;
};

}  // namespace sqlstore::local

#include "libs/sqlstore/EngineCall.h"

#include "platform/com/ComError.h"

namespace sqlstore {

void RaiseComError(const std::string& description) {
    throw _com_error(E_FAIL, CString(description));
}

engine::BatchResult RunBatch(engine::Connection& connection, std::string_view batch,
                             std::span<const engine::Value> params) {
    try {
        return connection.execute(batch, params);
    } catch (const engine::EngineError& e) {
        RaiseComError(e.what());
    }
}

std::unique_ptr<engine::Connection> ConnectOrRaise(std::string_view connectionText) {
    try {
        return engine::openConnection(connectionText);
    } catch (const engine::EngineError& e) {
        RaiseComError(e.what());
    }
}

}  // namespace sqlstore

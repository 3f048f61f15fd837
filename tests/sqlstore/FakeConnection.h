#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"

// An engine connection that records every batch with its parameters and answers as the
// test says. The record outlives the connection, so tests can read what a destructor sent.
struct FakeCall {
    std::string batch;
    std::vector<sqlstore::engine::Value> params;
};

struct FakeServer {
    std::vector<FakeCall> calls;
    std::function<sqlstore::engine::BatchResult(const FakeCall&)> respond;

    std::vector<std::string> Batches() const {
        std::vector<std::string> batches;
        for (const FakeCall& call : calls) batches.push_back(call.batch);
        return batches;
    }
};

class FakeConnection : public sqlstore::engine::Connection {
public:
    explicit FakeConnection(std::shared_ptr<FakeServer> server) : m_server(std::move(server)) {}

    sqlstore::engine::BatchResult execute(std::string_view batch,
                                          std::span<const sqlstore::engine::Value> params) override {
        m_server->calls.push_back({std::string(batch), {params.begin(), params.end()}});
        return m_server->respond ? m_server->respond(m_server->calls.back()) : sqlstore::engine::BatchResult{};
    }
    std::string databaseName() const override { return "Quil]lex"; }
    std::string serverName() const override { return "fake"; }

private:
    std::shared_ptr<FakeServer> m_server;
};

inline sqlstore::engine::BatchResult OneResult(std::vector<std::string> columns,
                                               std::vector<std::vector<sqlstore::engine::Value>> rows) {
    sqlstore::engine::BatchResult result;
    result.resultSets.push_back({std::move(columns), std::move(rows)});
    return result;
}

inline sqlstore::engine::BatchResult RowsAffected(long long count) {
    sqlstore::engine::BatchResult result;
    result.rowsAffected = count;
    return result;
}

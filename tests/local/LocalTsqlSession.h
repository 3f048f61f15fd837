#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/local/LocalServerFixture.h"

using sqlstore::engine::BatchResult;
using sqlstore::engine::EngineError;

class LocalTsql : public ::testing::Test {
protected:
    LocalServerFixture server;
    std::unique_ptr<sqlstore::engine::Connection> db = server.Connect();

    BatchResult Run(const std::string& batch, const std::vector<sqlstore::engine::Value>& params = {}) {
        return db->execute(batch, params);
    }
    // The one value of a one-row, one-column result.
    std::optional<std::string> Scalar(const std::string& batch) {
        const BatchResult result = Run(batch);
        if (result.resultSets.empty() || result.resultSets.back().rows.empty()) return std::string("<no row>");
        return result.resultSets.back().rows.front().front();
    }
    std::string Error(const std::string& batch, const std::vector<sqlstore::engine::Value>& params = {}) {
        try {
            Run(batch, params);
        } catch (const EngineError& error) {
            return error.what();
        }
        return "<no error>";
    }
};

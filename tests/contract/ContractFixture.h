#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interfaces/sqlstore/sqlstore.h"
#include "libs/sqlstore/engine/Engine.h"
#include "tests/contract/ContractTarget.h"

// Every contract case runs on each registered target, each on a fresh database.
class EngineContract : public ::testing::TestWithParam<ContractTarget> {
protected:
    void SetUp() override;

    const std::string& Text() const { return m_text; }
    std::unique_ptr<sqlstore::engine::Connection> Connect() const;
    std::unique_ptr<DB::Database> OpenDatabase() const;

    // The rows of a query, each field as text ("NULL" for NULL), through the engine.
    std::vector<std::vector<std::string>> Rows(const std::string& query) const;

private:
    std::string m_text;
};

// Cases that send T-SQL beyond plain data statements.
#define DBU_REQUIRE_TSQL()                                                                      \
    do {                                                                                        \
        if (!GetParam().speaksTsql) GTEST_SKIP() << GetParam().name << " does not speak T-SQL"; \
    } while (false)

// The T-SQL batches of a script: the text between lines holding only GO.
std::vector<std::string> SplitAtGo(const std::string& script);
std::string ReadFile(const char* path);

#include "tests/contract/ContractFixture.h"

#include <fstream>
#include <sstream>

#include "libs/sqlstore/DatabaseAccess.h"

void EngineContract::SetUp() {
    const ContractTarget& target = GetParam();
    if (target.unavailableReason) {
        const std::string reason = target.unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << target.name << ": " << reason;
    }
    m_text = target.freshDatabase();
}

std::unique_ptr<sqlstore::engine::Connection> EngineContract::Connect() const {
    return sqlstore::engine::openConnection(m_text);
}

std::unique_ptr<DB::Database> EngineContract::OpenDatabase() const {
    return sqlstore::DatabaseAccess::Open(m_text);
}

std::vector<std::vector<std::string>> EngineContract::Rows(const std::string& query) const {
    const sqlstore::engine::BatchResult result = Connect()->execute(query);
    std::vector<std::vector<std::string>> rows;
    if (result.resultSets.empty()) return rows;
    for (const auto& row : result.resultSets.front().rows) {
        std::vector<std::string> fields;
        fields.reserve(row.size());
        for (const auto& field : row) fields.push_back(field ? *field : "NULL");
        rows.push_back(std::move(fields));
    }
    return rows;
}

std::vector<std::string> SplitAtGo(const std::string& script) {
    std::vector<std::string> batches;
    std::istringstream lines(script);
    std::string line;
    std::string batch;
    while (std::getline(lines, line)) {
        std::string bare = line;
        while (!bare.empty() && (bare.back() == '\r' || bare.back() == ' ')) bare.pop_back();
        if (bare == "GO" || bare == "go") {
            batches.push_back(batch);
            batch.clear();
        } else {
            batch += line + "\n";
        }
    }
    if (batch.find_first_not_of(" \r\n\t") != std::string::npos) batches.push_back(batch);
    return batches;
}

std::string ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineContract, ::testing::ValuesIn(ContractTargets()),
                         [](const ::testing::TestParamInfo<ContractTarget>& info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EngineContract);

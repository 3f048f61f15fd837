// The contract table: every case of the case files, on every engine that speaks T-SQL,
// each on a fresh database and one connection, as the upgrader runs a script.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "tests/contract/CaseFile.h"
#include "tests/contract/ContractTarget.h"

namespace {

// What the ODBC drivers set when they connect; sent first on both engines so that each
// case runs under the same options wherever it runs.
constexpr const char* kSessionOptions =
    "SET ANSI_NULLS ON; SET ANSI_PADDING ON; SET ANSI_WARNINGS ON; SET CONCAT_NULL_YIELDS_NULL ON; "
    "SET QUOTED_IDENTIFIER ON; SET ANSI_NULL_DFLT_ON ON; SET ARITHABORT OFF; SET XACT_ABORT OFF; "
    "SET IMPLICIT_TRANSACTIONS OFF; SET NOCOUNT OFF";

struct CaseRun {
    ContractTarget target;
    std::shared_ptr<const contract::ContractCase> item;  // null: the target cannot run here, or a file is bad
    std::string problem;                                 // the skip reason or the file's error
    bool broken = false;                                 // problem is a malformed case file
};

void PrintTo(const CaseRun& run, std::ostream* out) {
    *out << run.target.name;
    if (run.item) *out << " " << run.item->file << ".cases:" << run.item->line;
}

std::vector<std::string> CaseFiles() {
    std::vector<std::string> files;
    std::istringstream list(DBU_CONTRACT_CASES);
    std::string path;
    while (std::getline(list, path, '|'))
        if (!path.empty()) files.push_back(path);
    return files;
}

std::vector<CaseRun> CaseRuns() {
    std::vector<std::shared_ptr<const contract::ContractCase>> cases;
    std::vector<CaseRun> runs;
    std::string broken;
    for (const std::string& file : CaseFiles()) {
        try {
            for (auto& item : contract::LoadCaseFile(file))
                cases.push_back(std::make_shared<const contract::ContractCase>(std::move(item)));
        } catch (const std::exception& error) {
            broken += std::string(error.what()) + "\n";
        }
    }
    for (const ContractTarget& target : ContractTargets()) {
        if (!target.speaksTsql) continue;
        if (!broken.empty()) {
            runs.push_back({target, nullptr, broken, true});
            continue;
        }
        const std::string reason = target.unavailableReason ? target.unavailableReason() : std::string();
        if (!reason.empty()) {
            runs.push_back({target, nullptr, reason, false});
            continue;
        }
        for (const auto& item : cases)
            if (!item->localOnly || target.localEngine) runs.push_back({target, item, {}, false});
    }
    return runs;
}

std::string Field(const sqlstore::engine::Value& value) {
    return value ? *value : "NULL";
}

// A step's outcome in the case files' own notation, so that a failure shows both sides alike.
std::string Render(const std::vector<contract::Rows>& resultSets, const std::vector<std::string>* messages,
                   const std::optional<long>& errorNumber, const std::string& errorText,
                   const std::optional<ContractErrorPlace>& place) {
    std::string text;
    if (resultSets.empty() && !errorNumber) text += ">>> ok\n";
    for (const auto& rows : resultSets) {
        text += ">>> rows\n";
        for (const auto& row : rows) {
            for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "\t" : "") + row[i];
            text += "\n";
        }
    }
    if (messages) {
        text += ">>> messages\n";
        for (const auto& message : *messages) text += message + "\n";
    }
    if (!errorNumber) return text;
    text += ">>> error " + std::to_string(*errorNumber);
    if (place)
        text += " at line " + std::to_string(place->line) + (place->procedure.empty() ? "" : " in " + place->procedure);
    return text + "\n" + errorText + "\n";
}

std::vector<contract::Rows> Rows(const sqlstore::engine::BatchResult& result) {
    std::vector<contract::Rows> sets;
    for (const auto& set : result.resultSets) {
        contract::Rows rows;
        for (const auto& row : set.rows) {
            std::vector<std::string> fields;
            fields.reserve(row.size());
            for (const auto& value : row) fields.push_back(Field(value));
            rows.push_back(std::move(fields));
        }
        sets.push_back(std::move(rows));
    }
    return sets;
}

class CaseTable : public ::testing::TestWithParam<CaseRun> {};

TEST_P(CaseTable, Holds) {
    const CaseRun& run = GetParam();
    if (run.broken) FAIL() << run.problem;
    if (!run.item) GTEST_SKIP() << run.target.name << ": " << run.problem;
    const contract::ContractCase& item = *run.item;
    auto connection = sqlstore::engine::openConnection(run.target.freshDatabase());
    connection->execute(kSessionOptions);
    for (const contract::CaseStep& step : item.steps) {
        SCOPED_TRACE(item.file + ".cases:" + std::to_string(step.line) + (item.unchecked ? " (unchecked)" : ""));
        std::vector<contract::Rows> resultSets;
        std::vector<std::string> messages;
        std::optional<long> errorNumber;
        std::string errorText;
        // where the error stands, compared where the case gives it and the engine tells it
        const bool placed = step.errorLine && run.target.errorPlace;
        std::optional<ContractErrorPlace> place;
        try {
            const auto result = connection->execute(step.batch);
            resultSets = Rows(result);
            messages = result.messages;
        } catch (const sqlstore::engine::EngineError& error) {
            errorNumber = error.nativeError();
            if (placed) place = run.target.errorPlace(error).value_or(ContractErrorPlace{});
            errorText = error.what();
            errorText = errorText.substr(0, errorText.find('\n'));
            if (const auto* partial = error.partial()) {
                resultSets = Rows(*partial);
                messages = partial->messages;
            }
            if (step.errorNumber && contract::MatchesPattern(step.errorText, errorText)) errorText = step.errorText;
        }
        const std::optional<ContractErrorPlace> expectedPlace =
            placed ? std::optional<ContractErrorPlace>({*step.errorLine, step.errorProcedure}) : std::nullopt;
        const std::string expected = Render(step.resultSets, step.messages ? &*step.messages : nullptr,
                                            step.errorNumber, step.errorText, expectedPlace);
        const std::string actual =
            Render(resultSets, step.messages ? &messages : nullptr, errorNumber, errorText, place);
        EXPECT_EQ(actual, expected) << "batch:\n" << step.batch;
        if (actual != expected) break;  // later steps build on this one
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseTable, ::testing::ValuesIn(CaseRuns()),
                         [](const ::testing::TestParamInfo<CaseRun>& info) {
                             const CaseRun& run = info.param;
                             if (!run.item) return run.target.name + (run.broken ? "_case_files" : "_unavailable");
                             return run.target.name + "_" + contract::TestName(run.item->file) + "_" +
                                    contract::TestName(run.item->name);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CaseTable);

}  // namespace

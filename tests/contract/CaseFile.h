#pragma once

// The contract table's case files: T-SQL batches and what the server answers to them,
// one case per "=== name" block (the grammar is in the README's contract-table section).

#include <optional>
#include <string>
#include <vector>

namespace contract {

using Rows = std::vector<std::vector<std::string>>;  // each field as text, NULL as "NULL"

struct CaseStep {
    int line = 0;  // of the batch's first line
    std::string batch;
    std::vector<Rows> resultSets;                      // in order
    std::optional<std::vector<std::string>> messages;  // compared only when the case gives them
    std::optional<long> errorNumber;                   // the batch's first error
    std::string errorText;                             // '%' stands for any text
    std::optional<int> errorLine;                      // "at line L": where it stands, when given
    std::string errorProcedure;                        // "in P": the module it stands in
};

struct ContractCase {
    std::string file;  // the file's name without folder and extension
    std::string name;
    int line = 0;
    bool localOnly = false;  // the local engine's own refusals and depths
    bool unchecked = false;  // the server's answer is not yet seen on a server
    std::vector<CaseStep> steps;
};

// Reads one case file; a malformed file throws std::runtime_error naming file and line.
std::vector<ContractCase> LoadCaseFile(const std::string& path);
std::vector<ContractCase> ParseCases(const std::string& text, const std::string& file);

// Whether text matches pattern, where each '%' in pattern stands for any run of characters.
bool MatchesPattern(const std::string& pattern, const std::string& text);

// A case's name as a test name: letters, digits and '_'.
std::string TestName(const std::string& name);

}  // namespace contract

#pragma once

#include <chrono>
#include <optional>
#include <string>

// What one run did, as the JSON document the key Report writes for an installer or an
// orchestrator (resources/schema/RunReport.schema.json). Texts are masked before they
// reach it; unknown values stay null.
struct RunReport {
    std::string dataSource;
    std::string database;
    std::string mode;  // "upgrade", "generate-script" or "create-security"
    std::optional<std::string> versionBefore;
    std::optional<long long> buildBefore;
    std::optional<std::string> versionAfter;
    std::optional<long long> buildAfter;
    int statementsRun = 0;
    int statementsPlanned = 0;
    std::string outcome;
    std::string detail;
    std::optional<std::string> failedStatement;
    std::optional<std::string> errorText;
    std::chrono::system_clock::time_point started = std::chrono::system_clock::now();

    // The document, with the duration from started to now.
    std::string ToJson() const;
};

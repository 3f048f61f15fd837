#include "app/RunReport.h"

#include <ctime>
#include <nlohmann/json.hpp>

namespace {

// UTC, to the second: "2027-01-04T06:40:12Z".
std::string IsoTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

template <typename T>
nlohmann::ordered_json OrNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string RunReport::ToJson() const {
    const double duration = std::chrono::duration<double>(std::chrono::system_clock::now() - started).count();
    nlohmann::ordered_json document = {
        {"dataSource", dataSource},
        {"database", database},
        {"mode", mode},
        {"before", {{"version", OrNull(versionBefore)}, {"build", OrNull(buildBefore)}}},
        {"after", {{"version", OrNull(versionAfter)}, {"build", OrNull(buildAfter)}}},
        {"statements", {{"run", statementsRun}, {"planned", statementsPlanned}}},
        {"outcome", outcome},
        {"detail", detail},
        {"failedStatement", OrNull(failedStatement)},
        {"errorText", OrNull(errorText)},
        {"started", IsoTime(started)},
        {"durationSeconds", duration < 0 ? 0.0 : duration},
    };
    // Bytes that are not UTF-8 (a server's message in another code page) are replaced, not refused.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

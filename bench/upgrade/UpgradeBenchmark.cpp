#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/upgrade/DemoServers.h"
#include "bench/upgrade/PeakMemory.h"
#include "bench/upgrade/SetBasedUpgrade.h"
#include "bench/upgrade/UpgradedRows.h"
#include "interfaces/sqlstore/sqlstore.h"
#include "platform/afx/MessageBox.h"
#include "platform/com/ComError.h"
#include "platform/ui/FrontEnd.h"
#include "platform/ui/MessageBoxHook.h"
#include "run/CDatabaseUpgraderDlg.h"
#include "tests/run/HeadlessFrontEnd.h"
#include "tests/run/RunFixture.h"

// The whole upgrade of the demo's product database with N clients (the demo manifest's steps
// and the eighteen embedded scripts, walked by RunUpgrade from the upgrade dialog with
// Autorun, as /Autorun /Console runs them once the login is checked) beside the same
// upgrade's statements as one set-based script executed directly on one connection in
// exclusive use. Each run starts from a fresh copy of the database and is one block of its
// own; both open their connection inside the timing. The figure is the upgrade's time; the
// counters give its ratio to the script's, the marginal cost of a client against the
// 1,000-client upgrade of the same run, and the peak resident memory of each.
namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = 0;
    std::size_t peakBytes = 0;
};

template <typename Work>
Run Measure(Work&& work) {
    ResetPeakResident();
    const auto start = Clock::now();
    work();
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakBytes = PeakResidentBytes();
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void CheckUpgraded() {
    DB::Database database(DemoServers::Details(), true);
    CheckUpgradedRows(database);
}

void WholeUpgradeBesideSetBasedScript(benchmark::State& state) {
    static DemoServers servers;
    // Upgrade times and peaks of this process by number of clients, for the marginal cost.
    static std::map<int, std::vector<double>> s_seconds;
    static std::map<int, std::vector<double>> s_peaks;
    static std::map<int, bool> s_upgradeFirst;
    const int clients = static_cast<int>(state.range(0));

    HeadlessFrontEnd frontEnd;
    dbu::ui::FrontEndScope scope(frontEnd);
    AfxSetAppName("Database Upgrader");
    CStringArray upgrade = servers.UpgradeList();
    const std::vector<CString> script = SetBasedUpgrade(upgrade);

    auto runUpgrade = [&] {
        servers.Restore(clients);
        RunTestApp app;
        app.m_bAutorun = true;
        const Run run = Measure([&] {
            CDatabaseUpgraderDlg dialog(&upgrade, DemoServers::Details());
            dialog.DoModal();
        });
        if (!app.m_bUpgradeSucceeded) {
            std::string shown;
            for (const dbu::ui::MessageBoxRecord& box : dbu::ui::TakeMessageBoxRecords()) shown += "\n" + box.text;
            throw std::runtime_error("the upgrade did not complete:" + shown);
        }
        CheckUpgraded();
        return run;
    };
    auto runScript = [&] {
        servers.Restore(clients);
        const Run run = Measure([&] {
            DB::Database database(DemoServers::Details(), true);
            database.SetExclusive(true, false);
            for (const char* statement : CDatabaseUpgraderDlg::SetUpStatements()) database.Execute(statement);
            for (const CString& statement : script) database.Execute(statement);
        });
        CheckUpgraded();
        return run;
    };

    Run upgraded, baseline;
    for (auto _ : state) {
        // Each goes first every other time, so that neither always finds the caches warm.
        bool& upgradeFirst = s_upgradeFirst.try_emplace(clients, true).first->second;
        Run one, other;
        try {
            if (upgradeFirst) {
                one = runUpgrade();
                other = runScript();
            } else {
                other = runScript();
                one = runUpgrade();
            }
        } catch (const std::exception& error) {
            // Reported, and the servers' folder still removed at the end.
            state.SkipWithError(error.what());
            break;
        } catch (const _com_error& error) {
            state.SkipWithError(error.Description().str().c_str());
            break;
        }
        upgradeFirst = !upgradeFirst;
        state.SetIterationTime(one.seconds);
        upgraded.seconds += one.seconds;
        baseline.seconds += other.seconds;
        upgraded.peakBytes = std::max(upgraded.peakBytes, one.peakBytes);
        baseline.peakBytes = std::max(baseline.peakBytes, other.peakBytes);
    }
    if (state.error_occurred()) return;
    const double iterations = static_cast<double>(state.iterations());
    const double seconds = upgraded.seconds / iterations;
    s_seconds[clients].push_back(seconds);
    s_peaks[clients].push_back(static_cast<double>(upgraded.peakBytes));

    state.counters["upgrade_over_baseline_time"] = upgraded.seconds / baseline.seconds;
    state.counters["upgrade_over_baseline_peak_memory"] =
        static_cast<double>(upgraded.peakBytes) / static_cast<double>(baseline.peakBytes);
    constexpr int kSmallest = 1000;
    if (clients != kSmallest && !s_seconds[kSmallest].empty()) {
        state.counters["marginal_us_per_client"] =
            (seconds - Median(s_seconds[kSmallest])) * 1e6 / static_cast<double>(clients - kSmallest);
        state.counters["upgrade_peak_memory_over_1000_clients"] =
            static_cast<double>(upgraded.peakBytes) / Median(s_peaks[kSmallest]);
    }
    char label[160];
    std::snprintf(label, sizeof label, "upgrade %.3f s, %.1f MB; set-based script %.3f s, %.1f MB", seconds,
                  static_cast<double>(upgraded.peakBytes) / 1e6, baseline.seconds / iterations,
                  static_cast<double>(baseline.peakBytes) / 1e6);
    state.SetLabel(label);
}

}  // namespace

BENCHMARK(WholeUpgradeBesideSetBasedScript)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

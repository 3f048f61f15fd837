#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "interfaces/sqlstore/sqlstore.h"
#include "platform/afx/MessageBox.h"
#include "platform/ui/FrontEnd.h"
#include "tests/run/HeadlessFrontEnd.h"
#include "tests/run/RunFixture.h"

// One run measures a list of trivial statements walked by RunUpgrade from the upgrade
// dialog (Autorun, the progress bar moving on the UI thread) and the same statements
// executed directly on one connection in exclusive use; the figure is the ratio of the
// two times. Both open their connection and set exclusive use inside the timing.
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStatements = 10000;

template <typename Run>
double Seconds(Run&& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void RunnerBesideDirectExecution(benchmark::State& state) {
    RunEnvironment environment;
    environment.SetUp();
    RunEnvironment::ResetDatabases();
    HeadlessFrontEnd frontEnd;
    dbu::ui::FrontEndScope scope(frontEnd);
    AfxSetAppName("Database Upgrader");
    const apputil::CConnectionDetails details = RunEnvironment::Details();
    CStringArray list;
    for (int i = 0; i < kStatements; ++i) list.Add("SELECT 1");

    double runnerSeconds = 0, directSeconds = 0;
    for (auto _ : state) {
        runnerSeconds += Seconds([&] {
            RunTestApp app;
            app.m_bAutorun = true;
            CDatabaseUpgraderDlg dialog(&list, details);
            dialog.DoModal();
            if (!app.m_bUpgradeSucceeded) throw std::runtime_error("the run did not complete");
        });
        directSeconds += Seconds([&] {
            DB::Database database(details, true);
            database.SetExclusive(true, false);
            for (int i = 0; i < list.GetSize(); ++i) database.Execute(list[i]);
        });
    }
    if (frontEnd.LastSeen().progress.back() != 100) throw std::runtime_error("the bar did not reach the end");
    state.counters["runner_statements_per_s"] = kStatements * state.iterations() / runnerSeconds;
    state.counters["direct_statements_per_s"] = kStatements * state.iterations() / directSeconds;
    state.counters["runner_over_direct_time"] = runnerSeconds / directSeconds;
    environment.TearDown();
}

}  // namespace

BENCHMARK(RunnerBesideDirectExecution)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_MAIN();

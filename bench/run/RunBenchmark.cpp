#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "interfaces/sqlstore/sqlstore.h"
#include "platform/afx/MessageBox.h"
#include "platform/ui/FrontEnd.h"
#include "tests/run/HeadlessFrontEnd.h"
#include "tests/run/RunFixture.h"

// One run measures a list of trivial statements walked by RunUpgrade from the upgrade
// dialog (Autorun, the progress bar moving on the UI thread) and the same statements
// executed directly on one connection in exclusive use, after the runner's own set-up
// statements; the figure is the ratio of the two times. Both open their connection and set
// exclusive use inside the timing. A second baseline runs the direct statements on a fresh
// thread, as the worker is, to tell the runner's own cost from that of running on a new thread.
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStatements = 10000;

// The CPU time of every thread of the process, in seconds.
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Wall time, and CPU time of all threads added to cpu.
template <typename Run>
double Seconds(Run&& run, double& cpu) {
    const auto start = Clock::now();
    const double startCpu = ProcessCpuSeconds();
    run();
    cpu += ProcessCpuSeconds() - startCpu;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The configuration is read once per process, so the server and its folders are made once
// for every run of the benchmark and removed at exit.
struct Server {
    Server() {
        environment.SetUp();
        RunEnvironment::ResetDatabases();
    }
    ~Server() { environment.TearDown(); }
    // The OS account's login: no password hash to check at each connection.
    RunEnvironment environment{true};
};

void RunnerBesideDirectExecution(benchmark::State& state) {
    static Server server;
    HeadlessFrontEnd frontEnd;
    dbu::ui::FrontEndScope scope(frontEnd);
    AfxSetAppName("Database Upgrader");
    const apputil::CConnectionDetails details("Quillex", "", "", true);
    CStringArray list;
    for (int i = 0; i < kStatements; ++i) list.Add("SELECT 1");

    double runnerSeconds = 0, directSeconds = 0, threadSeconds = 0;
    double runnerCpu = 0, directCpu = 0, threadCpu = 0;
    auto runner = [&] {
        runnerSeconds += Seconds(
            [&] {
                RunTestApp app;
                app.m_bAutorun = true;
                CDatabaseUpgraderDlg dialog(&list, details);
                dialog.DoModal();
                if (!app.m_bUpgradeSucceeded) throw std::runtime_error("the run did not complete");
            },
            runnerCpu);
    };
    auto execute = [&] {
        DB::Database database(details, true);
        database.SetExclusive(true, false);
        for (const char* statement : CDatabaseUpgraderDlg::SetUpStatements()) database.Execute(statement);
        for (int i = 0; i < list.GetSize(); ++i) database.Execute(list[i]);
    };
    auto direct = [&] {
        directSeconds += Seconds(execute, directCpu);
        // The same on a thread of its own, as the runner's worker is.
        threadSeconds += Seconds([&] { std::thread(execute).join(); }, threadCpu);
    };
    // Each goes first every other time, so that neither always finds the caches warm.
    bool runnerFirst = true;
    for (auto _ : state) {
        if (runnerFirst) {
            runner();
            direct();
        } else {
            direct();
            runner();
        }
        runnerFirst = !runnerFirst;
    }
    if (frontEnd.LastSeen().progress.back() != 100) throw std::runtime_error("the bar did not reach the end");
    state.counters["runner_statements_per_s"] = kStatements * state.iterations() / runnerSeconds;
    state.counters["direct_statements_per_s"] = kStatements * state.iterations() / directSeconds;
    state.counters["runner_over_direct_time"] = runnerSeconds / directSeconds;
    state.counters["runner_over_direct_on_a_thread_time"] = runnerSeconds / threadSeconds;
    // On a loaded machine the wall times also hold the waits for a CPU of the worker and the
    // UI thread; the CPU times hold only the work.
    state.counters["runner_over_direct_cpu"] = runnerCpu / directCpu;
    state.counters["runner_over_direct_on_a_thread_cpu"] = runnerCpu / threadCpu;
    state.counters["runner_extra_us_per_statement"] =
        (runnerSeconds - directSeconds) * 1e6 / (static_cast<double>(kStatements) * state.iterations());
}

}  // namespace

BENCHMARK(RunnerBesideDirectExecution)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_MAIN();

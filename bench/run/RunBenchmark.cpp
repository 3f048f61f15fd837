#include <benchmark/benchmark.h>

#include <time.h>

#include <array>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "interfaces/sqlstore/sqlstore.h"
#include "platform/afx/MessageBox.h"
#include "platform/ui/FrontEnd.h"
#include "run/UpgradeJournal.h"
#include "tests/run/HeadlessFrontEnd.h"
#include "tests/run/RunFixture.h"

// One run walks a list of trivial statements through RunUpgrade from the upgrade dialog
// (Autorun, the bar moving on the UI thread). Its baseline does the same database work
// directly, on a connection of the same kind: exclusive use, the runner's set-up statements,
// the entry that marks the run unfinished, then the statements. The figure is the ratio of
// the two times: what the runner costs beside the statements.
//
// The baseline runs on a thread of its own, as the runner's worker does: once a process has
// a second thread, the kernel takes a slower path for every file access, and the engine
// reads its file's header at each batch, so a baseline on the process's only thread would
// gain some 5% from that alone.
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStatements = 10000;
constexpr int kRunsPerBlock = 3;

// The CPU time of every thread of the process, in seconds.
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Times {
    double wall = 0;
    double cpu = 0;
};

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

    auto runner = [&] {
        RunTestApp app;
        app.m_bAutorun = true;
        CDatabaseUpgraderDlg dialog(&list, details);
        dialog.DoModal();
        if (!app.m_bUpgradeSucceeded) throw std::runtime_error("the run did not complete");
    };
    auto direct = [&] {
        std::thread([&] {
            const RunTestApp app;
            DB::Database database(details, true);
            UpgradeJournal journal(database, app.LogEntry());
            database.SetExclusive(true, false);
            journal.PrepareLog();
            journal.MarkRunUnfinished();
            for (int i = 0; i < list.GetSize(); ++i) database.Execute(list[i]);
        }).join();
    };
    // Each side in blocks of its own, the side that goes first changing at every iteration;
    // a block begins with one untimed run, on which whatever the other side left lands.
    const std::array<std::function<void()>, 2> sides = {runner, direct};
    std::array<Times, 2> times;
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::size_t side = (first + k) % sides.size();
            sides[side]();
            const auto start = Clock::now();
            const double startCpu = ProcessCpuSeconds();
            for (int run = 0; run < kRunsPerBlock; ++run) sides[side]();
            times[side].cpu += ProcessCpuSeconds() - startCpu;
            times[side].wall += std::chrono::duration<double>(Clock::now() - start).count();
        }
        first = (first + 1) % sides.size();
    }
    if (frontEnd.LastSeen().progress.back() != 100) throw std::runtime_error("the bar did not reach the end");
    const Times& walked = times[0];
    const Times& executed = times[1];
    const double statements =
        static_cast<double>(kStatements) * kRunsPerBlock * static_cast<double>(state.iterations());
    state.counters["runner_statements_per_s"] = statements / walked.wall;
    state.counters["direct_statements_per_s"] = statements / executed.wall;
    state.counters["runner_over_direct_time"] = walked.wall / executed.wall;
    // On a loaded machine the wall times also hold the waits for a CPU of the worker and the
    // UI thread; the CPU times hold only the work.
    state.counters["runner_over_direct_cpu"] = walked.cpu / executed.cpu;
    state.counters["runner_extra_us_per_statement"] = (walked.wall - executed.wall) * 1e6 / statements;
}

}  // namespace

BENCHMARK(RunnerBesideDirectExecution)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_MAIN();

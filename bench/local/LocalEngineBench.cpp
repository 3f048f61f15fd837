#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>

#include "tests/local/LocalServerFixture.h"

// One run measures both: the local engine's batches and the same statements prepared and
// stepped on a SQLite file directly. The figure is the ratio of their rates.
namespace {

using Clock = std::chrono::steady_clock;

void TrivialBatches(benchmark::State& state)
{
    LocalServerFixture server;
    auto local = server.Connect();
    local->execute("CREATE TABLE T (id int PRIMARY KEY, n int)");
    local->execute("INSERT INTO T VALUES (1, 0)");

    const std::filesystem::path file = server.Folder() / "baseline.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE T (id INTEGER PRIMARY KEY, n INTEGER); INSERT INTO T VALUES (1, 0);", nullptr,
                 nullptr, nullptr);
    const char* statements[] = {"SELECT n FROM T WHERE id = 1", "UPDATE T SET n = n + 1 WHERE id = 1"};

    double localSeconds = 0, sqliteSeconds = 0;
    long long batches = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const char* sql : statements)
            benchmark::DoNotOptimize(local->execute(sql));
        localSeconds += std::chrono::duration<double>(Clock::now() - start).count();

        start = Clock::now();
        for (const char* sql : statements) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
            sqlite3_finalize(stmt);
        }
        sqliteSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        batches += 2;
    }
    sqlite3_close(db);
    state.counters["local_batches_per_s"] = batches / localSeconds;
    state.counters["sqlite_statements_per_s"] = batches / sqliteSeconds;
    state.counters["local_over_sqlite"] = sqliteSeconds / localSeconds;
}

}  // namespace

BENCHMARK(TrivialBatches)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

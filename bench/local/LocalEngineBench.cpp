#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/local/LocalServerFixture.h"

// One run measures the local engine's batches and the same statements on a SQLite file
// directly; the figures are ratios of their rates.
//
// The baseline is like for like: its table has the shape the engine stores for the T-SQL
// definition (an INT key is a unique index, not the rowid), each statement commits on its
// own as the engine's does, and its statements are prepared once and reset between runs,
// as the engine keeps a prepared statement per text. The baseline that prepares every
// statement again is kept beside it for comparison with earlier figures.
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kStatements[] = {"SELECT n FROM T WHERE id = 1", "UPDATE T SET n = n + 1 WHERE id = 1"};

class Baseline {
public:
    explicit Baseline(const std::filesystem::path& file, long long rows = 1) {
        if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK) throw std::runtime_error("cannot open the baseline file");
        Check(sqlite3_exec(m_db, "CREATE TABLE T (id INT NOT NULL PRIMARY KEY, n INT);", nullptr, nullptr, nullptr));
        Check(sqlite3_exec(m_db,
                           ("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " +
                            std::to_string(rows) + ") INSERT INTO T SELECT i, 0 FROM k")
                               .c_str(),
                           nullptr, nullptr, nullptr));
        for (const char* sql : kStatements) {
            sqlite3_stmt* stmt = nullptr;
            Check(sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr));
            m_prepared.push_back(stmt);
        }
    }
    ~Baseline() {
        for (sqlite3_stmt* stmt : m_prepared) sqlite3_finalize(stmt);
        sqlite3_close(m_db);
    }
    Baseline(const Baseline&) = delete;
    Baseline& operator=(const Baseline&) = delete;

    void RunPrepared() {
        for (sqlite3_stmt* stmt : m_prepared) {
            Step(stmt);
            sqlite3_reset(stmt);
        }
    }
    void RunReprepared() {
        for (const char* sql : kStatements) {
            sqlite3_stmt* stmt = nullptr;
            Check(sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr));
            Step(stmt);
            sqlite3_finalize(stmt);
        }
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    void Step(sqlite3_stmt* stmt) {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(m_db));
    }

    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_prepared;
};

template <typename Run>
double Seconds(Run&& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The server's folder on a memory file system (where sync costs nothing and the engine's
// own work shows) when memory is set; the usual temporary folder otherwise.
class ServerFolder {
public:
    explicit ServerFolder(bool memory) {
        const char* old = std::getenv("TMPDIR");
        if (old) m_saved = old;
        if (memory) setenv("TMPDIR", "/dev/shm", 1);
        m_server.emplace();
        if (m_saved)
            setenv("TMPDIR", m_saved->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    LocalServerFixture& operator*() { return *m_server; }
    LocalServerFixture* operator->() { return &*m_server; }

private:
    std::optional<std::string> m_saved;
    std::optional<LocalServerFixture> m_server;
};

// Batches of the statements by key; arguments: rows in the table, memory file system (0/1).
void TrivialBatches(benchmark::State& state) {
    const long long rows = state.range(0);
    ServerFolder server(state.range(1) != 0);
    auto local = server->Connect();
    local->execute("CREATE TABLE T (id int PRIMARY KEY, n int)");
    local->execute("DECLARE @i int = 0 BEGIN TRANSACTION WHILE @i < " + std::to_string(rows) +
                   " BEGIN SET @i = @i + 1 INSERT INTO T VALUES (@i, 0) END COMMIT");
    Baseline baseline(server->Folder() / "baseline.sqlite", rows);

    double localSeconds = 0, preparedSeconds = 0, repreparedSeconds = 0;
    long long statements = 0;
    for (auto _ : state) {
        localSeconds += Seconds([&] {
            for (const char* sql : kStatements) benchmark::DoNotOptimize(local->execute(sql));
        });
        preparedSeconds += Seconds([&] { baseline.RunPrepared(); });
        repreparedSeconds += Seconds([&] { baseline.RunReprepared(); });
        statements += 2;
    }
    state.counters["local_batches_per_s"] = statements / localSeconds;
    state.counters["sqlite_statements_per_s"] = statements / preparedSeconds;
    state.counters["local_over_sqlite"] = preparedSeconds / localSeconds;
    state.counters["sqlite_reprepared_per_s"] = statements / repreparedSeconds;
    state.counters["local_over_sqlite_reprepared"] = repreparedSeconds / localSeconds;
}

// Each side's time per call, measured in blocks of its own and in turn, the side that goes
// first changing at every iteration. A block begins with one untimed call of its own kind, on
// which whatever the other side's last call left to the engine lands.
template <std::size_t N>
std::array<double, N> SecondsPerCallInBlocks(benchmark::State& state, const std::array<std::function<void()>, N>& sides,
                                             int callsPerBlock) {
    std::array<double, N> seconds{};
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < N; ++k) {
            const std::size_t side = (first + k) % N;
            sides[side]();
            seconds[side] += Seconds([&] {
                for (int call = 0; call < callsPerBlock; ++call) sides[side]();
            });
        }
        first = (first + 1) % N;
    }
    const double calls = static_cast<double>(state.iterations()) * callsPerBlock;
    for (double& side : seconds) side /= calls;
    return seconds;
}

// A procedure whose body is one trivial statement, beside that statement sent as a batch.
void ProcedureCall(benchmark::State& state) {
    ServerFolder server(true);
    auto local = server->Connect();
    local->execute("CREATE TABLE T (id int PRIMARY KEY, n int)");
    local->execute("INSERT INTO T VALUES (1, 0)");
    local->execute("CREATE PROCEDURE ReadOne AS SELECT n FROM T WHERE id = 1");
    const auto [batch, call] =
        SecondsPerCallInBlocks<2>(state,
                                  {[&] { benchmark::DoNotOptimize(local->execute("SELECT n FROM T WHERE id = 1")); },
                                   [&] { benchmark::DoNotOptimize(local->execute("EXEC ReadOne")); }},
                                  100);
    state.counters["calls_per_s"] = 1 / call;
    state.counters["batches_per_s"] = 1 / batch;
    state.counters["call_over_batch_time"] = call / batch;
}

// The table K of 1,000 rows, n from 1 to 1,000.
void FillKeys(sqlstore::engine::Connection& local) {
    local.execute("CREATE TABLE K (n int)");
    local.execute(
        "DECLARE @i int = 0 BEGIN TRANSACTION WHILE @i < 1000 BEGIN SET @i = @i + 1 "
        "INSERT INTO K VALUES (@i) END COMMIT");
}

// 1,000 calls of a scalar function in one SELECT, beside the same expression written inline.
void ScalarFunctionCalls(benchmark::State& state) {
    ServerFolder server(true);
    auto local = server->Connect();
    FillKeys(*local);
    local->execute("CREATE FUNCTION dbo.Plus1 (@n int) RETURNS int AS BEGIN RETURN @n + 1 END");
    const auto [expression, function] = SecondsPerCallInBlocks<2>(
        state,
        {[&] { benchmark::DoNotOptimize(local->execute("SELECT SUM(n + 1) FROM K")); },
         [&] { benchmark::DoNotOptimize(local->execute("SELECT SUM(dbo.Plus1(n)) FROM K")); }},
        10);
    state.counters["function_calls_per_s"] = 1000.0 / function;
    state.counters["function_over_inline_time"] = function / expression;
}

// 1,000 rows each applied to a table-valued function (inline and multi-statement), beside the
// same value written as the expression inline.
void TableFunctionApply(benchmark::State& state) {
    ServerFolder server(true);
    auto local = server->Connect();
    FillKeys(*local);
    local->execute("CREATE FUNCTION dbo.InlinePlus1 (@n int) RETURNS TABLE AS RETURN SELECT @n + 1 AS m");
    local->execute(
        "CREATE FUNCTION dbo.TablePlus1 (@n int) RETURNS @t TABLE (m int) AS "
        "BEGIN INSERT INTO @t VALUES (@n + 1) RETURN END");
    const auto [expression, inlineFunction, tableFunction] = SecondsPerCallInBlocks<3>(
        state,
        {[&] { benchmark::DoNotOptimize(local->execute("SELECT SUM(n + 1) FROM K")); },
         [&] {
             benchmark::DoNotOptimize(local->execute("SELECT SUM(f.m) FROM K CROSS APPLY dbo.InlinePlus1(K.n) AS f"));
         },
         [&] {
             benchmark::DoNotOptimize(local->execute("SELECT SUM(f.m) FROM K CROSS APPLY dbo.TablePlus1(K.n) AS f"));
         }},
        5);
    state.counters["applied_rows_per_s"] = 1000.0 / tableFunction;
    state.counters["inline_over_expression_time"] = inlineFunction / expression;
    state.counters["multi_statement_over_expression_time"] = tableFunction / expression;
}

// An UPDATE that moves every key to the next row's (refused row by row, then run in two passes)
// beside an UPDATE of a plain column of the same rows; an indexed column of a second table
// references the key.
void KeyShift(benchmark::State& state) {
    const long long rows = state.range(0);
    ServerFolder server(true);
    auto local = server->Connect();
    local->execute("CREATE TABLE T (id int PRIMARY KEY, n int)");
    local->execute("CREATE TABLE R (t int REFERENCES T (id))");
    local->execute("DECLARE @i int = 0 BEGIN TRANSACTION WHILE @i < " + std::to_string(rows) +
                   " BEGIN SET @i = @i + 1 INSERT INTO T VALUES (@i, 0) END COMMIT");
    local->execute("CREATE INDEX IX_R ON R (t)");
    local->execute("INSERT INTO R SELECT id FROM T WHERE id % 10 = 0");
    double plainSeconds = 0, shiftSeconds = 0;
    for (auto _ : state) {
        plainSeconds += Seconds([&] { benchmark::DoNotOptimize(local->execute("UPDATE T SET n = n + 1")); });
        // up and back: the referenced keys are all there again at each statement's end
        shiftSeconds += Seconds([&] {
            benchmark::DoNotOptimize(local->execute("UPDATE T SET id = " + std::to_string(rows + 1) + " - id"));
        });
    }
    state.counters["moved_rows_per_s"] = state.iterations() * static_cast<double>(rows) / shiftSeconds;
    state.counters["shift_over_plain_time"] = shiftSeconds / plainSeconds;
}

}  // namespace

BENCHMARK(KeyShift)->ArgName("rows")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ProcedureCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScalarFunctionCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(TableFunctionApply)->Unit(benchmark::kMillisecond);

// One row: the trivial batch; 1,000 to 100,000: the key lookups must stay flat as the table grows.
BENCHMARK(TrivialBatches)
    ->ArgNames({"rows", "memory"})
    ->ArgsProduct({{1, 1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

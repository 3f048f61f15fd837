// The splitter beside a plain copy of the same text, and the whole plan beside parsing
// its manifest with pugixml alone; each figure is a ratio measured in the same run.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "interfaces/apputil/apputil.h"
#include "plan/CUpgradePlanBase.h"
#include "plan/Container/CArray.h"
#include "plan/LoadSqlScript.h"
#include "plan/SplitScriptBatches.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string ReadChunk() {
    std::ifstream in(DBU_BENCH_CHUNK, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string RepeatedScript(std::size_t size) {
    const std::string chunk = ReadChunk();
    if (chunk.empty()) {
        std::cerr << "bench_plan: no script text in " DBU_BENCH_CHUNK "\n";
        std::exit(1);
    }
    std::string text;
    text.reserve(size + chunk.size());
    while (text.size() < size) text += chunk;
    text.resize(size);
    return text;
}

// What a split cannot do without, the scan left out: the length, the working copy in its
// one allocation, and each batch copied into its own CString.
void CopyWithoutScan(const char* text, const std::vector<int>& batchLengths, CArray<CString, const char*>& batches) {
    const std::size_t length = std::strlen(text);
    Container::CArray<char> buffer;
    buffer.InsertAt(0, text, static_cast<std::uint32_t>(length + 1));
    const char* at = buffer.GetData();
    for (int batchLength : batchLengths) {
        const int index = batches.GetSize();
        batches.SetSize(index + 1);
        batches[index] = CString(at, batchLength);
        at += batchLength + 2;
    }
    benchmark::DoNotOptimize(batches.GetData());
    benchmark::ClobberMemory();
}

enum class Phase { Split, WithoutScan };
constexpr std::int64_t kWarmHeap = 0;
constexpr std::int64_t kColdHeap = 1;

// The batches are the caller's, so that releasing them stays out of the timing.
void RunPhase(Phase phase, const std::string& text, const std::vector<int>& batchLengths,
              CArray<CString, const char*>& batches) {
    if (phase == Phase::Split) {
        SplitScriptBatches(text.c_str(), batches);
    } else {
        CopyWithoutScan(text.c_str(), batchLengths, batches);
    }
}

// Two baselines: a copy into memory already in use, and a copy into a fresh allocation,
// which pays for first touching its pages as the splitter's own copies do. The phase is
// the whole split, or the copies it must make without its scan (to show what the scan costs).
void SplitBesideCopy(benchmark::State& state, const std::string& text, Phase phase) {
    std::string copy(text.size(), '\0');
    std::vector<int> batchLengths;
    {
        CArray<CString, const char*> batches;
        SplitScriptBatches(text.c_str(), batches);
        for (const CString& batch : batches) batchLengths.push_back(batch.GetLength());
    }
    double phaseSeconds = 0;
    double copySeconds = 0;
    double freshCopySeconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::ClobberMemory();
        const Clock::time_point copied = Clock::now();
        copySeconds += Seconds(start, copied);
        {
            std::unique_ptr<char[]> fresh(new char[text.size()]);
            std::memcpy(fresh.get(), text.data(), text.size());
            benchmark::DoNotOptimize(fresh.get());
            benchmark::ClobberMemory();
        }
        freshCopySeconds += Seconds(copied, Clock::now());
        // A cold heap has handed its free pages back, as in a fresh process, so the
        // phase pays for first touching all of its memory; a warm one has just run the
        // same phase untimed, as a second split in a process finds it.
        if (state.range(0) == kColdHeap) {
            ::malloc_trim(0);
        } else {
            CArray<CString, const char*> batches;
            RunPhase(phase, text, batchLengths, batches);
        }
        CArray<CString, const char*> batches;
        const Clock::time_point phaseStart = Clock::now();
        RunPhase(phase, text, batchLengths, batches);
        const Clock::time_point done = Clock::now();
        state.SetIterationTime(Seconds(phaseStart, done));
        phaseSeconds += Seconds(phaseStart, done);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["batches"] = static_cast<double>(batchLengths.size());
    state.counters["copies"] = phaseSeconds / copySeconds;
    state.counters["fresh_copies"] = phaseSeconds / freshCopySeconds;
}

const std::string& Script143() {
    static const std::string text = [] {
        const CString loaded = LoadSqlScript(143);
        return loaded.str();
    }();
    return text;
}

// A generated text of 568 KB, the size of the largest script a plan has held: it runs
// whatever the embedded scripts are.
const std::string& Script568KB() {
    static const std::string text = RepeatedScript(568070);
    return text;
}

const std::string& Script100MB() {
    static const std::string text = RepeatedScript(100u * 1024u * 1024u);
    return text;
}

void BM_SplitScript143(benchmark::State& state) {
    SplitBesideCopy(state, Script143(), Phase::Split);
}
void BM_SplitScript143WithoutScan(benchmark::State& state) {
    SplitBesideCopy(state, Script143(), Phase::WithoutScan);
}
void BM_Split568KB(benchmark::State& state) {
    SplitBesideCopy(state, Script568KB(), Phase::Split);
}
void BM_Split568KBWithoutScan(benchmark::State& state) {
    SplitBesideCopy(state, Script568KB(), Phase::WithoutScan);
}
void BM_Split100MB(benchmark::State& state) {
    SplitBesideCopy(state, Script100MB(), Phase::Split);
}
void BM_Split100MBWithoutScan(benchmark::State& state) {
    SplitBesideCopy(state, Script100MB(), Phase::WithoutScan);
}

class BenchApp : public CUpgradePlanBase {};

// A manifest of 5,000 builds with three statements each, one of them with placeholders.
std::string WriteManifest(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "DatabaseUpgrades.xml";
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DatabaseUpgrades>\n";
    for (int version = 0; version < 50; ++version) {
        out << "  <DatabaseVersion Version=\"" << 20 + version / 10 << "." << version % 10 << "\">\n";
        for (int b = 0; b < 100; ++b) {
            const int build = 1000 + version * 100 + b;
            out << "    <DatabaseBuild Build=\"" << build << "\">\n"
                << "      <SQL>IF NOT EXISTS (SELECT * FROM sys.columns WHERE name = 'nField" << build
                << "') ALTER TABLE [dbo].[Client] ADD nField" << build << " int NULL</SQL>\n"
                << "      <SQL>UPDATE [$database].[dbo].[TaxForm] SET bRecalculate = 1 WHERE nYear = $$YEAR$$ AND "
                   "nBuild &lt; "
                << build << "</SQL>\n"
                << "      <SQL>GRANT SELECT ON [dbo].[Client] TO [$APPUSER$]</SQL>\n"
                << "    </DatabaseBuild>\n";
        }
        out << "  </DatabaseVersion>\n";
    }
    out << "</DatabaseUpgrades>\n";
    return path.string();
}

void WriteConfiguration(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "Orvane");
    const std::filesystem::path path = folder / "Orvane" / "DataSources.xml";
    std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                             "<DataSources default=\"Quillex\">\n"
                                             "  <DataSource name=\"Quillex\" engine=\"local\">\n"
                                             "    <Server folder=\"LocalServer\"/>\n"
                                             "    <Database>Quillex</Database>\n"
                                             "    <AdminUser name=\"QuillexAdmin\" password=\"admin-secret\"/>\n"
                                             "    <StandardUser name=\"QuillexUser\" password=\"user-secret\"/>\n"
                                             "    <DataMiningUser name=\"QuillexDM\" password=\"dm-secret\"/>\n"
                                             "    <SQLAdmin name=\"sa\"/>\n"
                                             "  </DataSource>\n"
                                             "</DataSources>\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::string g_manifest;

void BM_ReadUpgradeManifest(benchmark::State& state) {
    double planSeconds = 0;
    double parseSeconds = 0;
    int entries = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        {
            pugi::xml_document document;
            benchmark::DoNotOptimize(document.load_file(g_manifest.c_str()));
        }
        const Clock::time_point parsed = Clock::now();
        {
            BenchApp app;
            app.m_strUpgradePath = g_manifest.c_str();
            app.m_strDatabaseName = "Quillex";
            CStringArray statements;
            UINT earliestBuild = 0;
            CString earliestVersion;
            const Clock::time_point planStart = Clock::now();
            try {
                app.ReadUpgradeManifest(statements, 0, earliestBuild, earliestVersion);
            } catch (apputil::Exception* e) {
                state.SkipWithError(e->GetMessage().GetString());
                e->Delete();
                break;
            }
            const Clock::time_point planned = Clock::now();
            entries = statements.GetSize();
            state.SetIterationTime(Seconds(planStart, planned));
            planSeconds += Seconds(planStart, planned);
        }
        parseSeconds += Seconds(start, parsed);
    }
    state.counters["entries"] = entries;
    state.counters["parses"] = parseSeconds > 0 ? planSeconds / parseSeconds : 0;
}

}  // namespace

BENCHMARK(BM_SplitScript143)
    ->ArgName("cold_heap")
    ->Arg(kWarmHeap)
    ->Arg(kColdHeap)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitScript143WithoutScan)
    ->ArgName("cold_heap")
    ->Arg(kWarmHeap)
    ->Arg(kColdHeap)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Split568KB)
    ->ArgName("cold_heap")
    ->Arg(kWarmHeap)
    ->Arg(kColdHeap)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Split568KBWithoutScan)
    ->ArgName("cold_heap")
    ->Arg(kWarmHeap)
    ->Arg(kColdHeap)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Split100MB)
    ->ArgName("cold_heap")
    ->Arg(kWarmHeap)
    ->Arg(kColdHeap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split100MBWithoutScan)
    ->ArgName("cold_heap")
    ->Arg(kWarmHeap)
    ->Arg(kColdHeap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadUpgradeManifest)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "dbu-bench-plan-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::cerr << "bench_plan: cannot make a temporary folder\n";
        return 1;
    }
    const std::filesystem::path folder(pattern);
    WriteConfiguration(folder);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    g_manifest = WriteManifest(folder);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}

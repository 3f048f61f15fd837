// Arbitrary batches through the local engine's tokenizer, parser, translator and executor on a
// scratch server. Any crash, sanitizer report, escaped exception or error that is not in SQL
// Server's style (a number and a text of its own, never SQLite's) stops the run.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"

namespace {

using namespace sqlstore;

constexpr const char* kLogin = "FuzzAdmin";
constexpr const char* kPassword = "Fuzz-Pass-1";
constexpr const char* kDatabase = "Scratch";
// Bounds on one input: statements (a WHILE that never ends) and SQLite steps (a join of catalog views).
constexpr std::uint64_t kStatementBudget = 2000;
constexpr int kProgressEvery = 1000;
constexpr int kProgressBudget = 20000;

struct Scratch {
    std::filesystem::path root;
    std::filesystem::path pristine;  // the server as made, copied afresh for each input
    std::filesystem::path folder;
    local::server::ServerPrincipal login;
    bool strict = false;  // DBU_FUZZ_STRICT=1: every error has a number and quotes whole characters
};

Scratch* g_scratch = nullptr;
int g_progressCalls = 0;

int OnProgress(void*) {
    return ++g_progressCalls > kProgressBudget ? 1 : 0;
}

std::string_view g_batch;

// What was found, on standard error and, with DBU_FUZZ_LOG set, at the end of that file too
// (libFuzzer's forked jobs keep no log of their own).
void Report(const std::string& what) {
    std::fprintf(stderr, "\n*** %s\n*** batch: %.*s\n", what.c_str(), static_cast<int>(g_batch.size()), g_batch.data());
    if (const char* path = std::getenv("DBU_FUZZ_LOG"); path && *path) {
        if (std::FILE* log = std::fopen(path, "a")) {
            std::fprintf(log, "*** %s\n*** batch (%zu bytes): %.*s\n", what.c_str(), g_batch.size(),
                         static_cast<int>(g_batch.size()), g_batch.data());
            std::fclose(log);
        }
    }
}

[[noreturn]] void Finding(const std::string& what, std::string_view) {
    Report(what);
    std::abort();
}

// An exception that leaves the harness itself (setting up the scratch server, a destructor).
[[noreturn]] void Terminated() {
    std::string what = "terminate";
    if (const auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            what += std::string(": ") + error.what();
        } catch (...) {
        }
    }
    Report(what);
    std::abort();
}

// SQLite's own texts and C++'s. A message quotes the input's own words anywhere after its
// start, so only the start tells: SQLite's begin in lower case or with these words.
bool LooksLikeSqlite(const std::string& text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') return true;
    static constexpr std::string_view kStarts[] = {
        "SQL logic error",  "UNIQUE constraint", "NOT NULL constraint",          "FOREIGN KEY constraint",
        "CHECK constraint", "PRIMARY KEY must",  "Expression tree is too large", "Runtime error",
        "SQLITE",           "NULL value"};
    for (std::string_view start : kStarts)
        if (text.compare(0, start.size(), start) == 0) return true;
    return false;
}

bool WholeCharacters(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        if (length == 1 && (byte == 0 || (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r'))) return false;
        i += length;
    }
    return true;
}

void CheckError(const engine::EngineError& error, std::string_view batch) {
    const std::string text = error.what();
    // RAISERROR's own message (50000 and up): the input's words, empty ones too.
    if (error.nativeError() >= 50000) return;
    if (text.empty()) Finding("an error without a text", batch);
    // Texts that may begin in lower case: SQL Server's own (154), and the engine's refusal that
    // names the statement as it was written (40517)
    static constexpr long kLowerCaseServerTexts[] = {154, 40517};
    const bool serverText = std::find(std::begin(kLowerCaseServerTexts), std::end(kLowerCaseServerTexts),
                                      error.nativeError()) != std::end(kLowerCaseServerTexts);
    if (!serverText && LooksLikeSqlite(text)) Finding("an error in SQLite's words: " + text, batch);
    if (!g_scratch->strict) return;
    if (!WholeCharacters(text)) Finding("an error text with a broken character or a control byte", batch);
    if (error.nativeError() == 0) Finding("an error without a number: " + text, batch);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = std::getenv("TMPDIR");
    static Scratch scratch;
    scratch.root = std::filesystem::path(base && *base ? base : "/tmp") / ("dbu-fuzz-" + std::to_string(getpid()));
    scratch.pristine = scratch.root / "pristine";
    scratch.folder = scratch.root / "server";
    // libFuzzer's forked jobs end without atexit: the scratch servers of ended processes go here.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.root.parent_path(), ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("dbu-fuzz-", 0) == 0 && !std::filesystem::exists("/proc/" + name.substr(9)))
            std::filesystem::remove_all(entry.path(), ignored);
    }
    std::filesystem::remove_all(scratch.root);
    std::filesystem::create_directories(scratch.root);
    {
        auto server = local::server::ServerFolder::Create(scratch.pristine, false);
        server->LoginCatalog().CreateSqlLogin(kLogin, kPassword);
        server->LoginCatalog().AddRoleMember(local::server::serverrole::Sysadmin, kLogin);
        server->CreateDatabase(kDatabase, kLogin);
        scratch.login = server->LoginCatalog().Authenticate(kLogin, kPassword);
    }
    const char* strict = std::getenv("DBU_FUZZ_STRICT");
    scratch.strict = strict && std::string_view(strict) == "1";
    g_scratch = &scratch;
    std::set_terminate(Terminated);
    std::atexit([] { std::filesystem::remove_all(g_scratch->root); });
    return 0;
}

// libFuzzer's timer signal can interrupt the copy; that is the harness's, not a finding.
static void FreshServerFolder() {
    for (;;) {
        std::filesystem::remove_all(g_scratch->folder);
        std::error_code error;
        std::filesystem::copy(g_scratch->pristine, g_scratch->folder, std::filesystem::copy_options::recursive, error);
        if (!error) return;
        if (error != std::errc::interrupted)
            throw std::filesystem::filesystem_error("cannot copy the scratch server", g_scratch->pristine,
                                                    g_scratch->folder, error);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view batch(reinterpret_cast<const char*>(data), size);
    g_batch = batch;
    // Each input on a server of its own, so that a finding replays alone.
    FreshServerFolder();
    auto server = local::server::ServerFolder::Open(g_scratch->folder);
    {
        local::tsql::Session session(std::move(server), g_scratch->login, kDatabase);
        local::tsql::Executor executor(session);
        executor.LimitStatements(kStatementBudget);
        g_progressCalls = 0;
        sqlite3_progress_handler(session.Db(), kProgressEvery, OnProgress, nullptr);
        try {
            executor.Run(batch, {});
        } catch (const local::tsql::StatementLimitReached&) {
        } catch (const engine::EngineError& error) {
            if (g_progressCalls <= kProgressBudget) CheckError(error, batch);
        } catch (const std::exception& error) {
            Finding(std::string("an exception that is not the engine's error: ") + error.what(), batch);
        } catch (...) {
            Finding("an exception of an unknown type", batch);
        }
        sqlite3_progress_handler(session.Db(), 0, nullptr, nullptr);
    }
    return 0;
}

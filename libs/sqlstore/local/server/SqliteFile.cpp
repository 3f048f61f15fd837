#include "libs/sqlstore/local/server/SqliteFile.h"

#include <sqlite3.h>

#include <cctype>
#include <climits>
#include <system_error>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/Collation.h"
#include "libs/sqlstore/local/server/DiskFull.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace {

// The file's name in the server layer's errors, for a connection known by its handle alone.
std::string FileNameOf(sqlite3* db) {
    const char* path = db ? sqlite3_db_filename(db, "main") : nullptr;
    return path && *path ? std::filesystem::path(path).filename().string() : std::string();
}

const char* MessageOf(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

SqliteTestHooks& TestHooks() {
    static SqliteTestHooks hooks;
    return hooks;
}

}  // namespace

void SetSqliteHooksForTests(SqliteTestHooks hooks) {
    TestHooks() = std::move(hooks);
}

SqliteFile::SqliteFile(const std::filesystem::path& path, Mode mode) : m_path(path) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (mode == Mode::OpenExisting && !exists) throw tsql::errors::FileMissing(path.string());
    if (mode == Mode::CreateNew && exists) throw tsql::errors::FileAlreadyExists(path.string());
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (mode == Mode::CreateNew ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw tsql::errors::FileNotOpened(path.string(), message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    try {
        RegisterCollation(m_db);
    } catch (...) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
    // Other connections of this server (other processes too) may hold a write briefly.
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &m_file) != SQLITE_OK) m_file = nullptr;
    m_statements = std::make_unique<StatementCache>(m_db);
    if (TestHooks().opened) TestHooks().opened(m_db, m_path);
}

SqliteFile::~SqliteFile() {
    if (TestHooks().closing) TestHooks().closing(m_db);
    m_statements.reset();  // its statements are finalized before the connection closes
    sqlite3_close_v2(m_db);
}

void SqliteFile::exec(std::string_view sql) {
    RunSqliteScript(m_db, sql);
}

bool SqliteFile::inTransaction() const {
    return sqlite3_get_autocommit(m_db) == 0;
}

bool SqliteFile::readHeader(int offset, unsigned char* bytes, int size) const {
    if (!m_file || !m_file->pMethods) return false;
    return m_file->pMethods->xRead(m_file, bytes, size, offset) == SQLITE_OK;
}

namespace {

std::uint32_t BigEndian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           bytes[3];
}

}  // namespace

std::optional<std::uint32_t> SqliteFile::headerNumber(int offset) const {
    unsigned char bytes[4] = {};
    if (!readHeader(offset, bytes, sizeof bytes)) return std::nullopt;
    return BigEndian(bytes);
}

std::optional<SqliteFile::Counters> SqliteFile::counters() const {
    // the change counter at 24, the schema cookie at 40
    unsigned char bytes[20] = {};
    if (!readHeader(24, bytes, sizeof bytes)) return std::nullopt;
    return Counters{BigEndian(bytes), BigEndian(bytes + 16)};
}

SqliteStatement::SqliteStatement(const SqliteFile& file, std::string_view sql, SqliteFailure failure)
    : m_db(file.handle()), m_cache(&file.statements()), m_failure(failure), m_file(&file) {
    if (sql.size() > INT_MAX) throw tsql::errors::SqlTooLong();
    if (m_cache->Acquire(sql, &m_stmt) != SQLITE_OK) {
        if (m_failure) m_failure(m_db, nullptr, sql);
        fail(nullptr);
    }
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql, SqliteFailure failure)
    : m_db(db), m_failure(failure) {
    if (sql.size() > INT_MAX) throw tsql::errors::SqlTooLong();
    if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        if (m_failure) m_failure(m_db, nullptr, sql);
        fail(nullptr);
    }
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view* script, SqliteFailure failure)
    : m_db(db), m_failure(failure), m_ofScript(true) {
    // the statement's own text starts at its first word
    while (!script->empty() && std::isspace(static_cast<unsigned char>(script->front()))) script->remove_prefix(1);
    if (script->size() > INT_MAX) throw tsql::errors::SqlTooLong();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(m_db, script->data(), static_cast<int>(script->size()), &m_stmt, &tail) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        if (m_failure) m_failure(m_db, nullptr, *script);
        fail(nullptr);
    }
    script->remove_prefix(tail ? static_cast<std::size_t>(tail - script->data()) : script->size());
}

SqliteStatement::~SqliteStatement() {
    if (m_cache)
        m_cache->Release(m_stmt);
    else
        sqlite3_finalize(m_stmt);
}

void SqliteStatement::fail(const char* what) const {
    if (IsDiskFull(m_db)) throw DiskFullError(m_db);
    // a statement that did not prepare, or one of a script: the file refused it
    if (!what || m_ofScript)
        throw tsql::errors::SqliteFileFailed(m_file ? m_file->path().filename().string() : FileNameOf(m_db),
                                             MessageOf(m_db));
    throw tsql::errors::SqliteCallFailed(what, MessageOf(m_db));
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    // an empty view may have no data at all, which SQLite would take for NULL
    const char* data = text.data() ? text.data() : "";
    if (sqlite3_bind_text64(m_stmt, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
        if (m_failure) m_failure(m_db, m_stmt, sqlite3_sql(m_stmt));
        fail("SQLite bind");
    }
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t number) {
    if (sqlite3_bind_int64(m_stmt, index, number) != SQLITE_OK) {
        if (m_failure) m_failure(m_db, m_stmt, sqlite3_sql(m_stmt));
        fail("SQLite bind");
    }
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) {
        if (m_failure) m_failure(m_db, m_stmt, sqlite3_sql(m_stmt));
        fail("SQLite bind");
    }
    return *this;
}

bool SqliteStatement::step() {
    if (!m_stmt) return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    if (m_failure) m_failure(m_db, m_stmt, sqlite3_sql(m_stmt));
    fail("SQLite error");
}

void SqliteStatement::run() {
    while (step()) {
    }
}

int SqliteStatement::runForCode() noexcept {
    if (!m_stmt) return SQLITE_DONE;
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) rc = sqlite3_step(m_stmt);
    return rc == SQLITE_DONE ? rc : sqlite3_extended_errcode(m_db);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::string SqliteStatement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!data) return {};
    return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

std::optional<std::string> SqliteStatement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

std::int64_t SqliteStatement::number(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

void RunSqliteScript(sqlite3* db, std::string_view script, SqliteFailure failure) {
    while (!script.empty()) {
        const std::size_t left = script.size();
        SqliteStatement(db, &script, failure).run();
        if (script.size() == left) break;  // nothing more SQLite reads as a statement
    }
}

bool RunSqliteScriptQuietly(sqlite3* db, std::string_view script) noexcept {
    try {
        RunSqliteScript(db, script);
        return true;
    } catch (...) {
        return false;
    }
}

SqliteTransaction::SqliteTransaction(SqliteFile& file) : m_file(file), m_nested(file.inTransaction()) {
    m_file.exec(m_nested ? "SAVEPOINT dbu_catalog" : "BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (m_done) return;
    // Destructors never throw: a failed rollback leaves SQLite to roll back on close.
    RunSqliteScriptQuietly(m_file.handle(), m_nested ? "ROLLBACK TO dbu_catalog; RELEASE dbu_catalog" : "ROLLBACK");
}

void SqliteTransaction::commit() {
    m_file.exec(m_nested ? "RELEASE dbu_catalog" : "COMMIT");
    m_done = true;
}

}  // namespace sqlstore::local::server

#include "libs/sqlstore/local/server/SqliteFile.h"

#include <sqlite3.h>

#include <climits>
#include <system_error>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/Collation.h"
#include "libs/sqlstore/local/server/DiskFull.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace {

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    if (IsDiskFull(db)) throw DiskFullError(db);
    throw tsql::errors::SqliteCallFailed(what, db ? sqlite3_errmsg(db) : "out of memory");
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
    const std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        if (IsDiskFull(m_db)) throw DiskFullError(m_db);
        throw tsql::errors::SqliteFileFailed(m_path.filename().string(), message);
    }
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

SqliteStatement::SqliteStatement(const SqliteFile& file, std::string_view sql)
    : m_db(file.handle()), m_cache(file.statements()) {
    if (sql.size() > INT_MAX) throw tsql::errors::SqlTooLong();
    if (m_cache.Acquire(sql, &m_stmt) != SQLITE_OK)
        Fail(m_db, "SQLite error in '" + file.path().filename().string() + "'");
}

SqliteStatement::~SqliteStatement() {
    m_cache.Release(m_stmt);
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    // an empty view may have no data at all, which SQLite would take for NULL
    const char* data = text.data() ? text.data() : "";
    if (sqlite3_bind_text64(m_stmt, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        Fail(m_db, "SQLite bind");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t number) {
    if (sqlite3_bind_int64(m_stmt, index, number) != SQLITE_OK) Fail(m_db, "SQLite bind");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) Fail(m_db, "SQLite bind");
    return *this;
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(m_db, "SQLite error");
}

void SqliteStatement::run() {
    while (step()) {
    }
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

SqliteTransaction::SqliteTransaction(SqliteFile& file) : m_file(file), m_nested(file.inTransaction()) {
    m_file.exec(m_nested ? "SAVEPOINT dbu_catalog" : "BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (m_done) return;
    // Destructors never throw: a failed rollback leaves SQLite to roll back on close.
    const char* sql = m_nested ? "ROLLBACK TO dbu_catalog; RELEASE dbu_catalog" : "ROLLBACK";
    sqlite3_exec(m_file.handle(), sql, nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    m_file.exec(m_nested ? "RELEASE dbu_catalog" : "COMMIT");
    m_done = true;
}

}  // namespace sqlstore::local::server

// The wall behind the translator: whatever SQL reaches a database's connection, SQLite
// prepares nothing that names its own pragma and page tables, functions or other files.
// (That T-SQL cannot name them is in tests/contract/cases/security.cases.)

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "libs/sqlstore/local/tsql/catalog/SqliteErrors.h"
#include "libs/sqlstore/local/tsql/translate/SqliteAuthorizer.h"

namespace {

class Authorizer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE T (a int PRIMARY KEY, b int)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlstore::local::tsql::InstallAuthorizer(db);
    }
    void TearDown() override { sqlite3_close(db); }

    // "ok", or the T-SQL error the engine reports for the refused statement.
    std::string Prepare(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        sqlite3_finalize(stmt);
        if (rc == SQLITE_OK) return "ok";
        const auto error = sqlstore::local::tsql::SqliteError(db, sql);
        return std::to_string(error.nativeError()) + " " + error.what();
    }

    sqlite3* db = nullptr;
};

TEST_F(Authorizer, RefusesSqlitesOwnTablesAndFunctions) {
    const struct {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"SELECT * FROM pragma_database_list", "208 Invalid object name 'pragma_database_list'."},
        {"SELECT count(*) FROM pragma_compile_options", "208 Invalid object name 'pragma_compile_options'."},
        {"SELECT name FROM pragma_function_list", "208 Invalid object name 'pragma_function_list'."},
        {"SELECT name FROM \"PRAGMA_MODULE_LIST\"", "208 Invalid object name 'PRAGMA_MODULE_LIST'."},
        {"SELECT name FROM dbstat", "208 Invalid object name 'dbstat'."},
        {"SELECT sqlite_version()", "195 'sqlite_version' is not a recognized built-in function name."},
        {"SELECT sqlite_compileoption_get(0)",
         "195 'sqlite_compileoption_get' is not a recognized built-in function name."},
        {"ATTACH DATABASE ':memory:' AS other", "208 Invalid object name ':memory:'."},
    };
    for (const auto& item : cases) EXPECT_EQ(Prepare(item.sql), item.expected) << item.sql;
}

TEST_F(Authorizer, LeavesWhatTheEngineReadsItself) {
    for (const char* sql :
         {"SELECT a, b FROM T", "SELECT name FROM pragma_table_info('T')", "SELECT name FROM pragma_index_list('T')",
          "SELECT name FROM pragma_index_xinfo('x')", "SELECT name FROM pragma_table_xinfo('T')",
          "SELECT name FROM pragma_index_info('x')", "SELECT \"table\" FROM pragma_foreign_key_list('T')",
          "SELECT name FROM sqlite_schema", "PRAGMA foreign_keys = ON"})
        EXPECT_EQ(Prepare(sql), "ok") << sql;
}

}  // namespace

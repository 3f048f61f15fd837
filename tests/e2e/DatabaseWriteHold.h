#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace e2e {

// Holds the database file's write lock, so that the upgrader's next write waits for it: the
// run is under way, and stands still at a known point, while the test acts.
class DatabaseWriteHold {
public:
    explicit DatabaseWriteHold(const std::string& file) {
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(m_db, 60000);
        EXPECT_EQ(sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
    }
    ~DatabaseWriteHold() { Release(); }
    DatabaseWriteHold(const DatabaseWriteHold&) = delete;
    DatabaseWriteHold& operator=(const DatabaseWriteHold&) = delete;

    void Release() {
        if (m_db == nullptr) return;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
};

}  // namespace e2e

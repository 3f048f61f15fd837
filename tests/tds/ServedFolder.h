#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "libs/sqlstore/local/tds/ServerLimits.h"
#include "libs/sqlstore/local/tds/ServerLog.h"
#include "libs/sqlstore/local/tds/TdsServer.h"
#include "tests/localserver/TempFolder.h"

// A fresh server folder (login tds_admin, sysadmin; database Quillex) served over TDS on a
// free loopback port by a thread of the test, stopped with the fixture.
namespace tdstest {

inline constexpr const char* kLogin = "tds_admin";
inline constexpr const char* kPassword = "Tds-secret-pw-1";
inline constexpr const char* kDatabase = "Quillex";

class ServedFolder {
public:
    explicit ServedFolder(sqlstore::local::tds::ServerLimits limits = FastLimits());
    ~ServedFolder();
    ServedFolder(const ServedFolder&) = delete;
    ServedFolder& operator=(const ServedFolder&) = delete;

    std::uint16_t Port() const { return m_port; }
    const std::filesystem::path& Folder() const { return m_folder; }
    const std::filesystem::path& Scratch() const { return m_temp.path(); }
    // Stops the server (waiting for every connection to end) and gives its log.
    std::string StopAndLog();
    // What the log holds so far.
    std::string LogSoFar();

    // The tests' limits: failed logins answered at once.
    static sqlstore::local::tds::ServerLimits FastLimits() {
        sqlstore::local::tds::ServerLimits limits;
        limits.failedLoginPause = std::chrono::milliseconds(0);
        return limits;
    }

private:
    // The log is read while connections write to it.
    class LockedBuffer : public std::stringbuf {
    public:
        std::string Text() {
            const std::lock_guard<std::recursive_mutex> lock(m_mutex);
            return str();
        }
        std::recursive_mutex m_mutex;

    protected:
        int sync() override { return 0; }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            const std::lock_guard<std::recursive_mutex> lock(m_mutex);
            return std::stringbuf::xsputn(s, n);
        }
        int_type overflow(int_type ch) override {
            const std::lock_guard<std::recursive_mutex> lock(m_mutex);
            return std::stringbuf::overflow(ch);
        }
    };

    TempFolder m_temp;
    std::filesystem::path m_folder;
    LockedBuffer m_buffer;
    std::ostream m_logStream{&m_buffer};
    sqlstore::local::tds::ServerLog m_log{m_logStream};
    std::unique_ptr<sqlstore::local::tds::TdsServer> m_server;
    std::thread m_thread;
    std::uint16_t m_port = 0;
};

}  // namespace tdstest

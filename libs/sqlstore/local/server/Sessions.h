#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "libs/sqlstore/local/server/ServerAccess.h"

namespace sqlstore::local::server {

// A connection as sys.dm_exec_sessions and sysprocesses show it.
struct SessionInfo {
    std::int64_t sessionId = 0;  // @@SPID
    std::string loginName;
    std::string programName;  // the application name the client gave, or empty
    std::string hostName;
    std::int64_t databaseId = 0;  // the current database
    std::string loginTime;        // "YYYY-MM-DD HH:MM:SS.mmm", local time
    std::int64_t processId = 0;   // the client process
};

// This connection's entry in its server's list of live sessions (the sessions/ folder): a
// lock file per session id, held while the connection lives, and the session's details
// beside it. The kernel drops the lock when the descriptor closes, so a session of a
// process that died is no longer live. Ids start at 51, as user sessions do on SQL Server;
// the lowest free one is taken.
class SessionRegistration {
public:
    static constexpr const char* kFolderName = "sessions";
    static constexpr std::int64_t kFirstId = 51;

    // Takes an id and records info under it (its sessionId is set here). engine::EngineError.
    SessionRegistration(const std::filesystem::path& serverFolder, const ServerAccess& access, SessionInfo info);
    ~SessionRegistration();
    SessionRegistration(const SessionRegistration&) = delete;
    SessionRegistration& operator=(const SessionRegistration&) = delete;

    std::int64_t Id() const { return m_info.sessionId; }
    // USE: the session's current database.
    void SetDatabase(std::int64_t databaseId);

    // The live sessions of the server, by id.
    static std::vector<SessionInfo> List(const std::filesystem::path& serverFolder);

private:
    void Write() const;

    std::filesystem::path m_folder;
    ServerAccess m_access;
    SessionInfo m_info;
    int m_fd = -1;
};

}  // namespace sqlstore::local::server

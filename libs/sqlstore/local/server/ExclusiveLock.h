#pragma once

#include <filesystem>
#include <string>

namespace sqlstore::local::server {

class ServerAccess;

// A database's use lock: an open-file-description lock on a lock file beside the database
// file. Every connection holds it shared; single-user mode makes it exclusive for that
// connection. The kernel drops it when the descriptor closes, so it also ends when the
// holding process dies.
class ExclusiveLock {
public:
    // Takes the lock shared; a missing lock file is made with the server's mode. While another
    // connection holds it exclusive: engine::EngineError
    // "Database 'X' is already open and can only have one user at a time."
    ExclusiveLock(const std::filesystem::path& lockFile, std::string databaseName, const ServerAccess& access);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

    // Shared → exclusive, atomically; while other connections hold it: engine::EngineError
    // "ALTER DATABASE failed because a lock could not be placed on database 'X'. Try again later."
    // The shared lock stays held on failure.
    void MakeExclusive();
    // Exclusive → shared (multi-user mode).
    void MakeShared();
    bool IsExclusive() const { return m_exclusive; }
    const std::string& DatabaseName() const { return m_databaseName; }

    // Whether any connection holds it now (a missing lock file: nobody).
    static bool IsInUse(const std::filesystem::path& lockFile);

private:
    int m_fd = -1;
    bool m_exclusive = false;
    std::string m_databaseName;
};

}  // namespace sqlstore::local::server

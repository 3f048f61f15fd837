#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace sqlstore::local::server {

// Who may use a server's files. The files are the real boundary (the engine runs inside the
// program of whoever opens them), so a private server belongs to the OS account that made it
// (folders 0700, files 0600) and a shared one to one group (setgid folders 2770, files 0660 of
// that group), whatever the umask. Modes are set on the descriptor at creation, never left to
// the umask; SQLite gives its journals the mode of their database file.
class ServerAccess {
public:
    // A server of the calling OS account alone.
    static ServerAccess Private();
    // A server for the members of the group; the caller must be one. engine::EngineError.
    static ServerAccess SharedWith(const std::string& groupName);
    // How an existing server folder is shared (a setgid folder is its group's), once the caller
    // is known to be allowed in and nobody else can use it; else engine::ConnectError.
    static ServerAccess OfFolder(const std::filesystem::path& folder);

    bool IsShared() const { return m_shared; }
    std::string GroupName() const;

    // Makes the folder (its parents as usual), or takes an empty one of the caller's, with the
    // server's mode; a folder that holds something already must have it. engine::EngineError.
    void MakeFolder(const std::filesystem::path& folder) const;
    // A new file with the server's mode; an existing one is refused. engine::EngineError.
    void CreateFile(const std::filesystem::path& file) const;
    // Opens a lock file read-write: a missing one is made with the server's mode, an existing
    // one is checked. Returns the descriptor (close-on-exec); engine::EngineError.
    int OpenLockFile(const std::filesystem::path& file) const;
    // Replaces the file's content at once (a new file renamed over it), with the server's mode.
    void ReplaceFile(const std::filesystem::path& file, const std::string& content) const;

    // An existing folder or file that others can use is refused with engine::ConnectError naming
    // it and the command that mends it. A missing file passes.
    void CheckFolder(const std::filesystem::path& folder) const;
    void CheckFile(const std::filesystem::path& file) const;
    // The file and the journals SQLite keeps beside it.
    void CheckSqliteFile(const std::filesystem::path& file) const;

private:
    ServerAccess(bool shared, gid_t group) : m_shared(shared), m_group(group) {}
    mode_t FolderMode() const { return m_shared ? 02770 : 0700; }
    mode_t FileMode() const { return m_shared ? 0660 : 0600; }
    void Apply(int fd, const std::filesystem::path& path, mode_t mode) const;
    void CheckFolderStat(const std::filesystem::path& folder, const struct stat& st) const;
    void CheckFileStat(const std::filesystem::path& file, const struct stat& st) const;

    bool m_shared;
    gid_t m_group;
};

}  // namespace sqlstore::local::server

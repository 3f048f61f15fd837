#include "libs/sqlstore/local/server/ServerAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/OsAccount.h"

namespace sqlstore::local::server {
namespace fs = std::filesystem;
namespace {

// A path as one word of a shell command, so the mending command can be pasted as it is.
std::string ShellWord(const fs::path& path) {
    const std::string text = path.string();
    bool plain = !text.empty();
    for (char c : text) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::strchr("/._-+,:@%", c) != nullptr;
        plain = plain && safe;
    }
    if (plain) return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string SystemError(const std::string& what, const fs::path& path) {
    return what + " '" + path.string() + "': " + std::strerror(errno);
}

[[noreturn]] void Refuse(const std::string& message) { throw engine::ConnectError(message); }

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool IsEmptyFolder(int fd) {
    const int copy = ::dup(fd);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    bool empty = true;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

}  // namespace

ServerAccess ServerAccess::Private() { return ServerAccess(false, getegid()); }

ServerAccess ServerAccess::SharedWith(const std::string& groupName) {
    const auto gid = OsGroupId(groupName);
    if (!gid) throw engine::EngineError("There is no group '" + groupName + "' on this machine.");
    if (!CurrentOsAccountInGroup(*gid))
        throw engine::EngineError("The OS account '" + OsAccountName(geteuid()) + "' is not in the group '" + groupName +
                                  "': a server can be shared only with a group its maker is in.");
    return ServerAccess(true, *gid);
}

ServerAccess ServerAccess::OfFolder(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) Refuse(SystemError("Cannot use the local server folder", folder));
    const bool shared = (st.st_mode & S_ISGID) != 0;
    const ServerAccess access(shared, st.st_gid);
    if (shared && !CurrentOsAccountInGroup(st.st_gid))
        Refuse("The local server folder '" + folder.string() + "' is shared with the group '" + access.GroupName() +
               "', which the OS account '" + OsAccountName(geteuid()) + "' is not in.");
    if (!shared && st.st_uid != geteuid())
        Refuse("The local server folder '" + folder.string() + "' belongs to the OS account '" + OsAccountName(st.st_uid) +
               "' and is private to it; the OS account '" + OsAccountName(geteuid()) +
               "' cannot use it. A server for several accounts is made for a group: "
               "dbu-localserver create-server FOLDER --group GROUP");
    access.CheckFolderStat(folder, st);
    return access;
}

std::string ServerAccess::GroupName() const { return OsGroupName(m_group); }

void ServerAccess::Apply(int fd, const fs::path& path, mode_t mode) const {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw engine::EngineError(SystemError("Cannot read the mode of", path));
    if (m_shared && st.st_gid != m_group && ::fchown(fd, static_cast<uid_t>(-1), m_group) != 0)
        throw engine::EngineError(SystemError("Cannot give the group '" + GroupName() + "' to", path));
    // After the group: the kernel drops the setgid bit of a group the owner is not in.
    if (::fchmod(fd, mode) != 0) throw engine::EngineError(SystemError("Cannot set the mode of", path));
}

void ServerAccess::MakeFolder(const fs::path& folder) const {
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
        if (ec) throw engine::EngineError("Cannot create the folder '" + folder.parent_path().string() + "': " + ec.message());
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw engine::EngineError(SystemError("Cannot create the folder", folder));
    }
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOTDIR) throw engine::EngineError("The path '" + folder.string() + "' is not a folder.");
        throw engine::EngineError(SystemError("Cannot use the folder", folder));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw engine::EngineError(SystemError("Cannot read the mode of", folder));
    // An empty folder of the caller's becomes the server's; anything else keeps its mode and
    // must already be right, so that a folder such as /tmp is never changed.
    if (st.st_uid == geteuid() && IsEmptyFolder(fd.get())) {
        Apply(fd.get(), folder, FolderMode());
        return;
    }
    if (!m_shared && st.st_uid != geteuid())
        throw engine::EngineError("The folder '" + folder.string() + "' belongs to the OS account '" + OsAccountName(st.st_uid) +
                                  "': a private server is made in a folder of one's own.");
    CheckFolderStat(folder, st);
}

void ServerAccess::CreateFile(const fs::path& file) const {
    Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode()));
    if (fd.get() < 0) {
        if (errno == EEXIST) throw engine::EngineError("The file '" + file.string() + "' already exists.");
        throw engine::EngineError(SystemError("Cannot create the file", file));
    }
    try {
        Apply(fd.get(), file, FileMode());
    } catch (...) {
        ::unlink(file.c_str());
        throw;
    }
}

int ServerAccess::OpenLockFile(const fs::path& file) const {
    for (;;) {
        Fd made(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode()));
        if (made.get() >= 0) {
            Apply(made.get(), file, FileMode());
            return made.release();
        }
        if (errno != EEXIST) throw engine::EngineError(SystemError("Cannot open the lock file", file));
        Fd existing(::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (existing.get() < 0) {
            if (errno == ENOENT) continue;   // removed meanwhile (a dropped database): make it again
            throw engine::EngineError(SystemError("Cannot open the lock file", file));
        }
        struct stat st {};
        if (::fstat(existing.get(), &st) != 0) throw engine::EngineError(SystemError("Cannot read the mode of", file));
        CheckFileStat(file, st);
        return existing.release();
    }
}

void ServerAccess::ReplaceFile(const fs::path& file, const std::string& content) const {
    const fs::path next = file.string() + ".new." + std::to_string(::getpid()) + "." +
                          std::to_string(reinterpret_cast<std::uintptr_t>(&content));
    {
        Fd fd(::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode()));
        if (fd.get() < 0) throw engine::EngineError(SystemError("Cannot create the file", next));
        try {
            Apply(fd.get(), next, FileMode());
            std::size_t done = 0;
            while (done < content.size()) {
                const ssize_t wrote = ::write(fd.get(), content.data() + done, content.size() - done);
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote <= 0) throw engine::EngineError(SystemError("Cannot write the file", next));
                done += static_cast<std::size_t>(wrote);
            }
        } catch (...) {
            ::unlink(next.c_str());
            throw;
        }
    }
    if (::rename(next.c_str(), file.c_str()) != 0) {
        const std::string message = SystemError("Cannot replace the file", file);
        ::unlink(next.c_str());
        throw engine::EngineError(message);
    }
}

void ServerAccess::CheckFolder(const fs::path& folder) const {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        Refuse(SystemError("Cannot use the local server folder", folder));
    }
    CheckFolderStat(folder, st);
}

void ServerAccess::CheckFile(const fs::path& file) const {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        Refuse(SystemError("Cannot use the local server file", file));
    }
    CheckFileStat(file, st);
}

void ServerAccess::CheckSqliteFile(const fs::path& file) const {
    CheckFile(file);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) CheckFile(fs::path(file.string() + suffix));
}

void ServerAccess::CheckFolderStat(const fs::path& folder, const struct stat& st) const {
    const std::string what = "The local server folder '" + folder.string() + "' ";
    if (m_shared) {
        if ((st.st_mode & S_ISGID) == 0 || st.st_gid != m_group)
            Refuse(what + "is not shared with the group '" + GroupName() + "'. Mend it with: chgrp " + ShellWord(GroupName()) +
                   " " + ShellWord(folder) + " && chmod 2770 " + ShellWord(folder));
        if (st.st_mode & S_IRWXO)
            Refuse(what + "can be used by users outside the group '" + GroupName() + "'. Mend it with: chmod 2770 " +
                   ShellWord(folder));
        return;
    }
    if (st.st_mode & S_ISGID)
        Refuse(what + "is shared with its group, as the folder of a server for several accounts. Make it private with: "
                      "chmod g-s,go-rwx " +
               ShellWord(folder));
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        Refuse(what + "can be used by other users of this machine. Make it private with: chmod 700 " + ShellWord(folder));
}

void ServerAccess::CheckFileStat(const fs::path& file, const struct stat& st) const {
    const std::string what = "The local server file '" + file.string() + "' ";
    if (m_shared) {
        if (st.st_mode & (S_IROTH | S_IWOTH))
            Refuse(what + "can be read or written by users outside the group '" + GroupName() + "'. Mend it with: chmod 660 " +
                   ShellWord(file));
        if ((st.st_mode & (S_IRGRP | S_IWGRP)) && st.st_gid != m_group)
            Refuse(what + "belongs to the group '" + OsGroupName(st.st_gid) + "', not the server's group '" + GroupName() +
                   "'. Mend it with: chgrp " + ShellWord(GroupName()) + " " + ShellWord(file));
        return;
    }
    if (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH))
        Refuse(what + "can be read or written by other users of this machine. Make it private with: chmod 600 " +
               ShellWord(file));
}

}  // namespace sqlstore::local::server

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
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace fs = std::filesystem;
namespace {

// A path as one word of a shell command, so the mending command can be pasted as it is.
std::string ShellWord(const fs::path& path) {
    std::string text = path.string();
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

tsql::errors::ServerError SystemError(const std::string& what, const fs::path& path) {
    return tsql::errors::SystemCallFailed(what, path.string(), std::strerror(errno));
}

[[noreturn]] void Refuse(const tsql::errors::ServerError& error) {
    throw tsql::errors::AsConnectError(error);
}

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

ServerAccess ServerAccess::Private() {
    return ServerAccess(false, getegid());
}

ServerAccess ServerAccess::SharedWith(const std::string& groupName) {
    const auto gid = OsGroupId(groupName);
    if (!gid) throw tsql::errors::NoSuchGroup(groupName);
    if (!CurrentOsAccountInGroup(*gid)) throw tsql::errors::NotInGroup(OsAccountName(geteuid()), groupName);
    return ServerAccess(true, *gid);
}

ServerAccess ServerAccess::OfFolder(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) Refuse(SystemError("Cannot use the local server folder", folder));
    const bool shared = (st.st_mode & S_ISGID) != 0;
    const ServerAccess access(shared, st.st_gid);
    if (shared && !CurrentOsAccountInGroup(st.st_gid))
        Refuse(tsql::errors::ServerGroupNotJoined(folder.string(), access.GroupName(), OsAccountName(geteuid())));
    if (!shared && st.st_uid != geteuid())
        Refuse(
            tsql::errors::ServerOfAnotherAccount(folder.string(), OsAccountName(st.st_uid), OsAccountName(geteuid())));
    access.CheckFolderStat(folder, st);
    return access;
}

std::string ServerAccess::GroupName() const {
    return OsGroupName(m_group);
}

void ServerAccess::Apply(int fd, const fs::path& path, mode_t mode) const {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw SystemError("Cannot read the mode of", path);
    if (m_shared && st.st_gid != m_group && ::fchown(fd, static_cast<uid_t>(-1), m_group) != 0)
        throw SystemError("Cannot give the group '" + GroupName() + "' to", path);
    // After the group: the kernel drops the setgid bit of a group the owner is not in.
    if (::fchmod(fd, mode) != 0) throw SystemError("Cannot set the mode of", path);
}

void ServerAccess::MakeFolder(const fs::path& folder) const {
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
        if (ec) throw tsql::errors::ParentFolderNotCreated(folder.parent_path().string(), ec.message());
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw SystemError("Cannot create the folder", folder);
    }
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOTDIR) throw tsql::errors::NotAFolder(folder.string());
        throw SystemError("Cannot use the folder", folder);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw SystemError("Cannot read the mode of", folder);
    // An empty folder of the caller's becomes the server's; anything else keeps its mode and
    // must already be right, so that a folder such as /tmp is never changed.
    if (st.st_uid == geteuid() && IsEmptyFolder(fd.get())) {
        Apply(fd.get(), folder, FolderMode());
        return;
    }
    if (!m_shared && st.st_uid != geteuid())
        throw tsql::errors::FolderOfAnotherAccount(folder.string(), OsAccountName(st.st_uid));
    CheckFolderStat(folder, st);
}

void ServerAccess::CreateFile(const fs::path& file) const {
    Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode()));
    if (fd.get() < 0) {
        if (errno == EEXIST) throw tsql::errors::FileAlreadyExists(file.string());
        throw SystemError("Cannot create the file", file);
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
        if (errno != EEXIST) throw SystemError("Cannot open the lock file", file);
        Fd existing(::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (existing.get() < 0) {
            if (errno == ENOENT) continue;  // removed meanwhile (a dropped database): make it again
            throw SystemError("Cannot open the lock file", file);
        }
        struct stat st {};
        if (::fstat(existing.get(), &st) != 0) throw SystemError("Cannot read the mode of", file);
        CheckFileStat(file, st);
        return existing.release();
    }
}

void ServerAccess::ReplaceFile(const fs::path& file, const std::string& content) const {
    const fs::path next = file.string() + ".new." + std::to_string(::getpid()) + "." +
                          std::to_string(reinterpret_cast<std::uintptr_t>(&content));
    {
        Fd fd(::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode()));
        if (fd.get() < 0) throw SystemError("Cannot create the file", next);
        try {
            Apply(fd.get(), next, FileMode());
            std::size_t done = 0;
            while (done < content.size()) {
                const ssize_t wrote = ::write(fd.get(), content.data() + done, content.size() - done);
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote <= 0) throw SystemError("Cannot write the file", next);
                done += static_cast<std::size_t>(wrote);
            }
        } catch (...) {
            ::unlink(next.c_str());
            throw;
        }
    }
    if (::rename(next.c_str(), file.c_str()) != 0) {
        const tsql::errors::ServerError error = SystemError("Cannot replace the file", file);
        ::unlink(next.c_str());
        throw error;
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
    const std::string name = folder.string();
    if (m_shared) {
        if ((st.st_mode & S_ISGID) == 0 || st.st_gid != m_group)
            Refuse(tsql::errors::FolderNotShared(
                name, GroupName(),
                "chgrp " + ShellWord(GroupName()) + " " + ShellWord(folder) + " && chmod 2770 " + ShellWord(folder)));
        if (st.st_mode & S_IRWXO)
            Refuse(tsql::errors::FolderOpenOutsideGroup(name, GroupName(), "chmod 2770 " + ShellWord(folder)));
        return;
    }
    if (st.st_mode & S_ISGID)
        Refuse(tsql::errors::FolderSharedWhenPrivate(name, "chmod g-s,go-rwx " + ShellWord(folder)));
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        Refuse(tsql::errors::FolderOpenToOthers(name, "chmod 700 " + ShellWord(folder)));
}

void ServerAccess::CheckFileStat(const fs::path& file, const struct stat& st) const {
    const std::string name = file.string();
    if (m_shared) {
        if (st.st_mode & (S_IROTH | S_IWOTH))
            Refuse(tsql::errors::FileOpenOutsideGroup(name, GroupName(), "chmod 660 " + ShellWord(file)));
        if ((st.st_mode & (S_IRGRP | S_IWGRP)) && st.st_gid != m_group)
            Refuse(tsql::errors::FileOfAnotherGroup(name, OsGroupName(st.st_gid), GroupName(),
                                                    "chgrp " + ShellWord(GroupName()) + " " + ShellWord(file)));
        return;
    }
    if (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH))
        Refuse(tsql::errors::FileOpenToOthers(name, "chmod 600 " + ShellWord(file)));
}

}  // namespace sqlstore::local::server

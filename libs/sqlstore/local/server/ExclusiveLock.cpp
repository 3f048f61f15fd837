#include "libs/sqlstore/local/server/ExclusiveLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/ServerAccess.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace {

// Open-file-description locks: owned by the descriptor, not the process, so two
// connections of one process exclude each other, and a conversion is atomic.
bool TrySetLock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return false;
        throw tsql::errors::DatabaseLockFailed(std::strerror(errno));
    }
    return true;
}

}  // namespace

ExclusiveLock::ExclusiveLock(const std::filesystem::path& lockFile, std::string databaseName,
                             const ServerAccess& access)
    : m_fd(access.OpenLockFile(lockFile)), m_databaseName(std::move(databaseName)) {
    bool locked = false;
    try {
        locked = TrySetLock(m_fd, F_RDLCK);
    } catch (...) {
        ::close(m_fd);
        throw;
    }
    if (!locked) {
        ::close(m_fd);
        throw tsql::errors::DatabaseInSingleUse(m_databaseName);
    }
}

ExclusiveLock::~ExclusiveLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing the description drops the lock
}

void ExclusiveLock::MakeExclusive() {
    if (m_exclusive) return;
    if (!TrySetLock(m_fd, F_WRLCK)) throw tsql::errors::DatabaseNotLocked(m_databaseName);
    m_exclusive = true;
}

void ExclusiveLock::MakeShared() {
    if (!m_exclusive) return;
    if (!TrySetLock(m_fd, F_RDLCK)) throw tsql::errors::MultiUserNotRestored(m_databaseName);
    m_exclusive = false;
}

bool ExclusiveLock::IsInUse(const std::filesystem::path& lockFile) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        throw tsql::errors::LockFileNotOpened(lockFile.string(), std::strerror(errno));
    }
    bool free = false;
    try {
        free = TrySetLock(fd, F_WRLCK);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return !free;
}

}  // namespace sqlstore::local::server

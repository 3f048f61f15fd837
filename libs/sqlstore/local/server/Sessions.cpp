#include "libs/sqlstore/local/server/Sessions.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace {

namespace fs = std::filesystem;

fs::path LockPath(const fs::path& folder, std::int64_t id) {
    return folder / (std::to_string(id) + ".lock");
}
fs::path InfoPath(const fs::path& folder, std::int64_t id) {
    return folder / (std::to_string(id) + ".info");
}

// Open-file-description locks, as the database use locks: owned by the descriptor, so two
// connections of one process are two sessions.
bool TryLock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return false;
        throw tsql::errors::SessionLockFailed(std::strerror(errno));
    }
    return true;
}

// Whether a descriptor other than fd's holds the lock: the session lives.
bool IsHeld(const fs::path& lockFile) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

std::string Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    return text;
}

// One line per field: control characters would break the lines, so they do not reach the file.
std::string Clean(const std::string& text) {
    std::string clean;
    for (const char c : text) clean += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return clean;
}

}  // namespace

SessionRegistration::SessionRegistration(const fs::path& serverFolder, const ServerAccess& access, SessionInfo info)
    : m_folder(serverFolder / kFolderName), m_access(access), m_info(std::move(info)) {
    std::error_code ec;
    if (!fs::exists(m_folder, ec)) {
        try {
            m_access.MakeFolder(m_folder);
        } catch (const engine::EngineError&) {
            if (!fs::is_directory(m_folder, ec)) throw;  // made meanwhile by another connection
        }
    }
    m_access.CheckFolder(m_folder);
    for (std::int64_t id = kFirstId;; ++id) {
        const int fd = m_access.OpenLockFile(LockPath(m_folder, id));
        bool locked = false;
        try {
            locked = TryLock(fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (!locked) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_info.sessionId = id;
        break;
    }
    m_info.loginName = Clean(m_info.loginName);
    m_info.programName = Clean(m_info.programName);
    m_info.hostName = Clean(m_info.hostName);
    m_info.loginTime = Now();
    m_info.processId = ::getpid();
    try {
        Write();
    } catch (...) {
        ::close(m_fd);
        throw;
    }
}

SessionRegistration::~SessionRegistration() {
    std::error_code ec;
    fs::remove(InfoPath(m_folder, m_info.sessionId), ec);
    // the lock file stays: removing it could part a later session from its lock
    if (m_fd >= 0) ::close(m_fd);
}

void SessionRegistration::SetDatabase(std::int64_t databaseId) {
    if (databaseId == m_info.databaseId) return;
    m_info.databaseId = databaseId;
    Write();
}

void SessionRegistration::Write() const {
    std::ostringstream text;
    text << "login=" << m_info.loginName << "\nprogram=" << m_info.programName << "\nhost=" << m_info.hostName
         << "\ndatabase=" << m_info.databaseId << "\nlogin_time=" << m_info.loginTime << "\npid=" << m_info.processId
         << "\n";
    m_access.ReplaceFile(InfoPath(m_folder, m_info.sessionId), text.str());
}

std::vector<SessionInfo> SessionRegistration::List(const fs::path& serverFolder) {
    const fs::path folder = serverFolder / kFolderName;
    std::vector<std::int64_t> ids;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (name.extension() != ".lock") continue;
        const std::string stem = name.stem().string();
        if (stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos || stem.size() > 9) continue;
        ids.push_back(std::stoll(stem));
    }
    std::sort(ids.begin(), ids.end());
    std::vector<SessionInfo> sessions;
    for (const std::int64_t id : ids) {
        if (!IsHeld(LockPath(folder, id))) continue;
        std::ifstream in(InfoPath(folder, id));
        if (!in) continue;  // taken a moment ago: its details follow
        SessionInfo info;
        info.sessionId = id;
        std::string line;
        while (std::getline(in, line)) {
            const auto equals = line.find('=');
            if (equals == std::string::npos) continue;
            const std::string key = line.substr(0, equals);
            const std::string value = line.substr(equals + 1);
            if (key == "login")
                info.loginName = value;
            else if (key == "program")
                info.programName = value;
            else if (key == "host")
                info.hostName = value;
            else if (key == "database")
                info.databaseId = std::atoll(value.c_str());
            else if (key == "login_time")
                info.loginTime = value;
            else if (key == "pid")
                info.processId = std::atoll(value.c_str());
        }
        sessions.push_back(std::move(info));
    }
    return sessions;
}

}  // namespace sqlstore::local::server

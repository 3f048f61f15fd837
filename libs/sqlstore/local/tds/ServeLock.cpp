/*
 * Reserves a folder for one server through an exclusive flock on a file inside it, whose text
 * tells others where that server listens. The lock alone decides whether the folder is served; the
 * text only feeds messages. The constructor takes the lock before it looks for in-process
 * sessions, SetAddress fills in the text later, and ServedAt probes the lock from outside.
 */
#include "libs/sqlstore/local/tds/ServeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "libs/sqlstore/local/server/Sessions.h"

namespace sqlstore::local::tds {

namespace {

// Stops after about 4 KB or at the first failed read, and strips the newline that SetAddress
// appends.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[256];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t got = 0; (got = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4096;)
        text.append(buffer, static_cast<std::size_t>(got));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    return text;
}

}  // namespace

ServeLock::ServeLock(const std::filesystem::path& folder) : m_file(folder / kFileName) {
    // The file is not truncated on opening, since it may hold the address of a server that is
    // still running. O_CLOEXEC keeps a child process from inheriting the descriptor and with it
    // the lock.
    m_fd = open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) throw std::runtime_error("cannot open " + m_file.string() + ": " + std::strerror(errno));
    // The mode given to open applies only when the file is created; this covers one that already
    // existed.
    fchmod(m_fd, 0600);
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const std::string address = ReadAll(m_fd);
        // Closed by hand, here and below, because the destructor does not run for an object whose
        // constructor throws.
        close(m_fd);
        m_fd = -1;
        throw std::runtime_error("the server in " + folder.string() + " is served already" +
                                 (address.empty() ? std::string() : " on " + address) +
                                 " by another dbu-localserver serve.");
    }
    const auto sessions = server::SessionRegistration::List(folder);
    if (!sessions.empty()) {
        close(m_fd);
        m_fd = -1;
        throw std::runtime_error("the server in " + folder.string() + " is in use by " +
                                 std::to_string(sessions.size()) +
                                 " connection(s) of the engine in process (an upgrade, the admin tool); serve it "
                                 "once they have ended.");
    }
    if (ftruncate(m_fd, 0) != 0) {
        // the address is only for messages: a stale one is harmless
    }
}

ServeLock::~ServeLock() {
    if (m_fd < 0) return;
    // Cleared while the lock is still held; after the close, this could wipe the address of a
    // successor.
    [[maybe_unused]] const int truncated = ftruncate(m_fd, 0);
    close(m_fd);
}

void ServeLock::SetAddress(const std::string& address) {
    // Without the truncation, a shorter address would leave the tail of a longer one behind it.
    if (ftruncate(m_fd, 0) != 0) return;
    const std::string line = address + "\n";
    [[maybe_unused]] const auto written = pwrite(m_fd, line.data(), line.size(), 0);
}

std::optional<std::string> ServeLock::ServedAt(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kFileName;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> address;
    // A shared lock fails only against an exclusive holder, so several probes do not mistake each
    // other for a server.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        address = ReadAll(fd);
        // Covers the time between taking the lock and SetAddress.
        if (address->empty()) *address = "an address not yet known";
    } else {
        flock(fd, LOCK_UN);
    }
    close(fd);
    return address;
}

std::string ServeLock::ServedMessage(const std::filesystem::path& folder, const std::string& address) {
    return "The local server in " + folder.string() + " is served over TDS on " + address +
           " (dbu-localserver serve): connect there, through a data source with engine=\"odbc\", or stop that "
           "server first.";
}

}  // namespace sqlstore::local::tds

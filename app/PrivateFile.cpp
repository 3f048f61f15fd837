#include "app/PrivateFile.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

bool WriteAllTo(int fd, const std::string& text, std::string& reason) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            reason = std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool WritePrivateFile(const std::string& path, const CString& text, std::string& reason) {
    std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600 whatever the umask
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    bool written = WriteAllTo(fd, text.str(), reason);
    if (written && ::fsync(fd) != 0) {
        reason = std::strerror(errno);
        written = false;
    }
    if (::close(fd) != 0 && written) {
        reason = std::strerror(errno);
        written = false;
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        reason = std::strerror(errno);
        written = false;
    }
    if (!written) ::unlink(temporary.c_str());
    return written;
}

bool WriteToStandardOutput(const CString& text, std::string& reason) {
    // A reader that has gone away is an error to report, not a signal that ends the program.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    bool written = WriteAllTo(STDOUT_FILENO, text.str(), reason);
    ::sigaction(SIGPIPE, &previous, nullptr);
    return written;
}

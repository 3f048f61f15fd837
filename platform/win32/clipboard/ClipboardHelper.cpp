#include "platform/win32/clipboard/ClipboardHelper.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/win32/UniqueFd.h"

extern char** environ;

namespace dbu::clipboard {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHelperName = "dbu-clipboard-helper";

std::string Executable(const fs::path& path) {
    return access(path.c_str(), X_OK) == 0 ? path.string() : std::string();
}

std::string HelperPath() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return FindHelper(n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string());
}

// Writes everything; a helper that went away gives false, not SIGPIPE.
bool WriteAll(int fd, std::string_view text) {
    sigset_t pipeSignal, saved;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &saved);
    bool ok = true;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!ok) {
        timespec zero{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return ok;
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&m_attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* Get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

}  // namespace

std::string FindHelper(const std::string& programPath) {
    const std::size_t slash = programPath.rfind('/');
    if (slash == std::string::npos) return {};
    const fs::path folder = programPath.substr(0, slash + 1);
    std::error_code ec;
    // Installed: the helpers' folder beside bin is the only place, so that no other program of
    // that name (in bin, or in a build tree) is ever started in its stead.
    const fs::path installed = folder / DBU_CLIPBOARD_HELPER_FROM_BIN;
    if (fs::is_directory(installed, ec)) return Executable(installed / kHelperName);
    // In a build tree (its root holds CMakeCache.txt), wherever the program was built: the build's own.
    for (fs::path at = folder.parent_path(); !at.empty(); at = at.parent_path()) {
        if (fs::is_regular_file(at / "CMakeCache.txt", ec)) return Executable(at / kHelperName);
        if (at == at.parent_path()) break;
    }
    return {};
}

std::optional<pid_t> HandTextToHelper(std::string_view text) {
    int toHelper[2], fromHelper[2];
    if (pipe2(toHelper, O_CLOEXEC) != 0) return std::nullopt;
    UniqueFd toRead(toHelper[0]), toWrite(toHelper[1]);
    if (pipe2(fromHelper, O_CLOEXEC) != 0) return std::nullopt;
    UniqueFd fromRead(fromHelper[0]), fromWrite(fromHelper[1]);

    SpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.Get(), toRead.Get(), 0);
    posix_spawn_file_actions_adddup2(actions.Get(), fromWrite.Get(), 1);
    posix_spawn_file_actions_addopen(actions.Get(), 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3);
    SpawnAttributes attributes;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(attributes.Get(), &none);
    posix_spawnattr_setsigdefault(attributes.Get(), &defaults);
    posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    const std::string path = HelperPath();
    if (path.empty()) return std::nullopt;
    char* argv[] = {const_cast<char*>(kHelperName), nullptr};
    pid_t starter = 0;
    if (posix_spawn(&starter, path.c_str(), actions.Get(), attributes.Get(), argv, environ) != 0) return std::nullopt;
    toRead.Reset();
    fromWrite.Reset();
    bool written = WriteAll(toWrite.Get(), text);
    toWrite.Reset();
    // The helper detaches: the process started here ends at once, the owner goes on alone.
    std::string answer;
    ReadAll(fromRead.Get(), answer);
    int status = 0;
    while (waitpid(starter, &status, 0) < 0 && errno == EINTR) {
    }
    if (!written || answer.rfind("owner ", 0) != 0) return std::nullopt;
    long pid = std::strtol(answer.c_str() + 6, nullptr, 10);
    if (pid <= 0) return std::nullopt;
    return static_cast<pid_t>(pid);
}

}  // namespace dbu::clipboard

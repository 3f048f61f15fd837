#include "platform/ui/qt/QtStart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/qt/QtFrontEnd.h"

namespace dbu::ui {

namespace {

// A probe that hangs (a server that accepts and never answers) counts as no display.
constexpr int kProbeDeadlineMs = 20000;

// Platforms that draw where nobody sees them: a message box there would wait forever.
bool IsInteractive(std::string_view platform) {
    return !platform.empty() && platform != "offscreen" && platform != "minimal" && platform != "minimalegl";
}

// An X connection held open while Qt starts: a fresh X server resets when its last
// client leaves, and a Qt connecting during that reset aborts.
class XConnectionHold {
public:
    XConnectionHold() {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') return;
        m_pConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_pConnection) != 0) Release();
    }
    ~XConnectionHold() { Release(); }
    XConnectionHold(const XConnectionHold&) = delete;
    XConnectionHold& operator=(const XConnectionHold&) = delete;

    void Release() {
        if (m_pConnection != nullptr) xcb_disconnect(m_pConnection);
        m_pConnection = nullptr;
    }

private:
    xcb_connection_t* m_pConnection = nullptr;
};

long long MillisecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// In a child process, since Qt ends the process when no platform starts: starts Qt and
// reports the platform it got. Empty when Qt did not start.
std::string ProbeQtPlatform() {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return std::string();
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return std::string();
    }
    if (child == 0) {
        close(report[0]);
        // Qt's complaints and its abort are the probe's answer, not the user's business.
        int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (nullFd >= 0) {
            dup2(nullFd, 0);
            dup2(nullFd, 1);
            dup2(nullFd, 2);
        }
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        int argc = 1;
        char name[] = "dbupgrader";
        char* argv[] = {name, nullptr};
        QGuiApplication application(argc, argv);
        std::string answer = QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::platformName().toStdString() : "";
        answer += "\n";
        [[maybe_unused]] ssize_t n = write(report[1], answer.data(), answer.size());
        _exit(0);  // no destructors, no exit handlers: the parent goes on with this state
    }
    close(report[1]);
    std::string answer;
    long long deadline = MillisecondsNow() + kProbeDeadlineMs;
    bool ended = false;
    while (!ended) {
        long long left = deadline - MillisecondsNow();
        if (left <= 0) break;
        pollfd fd = {report[0], POLLIN, 0};
        int ready = poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[256];
        ssize_t n = read(report[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ended = true;
        else answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(report[0]);
    if (!ended) {
        kill(child, SIGKILL);
        answer.clear();
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty() || answer.back() != '\n') return std::string();
    answer.pop_back();
    return answer;
}

}  // namespace

std::unique_ptr<FrontEnd> StartQtFrontEnd() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    auto empty = [](const char* value) { return value == nullptr || *value == '\0'; };
    if (empty(platform) && empty(display) && empty(wayland)) return nullptr;
    // Qt takes the first of a list ("offscreen;xcb") that loads; an argument follows a colon.
    std::string_view first = empty(platform) ? std::string_view() : std::string_view(platform);
    first = first.substr(0, first.find_first_of(";:"));
    if (!first.empty() && !IsInteractive(first)) return nullptr;
    XConnectionHold hold;
    std::string started = ProbeQtPlatform();
    if (started.empty()) {
        std::fputs("No display could be opened: the dialogs are shown on the console.\n", stderr);
        return nullptr;
    }
    if (!IsInteractive(started)) return nullptr;
    auto frontEnd = std::make_unique<QtFrontEnd>();
    hold.Release();  // Qt's own connection is open now
    return frontEnd;
}

}  // namespace dbu::ui

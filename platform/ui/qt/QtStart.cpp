#include "platform/ui/qt/QtStart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/ui/PrintableText.h"
#include "platform/ui/qt/QtFrontEnd.h"

namespace dbu::ui {

namespace {

using Clock = std::chrono::steady_clock;

// A display that accepts the connection and never answers (a frozen server, a stale
// socket) counts as no display once this much time has passed since the start.
constexpr int kDisplayAnswerSeconds = 3;

// Platforms that draw where nobody sees them: a message box there would wait forever.
bool IsInteractive(std::string_view platform) {
    return !platform.empty() && platform != "offscreen" && platform != "minimal" && platform != "minimalegl";
}

// Qt scales X windows by the resource Xft.dpi alone, and keeps 96 dpi without it. Then the
// screen's own size says the scale: its dots per inch against 96, in quarters. 0 when
// Xft.dpi is set, the size is unknown or the scale would not be above 1.
double ScaleWithoutXftDpi(xcb_connection_t* connection, int screenNumber) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem <= 0) return 0;
    const xcb_screen_t* screen = screens.data;
    xcb_get_property_reply_t* resources = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16), nullptr);
    std::string text;
    if (resources != nullptr)
        text.assign(static_cast<const char*>(xcb_get_property_value(resources)),
                    static_cast<std::size_t>(xcb_get_property_value_length(resources)));
    std::free(resources);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        if (line.starts_with("Xft.dpi:") && std::atof(std::string(line.substr(8)).c_str()) > 0) return 0;
        at = end + 1;
    }
    if (screen->width_in_millimeters == 0 || screen->width_in_pixels == 0) return 0;
    const double dpi = screen->width_in_pixels * 25.4 / screen->width_in_millimeters;
    const double scale = std::round(dpi / 96 * 4) / 4;
    return scale > 1 ? scale : 0;
}

// Qt's own messages (a platform it passed over, a missing runtime folder) mean nothing to
// the user: only a fatal one, which ends the program, is shown.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", PrintableText(message.toLocal8Bit().toStdString()).c_str());
}

// An X connection held open while Qt starts: a fresh X server resets when its last
// client leaves, and a Qt connecting during that reset aborts. xcb_connect has no time
// limit, so it runs on a thread of its own, left behind if the display has not answered
// by the deadline (it disconnects by itself should the answer ever come).
class XConnectionHold {
public:
    explicit XConnectionHold(Clock::time_point deadline) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') return;
        auto pending = std::make_shared<Pending>();
        std::thread connector;
        try {
            connector = std::thread([pending] {
                int screen = 0;
                xcb_connection_t* connection = xcb_connect(nullptr, &screen);
                std::unique_lock lock(pending->mutex);
                if (pending->abandoned) {
                    lock.unlock();
                    xcb_disconnect(connection);
                    return;
                }
                pending->connection = connection;
                pending->screen = screen;
                pending->finished = true;
                pending->done.notify_all();
            });
        } catch (const std::system_error&) {
            return;  // no thread to spare: Qt starts without the hold
        }
        std::unique_lock lock(pending->mutex);
        if (!pending->done.wait_until(lock, deadline, [&] { return pending->finished; })) {
            pending->abandoned = true;
            lock.unlock();
            connector.detach();
            m_bNoAnswer = true;
            return;
        }
        lock.unlock();
        connector.join();
        m_pConnection = pending->connection;
        if (xcb_connection_has_error(m_pConnection) != 0)
            Release();
        else
            m_scale = ScaleWithoutXftDpi(m_pConnection, pending->screen);
    }
    ~XConnectionHold() { Release(); }
    XConnectionHold(const XConnectionHold&) = delete;
    XConnectionHold& operator=(const XConnectionHold&) = delete;

    // The display took the connection and did not answer it in time.
    bool NoAnswer() const { return m_bNoAnswer; }
    // The scale the X screen asks for beyond Qt's own; 0 when none.
    double Scale() const { return m_scale; }

    void Release() {
        if (m_pConnection != nullptr) xcb_disconnect(m_pConnection);
        m_pConnection = nullptr;
    }

private:
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        xcb_connection_t* connection = nullptr;
        int screen = 0;
    };

    xcb_connection_t* m_pConnection = nullptr;
    bool m_bNoAnswer = false;
    double m_scale = 0;
};

// The display the platform would open, for the user: the Wayland one for a Wayland platform.
std::string DisplayName(std::string_view platform) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool preferWayland = platform.starts_with("wayland") || display == nullptr || *display == '\0';
    const char* name = preferWayland && wayland != nullptr && *wayland != '\0' ? wayland : display;
    return name != nullptr ? name : "";
}

void SayDisplayDidNotAnswer(std::string_view platform) {
    std::fprintf(stderr, "The display '%s' did not answer within %d seconds: the dialogs are shown on the console.\n",
                 PrintableText(DisplayName(platform)).c_str(), kDisplayAnswerSeconds);
}

enum class ProbeEnd { Answered, Failed, NoAnswer };

// In a child process, since Qt ends the process when no platform starts: starts Qt and
// reports the platform it got; NoAnswer when it has not reported by the deadline.
ProbeEnd ProbeQtPlatform(Clock::time_point deadline, std::string& platform) {
    platform.clear();
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return ProbeEnd::Failed;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return ProbeEnd::Failed;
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
        std::string answer =
            QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::platformName().toStdString() : "";
        answer += "\n";
        [[maybe_unused]] ssize_t n = write(report[1], answer.data(), answer.size());
        _exit(0);  // no destructors, no exit handlers: the parent goes on with this state
    }
    close(report[1]);
    std::string answer;
    bool ended = false;
    while (!ended) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd fd = {report[0], POLLIN, 0};
        int ready = poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[256];
        ssize_t n = read(report[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ended = true;
        else
            answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(report[0]);
    if (!ended) {
        kill(child, SIGKILL);
        answer.clear();
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended) return ProbeEnd::NoAnswer;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty() || answer.back() != '\n')
        return ProbeEnd::Failed;
    answer.pop_back();
    platform = answer;
    return platform.empty() ? ProbeEnd::Failed : ProbeEnd::Answered;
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
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kDisplayAnswerSeconds);
    XConnectionHold hold(deadline);
    if (hold.NoAnswer()) {
        SayDisplayDidNotAnswer(first);
        return nullptr;
    }
    std::string started;
    switch (ProbeQtPlatform(deadline, started)) {
        case ProbeEnd::NoAnswer:
            SayDisplayDidNotAnswer(first);
            return nullptr;
        case ProbeEnd::Failed:
            std::fputs("No display could be opened: the dialogs are shown on the console.\n", stderr);
            return nullptr;
        case ProbeEnd::Answered:
            break;
    }
    if (!IsInteractive(started)) return nullptr;
    qInstallMessageHandler(&QuietQtMessages);
    // The platform the probe got, unless the user named some: Qt does not try the others again.
    auto frontEnd =
        std::make_unique<QtFrontEnd>(empty(platform) ? started : std::string(), started == "xcb" ? hold.Scale() : 0);
    hold.Release();  // Qt's own connection is open now
    return frontEnd;
}

}  // namespace dbu::ui

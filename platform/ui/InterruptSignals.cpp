#include "platform/ui/InterruptSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/ui/FrontEnd.h"

namespace dbu::ui {

namespace {

constexpr char kInterrupt = 'I';
constexpr char kTerminate = 'T';
constexpr char kStop = 'S';

std::atomic<int> g_writeFd{-1};
struct sigaction g_previousInt {};
struct sigaction g_previousTerm {};
struct sigaction g_previousHup {};

// Only what is safe in a signal handler: one write to the pipe.
void OnSignal(int signal) {
    int saved = errno;
    int fd = g_writeFd.load();
    char code = signal == SIGINT ? kInterrupt : kTerminate;
    if (fd >= 0) {
        [[maybe_unused]] ssize_t n = ::write(fd, &code, 1);
    }
    errno = saved;
}

}  // namespace

InterruptSignals::InterruptSignals(std::function<void()> onInterrupt, std::function<void()> onTerminate)
    : m_pHandlers(std::make_shared<Handlers>(Handlers{std::move(onInterrupt), std::move(onTerminate)})) {
    if (g_writeFd.load() >= 0 || ::pipe2(m_pipe, O_CLOEXEC) != 0) return;
    g_writeFd.store(m_pipe[1]);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &g_previousInt);
    ::sigaction(SIGTERM, &action, &g_previousTerm);
    ::sigaction(SIGHUP, &action, &g_previousHup);
    m_bInstalled = true;
    m_watcher = std::thread([this] { Watch(); });
}

InterruptSignals::~InterruptSignals() {
    if (m_bInstalled) {
        ::sigaction(SIGINT, &g_previousInt, nullptr);
        ::sigaction(SIGTERM, &g_previousTerm, nullptr);
        ::sigaction(SIGHUP, &g_previousHup, nullptr);
        char stop = kStop;
        while (::write(m_pipe[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_watcher.join();
        g_writeFd.store(-1);
    }
    // Tasks still queued find the handlers gone.
    m_pHandlers.reset();
    for (int fd : m_pipe)
        if (fd >= 0) ::close(fd);
}

void InterruptSignals::Watch() {
    std::weak_ptr<Handlers> handlers = m_pHandlers;
    for (;;) {
        char code = 0;
        ssize_t n = ::read(m_pipe[0], &code, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || code == kStop) return;
        FrontEnd* frontEnd = GetFrontEnd();
        if (frontEnd == nullptr) continue;
        frontEnd->Post([handlers, code] {
            std::shared_ptr<Handlers> live = handlers.lock();
            if (!live) return;
            const std::function<void()>& handler = code == kInterrupt ? live->onInterrupt : live->onTerminate;
            if (handler) handler();
        });
    }
}

}  // namespace dbu::ui

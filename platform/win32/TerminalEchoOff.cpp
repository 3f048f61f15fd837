#include "platform/win32/TerminalEchoOff.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace dbu {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// What the signal handlers need, for the outermost live guard: handlers are process-wide,
// and a nested guard's saved state is already the quiet one.
struct Guarded {
    std::atomic<bool> active{false};     // the handlers may touch the terminal
    std::atomic<bool> wantQuiet{false};  // and may turn echo off again
    int fd = -1;
    termios saved{};
    termios quiet{};
    bool installed[kSignalCount] = {};
    struct sigaction previous[kSignalCount] = {};
};

Guarded g_guarded;
std::mutex g_mutex;  // guards the nesting depth and (un)installing
int g_depth = 0;

int IndexOf(int signal) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal) return i;
    return -1;
}

void RestoreEcho() {
    if (g_guarded.active.load()) tcsetattr(g_guarded.fd, TCSANOW, &g_guarded.saved);
}

void HideEchoAgain() {
    if (g_guarded.active.load() && g_guarded.wantQuiet.load()) tcsetattr(g_guarded.fd, TCSANOW, &g_guarded.quiet);
}

bool IsDefault(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

void CallPrevious(const struct sigaction& before, int signal, siginfo_t* info, void* context) {
    if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction) before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
    }
}

// The signal's default action, here and now: the process ends, or stops until SIGCONT.
void ActAsDefault(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    struct sigaction ours {};
    sigaction(signal, &fallback, &ours);
    raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigset_t mask;
    pthread_sigmask(SIG_UNBLOCK, &only, &mask);  // delivered here
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigaction(signal, &ours, nullptr);
}

// Only async-signal-safe calls from here on.
void OnSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const int index = IndexOf(signal);
    if (index >= 0) {
        const struct sigaction& before = g_guarded.previous[index];
        if (signal == SIGCONT) {
            CallPrevious(before, signal, info, context);
        } else {
            RestoreEcho();
            if (IsDefault(before))
                ActAsDefault(signal);
            else
                CallPrevious(before, signal, info, context);
        }
        // Back at the prompt: continued after a stop, or the program's own handler returned.
        HideEchoAgain();
    }
    errno = savedErrno;
}

void InstallHandlers() {
    struct sigaction ours {};
    ours.sa_sigaction = OnSignal;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;  // a read at the prompt goes on after a stop
    sigemptyset(&ours.sa_mask);
    for (int signal : kSignals) sigaddset(&ours.sa_mask, signal);
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction& before = g_guarded.previous[i];
        g_guarded.installed[i] = false;
        if (sigaction(kSignals[i], nullptr, &before) != 0) continue;
        if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN) continue;  // stays ignored
        g_guarded.installed[i] = sigaction(kSignals[i], &ours, nullptr) == 0;
    }
}

void RemoveHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (!g_guarded.installed[i]) continue;
        g_guarded.installed[i] = false;
        // One installed after ours is left alone.
        struct sigaction current {};
        if (sigaction(kSignals[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
            current.sa_sigaction == OnSignal)
            sigaction(kSignals[i], &g_guarded.previous[i], nullptr);
    }
}

}  // namespace

TerminalEchoOff::TerminalEchoOff(int fd) : m_fd(fd) {
    if (tcgetattr(fd, &m_saved) != 0) return;
    termios quiet = m_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::lock_guard lock(g_mutex);
    const bool outermost = g_depth == 0;
    if (outermost) {
        g_guarded.fd = fd;
        g_guarded.saved = m_saved;
        g_guarded.quiet = quiet;
        g_guarded.wantQuiet = true;
        g_guarded.active = true;
        InstallHandlers();
    }
    // TCSANOW: input typed ahead (or scripted) is kept.
    m_bActive = tcsetattr(fd, TCSANOW, &quiet) == 0;
    if (m_bActive) {
        ++g_depth;
    } else if (outermost) {
        RemoveHandlers();
        g_guarded.wantQuiet = false;
        g_guarded.active = false;
    }
}

TerminalEchoOff::~TerminalEchoOff() {
    if (!m_bActive) return;
    std::lock_guard lock(g_mutex);
    if (--g_depth == 0) {
        // Echo comes back before the handlers go, and no handler may turn it off again.
        g_guarded.wantQuiet = false;
        tcsetattr(m_fd, TCSANOW, &m_saved);
        RemoveHandlers();
        g_guarded.active = false;
    } else {
        tcsetattr(m_fd, TCSANOW, &m_saved);
    }
}

}  // namespace dbu

#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// A job on a pseudo-terminal, run as a shell runs one: a session leader owns the terminal and
// puts the job in a process group of its own in the foreground, so that keys such as Ctrl-C
// and Ctrl-Z signal it and a stop really stops it (a stop signal does nothing in a group whose
// parent is outside its session). The session leader reports each change of the job's state.
class TerminalJob {
public:
    // body runs in the job with standard input, output and error on the terminal, with the
    // default signal dispositions; its return value is the job's exit code.
    explicit TerminalJob(std::function<int()> body) {
        if (openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) return;
        int report[2];
        if (pipe(report) != 0) return;
        m_leader = fork();
        if (m_leader == 0) {
            ::close(report[0]);
            ::close(m_master);
            _exit(Lead(body, report[1]));
        }
        ::close(report[1]);
        m_report = report[0];
        const auto pid = ReadReport();
        if (pid && *pid > 0) m_job = static_cast<pid_t>(*pid);
    }
    ~TerminalJob() {
        // The job is the leader's child and the leader is ours: neither id is reused before it is reaped.
        if (m_job > 0 && !m_ended) ::kill(-m_job, SIGKILL);
        if (m_leader > 0) {
            ::kill(m_leader, SIGKILL);
            ::waitpid(m_leader, nullptr, 0);
        }
        for (int fd : {m_master, m_slave, m_report})
            if (fd >= 0) ::close(fd);
    }
    TerminalJob(const TerminalJob&) = delete;
    TerminalJob& operator=(const TerminalJob&) = delete;

    bool Started() const { return m_job > 0; }
    pid_t Job() const { return m_job; }

    void Type(const std::string& keys) { [[maybe_unused]] ssize_t n = ::write(m_master, keys.data(), keys.size()); }
    void Signal(int signal) { ::kill(-m_job, signal); }

    // Reads the screen until it shows text past what earlier waits saw.
    bool WaitForScreen(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            const std::size_t found = m_screen.find(text, m_seen);
            if (found != std::string::npos) {
                m_seen = found + text.size();
                return true;
            }
            if (!ReadScreen(deadline)) return false;
        }
    }
    const std::string& Screen() {
        while (ReadScreen(std::chrono::steady_clock::now())) {
        }
        return m_screen;
    }

    // The job's next change of state as waitpid tells it (stopped, continued, exited, killed).
    std::optional<int> NextState() {
        const auto status = ReadReport();
        if (!status) return std::nullopt;
        const int state = static_cast<int>(*status);
        m_ended = m_ended || WIFEXITED(state) || WIFSIGNALED(state);
        return state;
    }

    bool EchoOn() const {
        termios state{};
        return tcgetattr(m_slave, &state) == 0 && (state.c_lflag & ECHO) != 0;
    }
    // Waits until the job has set the terminal's echo flag (nothing on a pty tells it changed).
    bool WaitForEcho(bool on) const {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (EchoOn() != on) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ::poll(nullptr, 0, 1);
        }
        return true;
    }

private:
    static constexpr std::chrono::seconds kPatience{20};

    // The session leader: owns the terminal, starts the job, reports on it.
    int Lead(const std::function<int()>& body, int report) {
        if (setsid() < 0 || ioctl(m_slave, TIOCSCTTY, 0) != 0) return 90;
        int go[2];
        if (pipe(go) != 0) return 91;
        const pid_t job = fork();
        if (job == 0) {
            ::close(go[1]);
            ::close(report);
            setpgid(0, 0);
            char byte;
            if (::read(go[0], &byte, 1) != 1) _exit(92);  // in the foreground from here on
            ::close(go[0]);
            _exit(RunJob(body));
        }
        ::close(go[0]);
        setpgid(job, job);
        // The leader leaves the terminal to the job; it must not be stopped for touching it.
        signal(SIGTTOU, SIG_IGN);
        if (tcsetpgrp(m_slave, job) != 0) return 93;
        std::int64_t pid = job;
        if (::write(report, &pid, sizeof pid) != sizeof pid) return 94;
        [[maybe_unused]] ssize_t n = ::write(go[1], "g", 1);
        for (;;) {
            int status = 0;
            if (waitpid(job, &status, WUNTRACED | WCONTINUED) < 0) return 95;
            std::int64_t state = status;
            if (::write(report, &state, sizeof state) != sizeof state) return 96;
            if (WIFEXITED(status) || WIFSIGNALED(status)) return 0;
        }
    }

    int RunJob(const std::function<int()>& body) {
        for (int fd = 0; fd < 3; ++fd) dup2(m_slave, fd);
        if (m_slave > 2) ::close(m_slave);
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT leaves no core file behind
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGTTIN, SIGTTOU})
            ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        return body();
    }

    std::optional<std::int64_t> ReadReport() {
        pollfd fd = {m_report, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) <= 0) return std::nullopt;
        std::int64_t value = 0;
        if (::read(m_report, &value, sizeof value) != sizeof value) return std::nullopt;
        return value;
    }

    bool ReadScreen(std::chrono::steady_clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd = {m_master, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(0, left.count()))) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) return false;
        m_screen.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int m_master = -1;
    int m_slave = -1;
    int m_report = -1;
    pid_t m_leader = -1;
    pid_t m_job = -1;
    bool m_ended = false;
    std::string m_screen;
    std::size_t m_seen = 0;
};

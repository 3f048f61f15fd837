#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

// An X server of the test's own, started afresh: it has no client yet, so it resets
// whenever its last client leaves (forgetting its properties), as a new session's server does.
class FreshXServer {
public:
    // dpi: the screen's resolution, as its physical size gives it (0: the server's own).
    explicit FreshXServer(int dpi = 0) {
        int number[2];
        if (pipe2(number, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, number[1], 3);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char program[] = "Xvfb";
        char displayFd[] = "-displayfd";
        char three[] = "3";
        char screen[] = "-screen";
        char zero[] = "0";
        char size[] = "800x600x24";
        char noTcp[] = "-nolisten";
        char tcp[] = "tcp";
        char dpiKey[] = "-dpi";
        std::string dpiValue = std::to_string(dpi);
        char* argv[] = {program, displayFd, three, screen, zero, size, noTcp, tcp, nullptr, nullptr, nullptr};
        if (dpi > 0) {
            argv[8] = dpiKey;
            argv[9] = dpiValue.data();
        }
        if (posix_spawnp(&m_pid, program, &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(number[1]);
        // The server writes its display number once it accepts connections.
        std::string text;
        char buffer[32];
        pollfd fd = {number[0], POLLIN, 0};
        while (m_pid > 0 && text.find('\n') == std::string::npos && poll(&fd, 1, 30000) > 0) {
            ssize_t n = read(number[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        close(number[0]);
        if (text.find('\n') != std::string::npos) m_display = ":" + text.substr(0, text.find('\n'));
    }
    ~FreshXServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    FreshXServer(const FreshXServer&) = delete;
    FreshXServer& operator=(const FreshXServer&) = delete;

    // ":<number>", empty when the server did not start.
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

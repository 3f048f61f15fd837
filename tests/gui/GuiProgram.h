#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/gui/WaitUntil.h"
#include "tests/ui/ChildProcess.h"

namespace gui {

// A program started on a display as from a desktop's launcher: no terminal, its output and
// error output kept in a file. Still running at the end, it is killed.
class GuiProgram {
public:
    // command: a shell command, run with exec (so that its process is this one's child).
    GuiProgram(const std::string& command, const std::string& display, std::filesystem::path log)
        : m_log(std::move(log)) {
        std::vector<std::string> environment =
            ChildEnvironment({"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, {{"DISPLAY", display}});
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec " + command};
        std::vector<char*> args, env;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (std::string& e : environment) env.push_back(e.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~GuiProgram() {
        if (m_pid <= 0 || m_exitStatus) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    GuiProgram(const GuiProgram&) = delete;
    GuiProgram& operator=(const GuiProgram&) = delete;

    bool Started() const { return m_pid > 0; }
    bool Running() {
        if (m_pid <= 0 || m_exitStatus) return false;
        int status = 0;
        pid_t ended = ::waitpid(m_pid, &status, WNOHANG);
        if (ended == m_pid || (ended < 0 && errno != EINTR)) m_exitStatus = status;
        return !m_exitStatus;
    }
    // The exit code once the program has ended by itself; nothing when it did not end in time
    // or was ended by a signal.
    std::optional<int> WaitForExit() {
        if (!WaitUntil([this] { return !Running(); })) return std::nullopt;
        if (!m_exitStatus || !WIFEXITED(*m_exitStatus)) return std::nullopt;
        return WEXITSTATUS(*m_exitStatus);
    }
    // What it has written so far.
    std::string Output() const {
        std::ifstream in(m_log, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Whether a line of its output is exactly this.
    bool WroteLine(const std::string& line) const {
        const std::string text = "\n" + Output();
        return text.find("\n" + line + "\n") != std::string::npos;
    }

private:
    std::filesystem::path m_log;
    pid_t m_pid = -1;
    std::optional<int> m_exitStatus;
};

}  // namespace gui

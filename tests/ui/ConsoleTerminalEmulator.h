#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/ChildProcess.h"

// A pane of a real terminal emulator (tmux, on a server of its own): its pseudo-terminal is
// opened here for a front end to draw on, and what the pane shows is read back as rows, as a
// person sees them. tmux re-wraps the rows when the pane narrows, as most terminals do.
class TmuxPane {
public:
    static std::string FindTmux() {
        const char* path = std::getenv("PATH");
        std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
        for (std::string folder; std::getline(folders, folder, ':');) {
            const std::string candidate = folder + "/tmux";
            if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        return {};
    }

    // A pane of columns × rows; its program only sleeps, so nothing but the front end reads
    // the terminal.
    TmuxPane(int columns, int rows) : m_tmux(FindTmux()) {
        char folder[] = "/tmp/dbu-tmux-XXXXXX";
        if (m_tmux.empty() || mkdtemp(folder) == nullptr) return;
        m_folder = folder;
        m_socket = m_folder + "/server";
        m_bStarted = Tmux({"-f", "/dev/null", "new-session", "-d", "-s", "dbu", "-x", std::to_string(columns), "-y",
                           std::to_string(rows), "exec sleep 100000"})
                         .ExitedWith(0);
        if (!m_bStarted) return;
        std::string tty = Tmux({"display-message", "-p", "-t", "dbu", "#{pane_tty}"}).out;
        while (!tty.empty() && tty.back() == '\n') tty.pop_back();
        m_fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~TmuxPane() {
        if (m_fd >= 0) close(m_fd);
        if (m_bStarted) Tmux({"kill-server"});
        std::error_code ec;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
    }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Terminal() const { return m_fd; }

    // Resizes the pane and returns once its terminal has the new width.
    bool Resize(int columns) {
        if (!Tmux({"resize-window", "-t", "dbu", "-x", std::to_string(columns)}).ExitedWith(0)) return false;
        return WaitFor([&] { return Columns() == columns; });
    }
    int Columns() const {
        winsize size{};
        return ioctl(m_fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    }
    // Keys as tmux's send-keys names them ("2", "Enter").
    void Type(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"send-keys", "-t", "dbu"};
        args.insert(args.end(), keys.begin(), keys.end());
        Tmux(args);
    }

    // Every row the pane holds, its history first, without trailing blanks.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        std::stringstream text(Tmux({"capture-pane", "-p", "-S", "-", "-E", "-", "-t", "dbu"}).out);
        for (std::string row; std::getline(text, row);) rows.push_back(row);
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }
    // The row the cursor is on.
    std::string CursorRow() {
        std::string y = Tmux({"display-message", "-p", "-t", "dbu", "#{cursor_y}"}).out;
        std::stringstream text(Tmux({"capture-pane", "-p", "-t", "dbu"}).out);
        std::string row;
        for (int i = 0, at = std::atoi(y.c_str()); i <= at && std::getline(text, row); ++i) {
        }
        return row;
    }

    // Until the state holds, or 20 s have gone: false then.
    static bool WaitFor(const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!holds()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    ChildResult Tmux(std::vector<std::string> args) const {
        args.insert(args.begin(), {m_tmux, "-S", m_socket});
        return RunChild(args, ChildEnvironment({"TMUX"}, {}), 20000);
    }

    std::string m_tmux;
    std::string m_folder;
    std::string m_socket;
    bool m_bStarted = false;
    int m_fd = -1;
};

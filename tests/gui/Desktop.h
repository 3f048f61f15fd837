#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/gui/ScreenImage.h"
#include "tests/gui/WaitUntil.h"
#include "tests/ui/ChildProcess.h"
#include "tests/ui/FreshXServer.h"

// A person's desktop on a display of the test's own: a fresh X server with a window manager,
// and the tools that look at its windows and work them as a person would.
namespace gui {

namespace fs = std::filesystem;

using WindowId = unsigned long;

// The programs a desktop needs, each with the Debian package that brings it.
struct DesktopTool {
    const char* program;
    const char* package;
};
inline constexpr DesktopTool kDesktopTools[] = {
    {"Xvfb", "xvfb"},       {"openbox", "openbox"},    {"xdotool", "xdotool"},
    {"xprop", "x11-utils"}, {"xwininfo", "x11-utils"}, {"import", "imagemagick"},
};

// The program's path by the search path; empty when it is not there.
inline std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// What is missing, in words; empty when every tool is there.
inline std::string MissingDesktopTools() {
    std::string missing;
    for (const DesktopTool& tool : kDesktopTools) {
        if (!FindProgram(tool.program).empty()) continue;
        missing += std::string(missing.empty() ? "" : "; ") + tool.program + " is not installed (Debian package " +
                   tool.package + ")";
    }
    if (!missing.empty()) missing += ". scripts/install-deps.sh installs what the tests need.";
    return missing;
}

// A window's client area on the screen, and the window manager's frame around it.
struct WindowBox {
    int x = 0, y = 0, width = 0, height = 0;
    int frameLeft = 0, frameRight = 0, frameTop = 0, frameBottom = 0;
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
    // The whole window with its frame lies on a screen of that size.
    bool FitsScreen(int screenWidth, int screenHeight) const {
        return x - frameLeft >= 0 && y - frameTop >= 0 && x + width + frameRight <= screenWidth &&
               y + height + frameBottom <= screenHeight;
    }
};

class Desktop {
public:
    static constexpr int kScreenWidth = 800;  // FreshXServer's screen
    static constexpr int kScreenHeight = 600;

    // folder: the window manager's own settings and log, kept apart from the user's.
    explicit Desktop(const fs::path& folder) {
        if (m_server.Display().empty()) {
            m_problem = "Xvfb did not start";
            return;
        }
        for (const DesktopTool& tool : kDesktopTools) m_tools[tool.program] = FindProgram(tool.program);
        m_environment = ChildEnvironment({"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
                                         {{"DISPLAY", m_server.Display()},
                                          {"XDG_CONFIG_HOME", (folder / "config").string()},
                                          {"XDG_CACHE_HOME", (folder / "cache").string()}});
        fs::create_directories(folder);
        const std::string log = (folder / "openbox.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> argv = {m_tools["openbox"], "--sm-disable"};
        std::vector<char*> args, env;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (std::string& e : m_environment) env.push_back(e.data());
        env.push_back(nullptr);
        if (posix_spawn(&m_windowManager, args[0], &actions, nullptr, args.data(), env.data()) != 0)
            m_windowManager = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The window manager is there once it has named its check window on the root.
        if (m_windowManager <= 0 || !WaitUntil([this] {
                return Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") != std::string::npos;
            }))
            m_problem = "openbox did not start on " + m_server.Display();
    }
    ~Desktop() {
        if (m_windowManager <= 0) return;
        ::kill(m_windowManager, SIGTERM);
        ::waitpid(m_windowManager, nullptr, 0);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Empty when the desktop is up; else what went wrong.
    const std::string& Problem() const { return m_problem; }
    const std::string& Display() const { return m_server.Display(); }

    // The shown windows with exactly that caption.
    std::vector<WindowId> Windows(const std::string& caption) const {
        std::vector<WindowId> windows;
        std::istringstream ids(Run({"xdotool", "search", "--onlyvisible", "--name", "^" + caption + "$"}).out);
        for (WindowId id = 0; ids >> id;) windows.push_back(id);
        return windows;
    }
    bool IsShown(WindowId window) const {
        return Run({"xwininfo", "-id", std::to_string(window)}).out.find("Map State: IsViewable") != std::string::npos;
    }
    WindowBox Box(WindowId window) const {
        WindowBox box;
        const std::string info = Run({"xwininfo", "-id", std::to_string(window)}).out;
        box.x = Number(info, "Absolute upper-left X:");
        box.y = Number(info, "Absolute upper-left Y:");
        box.width = Number(info, "Width:");
        box.height = Number(info, "Height:");
        // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
        std::string extents = Run({"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"}).out;
        const std::size_t equals = extents.find('=');
        if (equals != std::string::npos) {
            std::istringstream in(extents.substr(equals + 1));
            char comma = 0;
            in >> box.frameLeft >> comma >> box.frameRight >> comma >> box.frameTop >> comma >> box.frameBottom;
        }
        return box;
    }
    // The window it is shown for (WM_TRANSIENT_FOR); 0 for none.
    WindowId TransientFor(WindowId window) const {
        const std::string text = Run({"xprop", "-id", std::to_string(window), "WM_TRANSIENT_FOR"}).out;
        const std::size_t hash = text.find("# ");
        return hash == std::string::npos ? 0 : std::stoul(text.substr(hash + 2), nullptr, 0);
    }

    // A click of the left button at a point of the window's client area.
    void Click(WindowId window, int x, int y) const {
        Run({"xdotool", "mousemove", "--sync", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
             "click", "1"});
    }
    // Turns of the mouse wheel towards the end, the pointer at that point of the window.
    void Scroll(WindowId window, int x, int y, int turns) const {
        Run({"xdotool", "mousemove", "--sync", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
             "click", "--repeat", std::to_string(turns), "--delay", "1", "5"});
    }
    // Keys pressed in the window (xdotool's names: "alt+u", "Return", "ctrl+a"), once the
    // window manager has given it the keyboard.
    void Keys(WindowId window, const std::vector<std::string>& keys) const {
        Activate(window);
        std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        Run(argv);
    }
    void Type(WindowId window, const std::string& text) const {
        Activate(window);
        Run({"xdotool", "type", "--clearmodifiers", "--", text});
    }

    // The window's picture; empty when it could not be taken.
    ScreenImage Picture(WindowId window) const {
        return ScreenImage::FromPpm(Run({"import", "-window", std::to_string(window), "-depth", "8", "ppm:-"}).out);
    }
    // Waits until the window is drawn and the screen has stopped changing: the state a person
    // would look at. False when it did not settle.
    bool WaitUntilSettled(WindowId window) const {
        std::string last;
        int same = 0;
        return WaitUntil([&] {
            // An undrawn window is one flat colour; a drawn one has its text's many shades.
            if (ColourCount(window) < 16) {
                same = 0;
                return false;
            }
            const std::string signature = Run({"import", "-window", "root", "-format", "%#", "info:"}).out;
            same = signature == last ? same + 1 : 0;
            last = signature;
            return same >= 2;
        });
    }
    void Screenshot(const fs::path& file) const {
        fs::create_directories(file.parent_path());
        Run({"import", "-window", "root", file.string()});
    }

private:
    ChildResult Run(std::vector<std::string> argv) const {
        const auto tool = m_tools.find(argv.front());
        if (tool != m_tools.end()) argv.front() = tool->second;
        return RunChild(argv, m_environment, 30000);
    }
    void Activate(WindowId window) const { Run({"xdotool", "windowactivate", "--sync", std::to_string(window)}); }
    int ColourCount(WindowId window) const {
        return std::atoi(Run({"import", "-window", std::to_string(window), "-format", "%k", "info:"}).out.c_str());
    }
    static int Number(const std::string& text, const std::string& label) {
        const std::size_t at = text.find(label);
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + label.size());
    }

    FreshXServer m_server;
    std::map<std::string, std::string> m_tools;
    std::vector<std::string> m_environment;
    pid_t m_windowManager = -1;
    std::string m_problem;
};

}  // namespace gui

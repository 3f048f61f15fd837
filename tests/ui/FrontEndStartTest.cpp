#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ui/ChildProcess.h"
#include "tests/ui/FreshXServer.h"

namespace {

// A display number no server listens on.
std::string DeadDisplay() {
    for (int n = 987; n < 1100; ++n) {
        struct stat info {};
        std::string number = std::to_string(n);
        if (stat(("/tmp/.X11-unix/X" + number).c_str(), &info) != 0 &&
            stat(("/tmp/.X" + number + "-lock").c_str(), &info) != 0)
            return ":" + number;
    }
    return ":1099";
}

TEST(FrontEndChoice, QtOnlyWhereAnInteractivePlatformOpensTheDisplayElseTheConsole) {
    FreshXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string& live = server.Display();
    const std::string dead = DeadDisplay();
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        const char* argument;
        const char* frontEnd;
        bool noted;  // says that no display could be opened
    };
    const Case cases[] = {
        {"no display", {}, nullptr, "console", false},
        {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", live}}, nullptr, "console", false},
        {"minimal", {{"QT_QPA_PLATFORM", "minimal"}, {"DISPLAY", live}}, nullptr, "console", false},
        {"offscreen first in a list",
         {{"QT_QPA_PLATFORM", "offscreen;xcb"}, {"DISPLAY", live}},
         nullptr,
         "console",
         false},
        {"xcb on a dead DISPLAY, then offscreen",
         {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", dead}},
         nullptr,
         "console",
         false},
        {"a dead DISPLAY", {{"DISPLAY", dead}}, nullptr, "console", true},
        {"a dead DISPLAY for xcb", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", dead}}, nullptr, "console", true},
        {"a wrong WAYLAND_DISPLAY",
         {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "dbu-no-such-wayland"}},
         nullptr,
         "console",
         true},
        {"a wrong WAYLAND_DISPLAY in a Wayland session",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "dbu-no-such-wayland"}},
         nullptr,
         "console",
         true},
        {"a missing plugin",
         {{"QT_QPA_PLATFORM", "dbu-no-such-platform"}, {"DISPLAY", live}},
         nullptr,
         "console",
         true},
        {"/Console", {{"DISPLAY", live}}, "/Console", "console", false},
        {"-console", {{"DISPLAY", live}}, "-console", "console", false},
        {"a live display", {{"DISPLAY", live}}, nullptr, "qt", false},
        {"a live display for xcb", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", live}}, nullptr, "qt", false},
        {"a live display beside a WAYLAND_DISPLAY",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "dbu-no-such-wayland"}, {"DISPLAY", live}},
         nullptr,
         "qt",
         false},
    };
    const std::vector<std::string> removed = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};
    for (const Case& c : cases) {
        std::vector<std::string> argv = {DBU_FRONT_END_START};
        if (c.argument != nullptr) argv.push_back(c.argument);
        ChildResult result = RunChild(argv, ChildEnvironment(removed, c.environment));
        EXPECT_TRUE(result.ExitedWith(0)) << c.name << ": wait status " << result.status << "\n" << result.err;
        EXPECT_EQ(result.out, std::string("front end: ") + c.frontEnd + "\n") << c.name << "\n" << result.err;
        EXPECT_EQ(
            result.err.find("No display could be opened: the dialogs are shown on the console.") != std::string::npos,
            c.noted)
            << c.name << "\n"
            << result.err;
        // Qt's own complaints stay out of the user's way.
        EXPECT_EQ(result.err.find("qt.qpa"), std::string::npos) << c.name << "\n" << result.err;
        if (std::string_view(c.frontEnd) == "qt") {
            EXPECT_EQ(result.err, "") << c.name;
        }
    }
}

// Sets the X resources of a display (its RESOURCE_MANAGER property) and holds the
// connection, so that the server keeps them while the test runs.
class XResources {
public:
    XResources(const std::string& display, const std::string& resources) {
        m_pConnection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_pConnection) != 0 || resources.empty()) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_pConnection)).data;
        xcb_void_cookie_t set =
            xcb_change_property_checked(m_pConnection, XCB_PROP_MODE_REPLACE, screen->root, XCB_ATOM_RESOURCE_MANAGER,
                                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(resources.size()), resources.data());
        std::free(xcb_request_check(m_pConnection, set));
    }
    ~XResources() { xcb_disconnect(m_pConnection); }
    XResources(const XResources&) = delete;
    XResources& operator=(const XResources&) = delete;

private:
    xcb_connection_t* m_pConnection = nullptr;
};

// The report of front_end_start /Dialog /Report: "name: value" lines.
std::map<std::string, std::string> ReportOf(const std::string& out) {
    std::map<std::string, std::string> report;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        if (std::size_t colon = line.find(": "); colon != std::string::npos)
            report[line.substr(0, colon)] = line.substr(colon + 2);
        at = end + 1;
    }
    return report;
}

TEST(QtOnADisplay, DialogsTakeTheScreensScaleFromXftDpiElseFromItsSize) {
    struct Case {
        int dpi;
        const char* resources;
        const char* ratio;
    };
    const Case cases[] = {
        {96, "", "1"},
        {192, "", "2"},
        {144, "Xft.antialias:\t1\n", "1.5"},
        {192, "Xft.dpi:\t96\n", "1"},  // the user's setting wins
        {96, "Xft.dpi:\t192\n", "2"},
    };
    const std::vector<std::string> removed = {
        "DISPLAY",         "WAYLAND_DISPLAY",         "QT_QPA_PLATFORM",           "XDG_SESSION_TYPE",
        "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_USE_PHYSICAL_DPI",
        "QT_FONT_DPI"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi, resources \"" + c.resources + "\"");
        FreshXServer server(c.dpi);
        ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
        XResources resources(server.Display(), c.resources);
        ChildResult result = RunChild({DBU_FRONT_END_START, "/Dialog", "/Report"},
                                      ChildEnvironment(removed, {{"DISPLAY", server.Display()}}), 30000);
        EXPECT_TRUE(result.ExitedWith(0)) << result.err;
        std::map<std::string, std::string> report = ReportOf(result.out);
        EXPECT_EQ(report["front end"], "qt") << result.out << result.err;
        EXPECT_EQ(report["device pixel ratio"], c.ratio) << result.out;
        EXPECT_EQ(report["dialog size"], "350x140") << result.out;  // in pixels of 96 dpi, each drawn at the ratio
    }
}

TEST(QtOnADisplay, AMessageBoxIsTransientForItsDialogWithTheProgramsIconAndFitsTheScreen) {
    FreshXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::vector<std::string> removed = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};
    for (bool longText : {false, true}) {
        SCOPED_TRACE(longText ? "a long failed statement" : "a short text");
        std::vector<std::string> argv = {DBU_FRONT_END_START, "/Dialog", "/Report"};
        if (longText) argv.push_back("/Long");
        ChildResult result = RunChild(argv, ChildEnvironment(removed, {{"DISPLAY", server.Display()}}), 30000);
        EXPECT_TRUE(result.ExitedWith(0)) << result.err;
        std::map<std::string, std::string> report = ReportOf(result.out);
        for (const char* fact : {"box transient for the dialog", "program's icon on both", "box within the screen",
                                 "button within the screen"})
            EXPECT_EQ(report[fact], "yes") << fact << "\n" << result.out << result.err;
    }
}

// A display that takes the connection and never answers it: a TCP port of the X range
// that listens (the kernel completes the connection) and that nobody serves.
class SilentDisplay {
public:
    SilentDisplay() {
        for (int number = 87; number < 300 && m_name.empty(); ++number) {
            m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(m_fd, 16) == 0) {
                m_name = "127.0.0.1:" + std::to_string(number);
            } else {
                close(m_fd);
                m_fd = -1;
            }
        }
    }
    ~SilentDisplay() {
        if (m_fd >= 0) close(m_fd);
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;

    // The DISPLAY value; empty when no port was free.
    const std::string& Name() const { return m_name; }

private:
    int m_fd = -1;
    std::string m_name;
};

TEST(FrontEndChoice, ADisplayThatNeverAnswersGivesTheConsoleAndSaysWhy) {
    SilentDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no free port for a display";
    const std::string reason =
        "The display '" + display.Name() + "' did not answer within 3 seconds: the dialogs are shown on the console.\n";
    const std::vector<std::string> removed = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};
    for (const char* platform : {"", "xcb"}) {
        SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + platform);
        std::map<std::string, std::string> environment = {{"DISPLAY", display.Name()}};
        if (*platform != '\0') environment["QT_QPA_PLATFORM"] = platform;
        // The guard only keeps a hang from stalling the run: the program is done in seconds.
        ChildResult result = RunChild({DBU_FRONT_END_START, "/Ask"}, ChildEnvironment(removed, environment), 30000);
        EXPECT_TRUE(result.ExitedWith(0)) << "wait status " << result.status << "\n" << result.err;
        // Nobody at a terminal either: the question takes its default button.
        EXPECT_EQ(result.out, "front end: console\nanswer: no\n") << result.err;
        EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("No display could be opened"), std::string::npos) << result.err;
    }
}

struct TerminalRun {
    std::string screen;     // what the terminal showed
    std::string errorFile;  // what went to standard error
    int status = -1;
};

// The program with standard input and output on a terminal and standard error redirected
// to a file; the terminal is the process's controlling one, or not. The scripted user
// answers `answer` once the question is asked.
TerminalRun RunOnTerminalWithErrorsInAFile(bool controlling, const std::string& answer) {
    TerminalRun run;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    char path[] = "/tmp/dbu-stderr-XXXXXX";
    int file = mkstemp(path);
    unlink(path);
    std::vector<std::string> argv = {DBU_FRONT_END_START, "/Console", "/Ask"};
    std::vector<std::string> environment = ChildEnvironment({"DISPLAY", "WAYLAND_DISPLAY"}, {});
    std::vector<char*> args, env;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        setsid();
        if (controlling) ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(file, 2);
        closefrom(3);
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    close(slave);
    bool answered = false;
    for (;;) {
        pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, 20000) <= 0) {
            kill(child, SIGKILL);  // waits for an answer nobody can see
            break;
        }
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // every end of the terminal closed
        run.screen.append(buffer, static_cast<std::size_t>(n));
        // The prompt appears only once the question is asked.
        if (!answered && run.screen.find("(Enter = No): ") != std::string::npos) {
            answered = true;
            [[maybe_unused]] ssize_t w = write(master, answer.data(), answer.size());
        }
    }
    waitpid(child, &run.status, 0);
    close(master);
    lseek(file, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(file, buffer, sizeof buffer)) > 0) run.errorFile.append(buffer, static_cast<std::size_t>(n));
    close(file);
    return run;
}

constexpr const char* kQuestion = "Database Upgrader: Are you sure you wish to cancel the database upgrading?";

TEST(ConsoleOfTheProcess, WithErrorsInAFileTheQuestionsAreAskedOnTheTerminal) {
    TerminalRun run = RunOnTerminalWithErrorsInAFile(true, "y\n");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    // The question and what it asks about on the terminal; the file keeps the text only.
    EXPECT_NE(run.screen.find(kQuestion), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find("Yes or No? [y/n] (Enter = No): "), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find("answer: yes"), std::string::npos) << run.screen;
    EXPECT_NE(run.errorFile.find(kQuestion), std::string::npos) << run.errorFile;
    EXPECT_EQ(run.errorFile.find("Yes or No?"), std::string::npos) << run.errorFile;
}

TEST(ConsoleOfTheProcess, WithErrorsInAFileAndNoTerminalToOpenNothingWaits) {
    TerminalRun run = RunOnTerminalWithErrorsInAFile(false, "y\n");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    EXPECT_NE(run.screen.find("answer: no"), std::string::npos) << run.screen;  // the default button
    EXPECT_EQ(run.screen.find("Yes or No?"), std::string::npos) << run.screen;
    EXPECT_EQ(run.errorFile.find("Yes or No?"), std::string::npos) << run.errorFile;
    EXPECT_NE(run.errorFile.find(kQuestion), std::string::npos) << run.errorFile;
}

TEST(QtOnADisplay, TheTextCopiedFromABoxStaysOnTheClipboardAfterTheProgramEnds) {
    FreshXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::vector<std::string> removed = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};
    const std::vector<std::string> environment = ChildEnvironment(removed, {{"DISPLAY", server.Display()}});
    XResources session(server.Display(), "");  // a client that stays, as a desktop's do: the server never resets
    ChildResult result = RunChild({DBU_FRONT_END_START, "/Dialog", "/Report", "/Long", "/Copy"}, environment, 30000);
    EXPECT_TRUE(result.ExitedWith(0)) << result.err;
    // The program has ended: what holds the clipboard now is the helper it handed the text to.
    ChildResult pasted = RunChild({"/usr/bin/xclip", "-o", "-selection", "clipboard"}, environment, 30000);
    EXPECT_NE(pasted.out.find("Failed SQL: UPDATE [NoSuchTable] SET [strColumn0] = 'value 0'"), std::string::npos)
        << pasted.err;
    EXPECT_NE(pasted.out.find("-- the end of the statement"), std::string::npos) << pasted.err;
}

}  // namespace

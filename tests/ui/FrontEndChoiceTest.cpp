#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/ui/ChildProcess.h"
#include "tests/ui/FreshXServer.h"

namespace {

// A display number no server listens on.
std::string DeadDisplay() {
    for (int n = 987; n < 1100; ++n) {
        struct stat info {};
        std::string number = std::to_string(n);
        if (stat(("/tmp/.X11-unix/X" + number).c_str(), &info) != 0 && stat(("/tmp/.X" + number + "-lock").c_str(), &info) != 0)
            return ":" + number;
    }
    return ":1099";
}

TEST(FrontEndChoice, QtOnlyWhereAnInteractivePlatformOpensTheDisplayElseTheConsole) {
    FreshXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string live = server.Display();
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
        {"offscreen first in a list", {{"QT_QPA_PLATFORM", "offscreen;xcb"}, {"DISPLAY", live}}, nullptr, "console", false},
        {"a dead DISPLAY", {{"DISPLAY", dead}}, nullptr, "console", true},
        {"a dead DISPLAY for xcb", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", dead}}, nullptr, "console", true},
        {"a wrong WAYLAND_DISPLAY", {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "dbu-no-such-wayland"}}, nullptr, "console", true},
        {"a wrong WAYLAND_DISPLAY in a Wayland session",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "dbu-no-such-wayland"}}, nullptr, "console", true},
        {"a missing plugin", {{"QT_QPA_PLATFORM", "dbu-no-such-platform"}, {"DISPLAY", live}}, nullptr, "console", true},
        {"/Console", {{"DISPLAY", live}}, "/Console", "console", false},
        {"-console", {{"DISPLAY", live}}, "-console", "console", false},
        {"a live display", {{"DISPLAY", live}}, nullptr, "qt", false},
        {"a live display for xcb", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", live}}, nullptr, "qt", false},
    };
    const std::vector<std::string> removed = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};
    for (const Case& c : cases) {
        std::vector<std::string> argv = {DBU_FRONT_END_CHOICE};
        if (c.argument != nullptr) argv.push_back(c.argument);
        ChildResult result = RunChild(argv, ChildEnvironment(removed, c.environment));
        EXPECT_TRUE(result.ExitedWith(0)) << c.name << ": wait status " << result.status << "\n" << result.err;
        EXPECT_EQ(result.out, std::string("front end: ") + c.frontEnd + "\n") << c.name << "\n" << result.err;
        EXPECT_EQ(result.err.find("No display could be opened: the dialogs are shown on the console.") != std::string::npos, c.noted)
            << c.name << "\n" << result.err;
        // Qt's own complaints stay out of the user's way.
        EXPECT_EQ(result.err.find("qt.qpa"), std::string::npos) << c.name << "\n" << result.err;
    }
}

}  // namespace

#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/CDatabaseUpgraderApp.h"
#include "platform/afx/CommandLine.h"
#include "platform/ui/FrontEnd.h"
#include "platform/win32/DeploymentSettings.h"
#include "tests/support/ScriptedFrontEnd.h"
#include "tests/support/ToolServer.h"

namespace apptest {

constexpr const char* kGenerationPassword = "gen-pw";

inline void SetCommandLine(std::vector<const char*> args) {
    args.insert(args.begin(), "dbupgrader");
    AfxSetCommandLine(static_cast<int>(args.size()), args.data());
}

inline std::filesystem::path DataFolder() {
    return dbutest::ToolServerEnvironment::Root() / "data" / "Orvane";
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteManifest(const std::string& text) {
    WriteText(DataFolder() / "DatabaseUpgrades.xml", text);
}

// The deployment's settings in a system folder of the test's own; null removes them.
inline void SetGenerationPassword(const char* password) {
    const std::filesystem::path etc = dbutest::ToolServerEnvironment::Root() / "etc";
    ::setenv("DBUPGRADER_SYSTEM_CONFIG_DIR", etc.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove(etc / "Orvane" / "DatabaseUpgrader.conf", ignored);
    if (password == nullptr) return;
    WriteText(etc / "Orvane" / "DatabaseUpgrader.conf",
              "[General]\nGenerationPassword=" + dbu::HashGenerationPassword(password) + "\n");
}

// One run of the program's start-up with this command line and front end; the exit code.
struct AppRun {
    explicit AppRun(std::vector<const char*> args) { SetCommandLine(std::move(args)); }

    int Run() {
        dbu::ui::FrontEndScope scope(frontEnd);
        EXPECT_FALSE(app.InitInstance());
        return app.ExitInstance();
    }

    dbutest::ScriptedFrontEnd frontEnd;
    CDatabaseUpgraderApp app;
};

}  // namespace apptest

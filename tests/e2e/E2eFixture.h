#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/PristineServer.h"

namespace e2e {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string output;
};

inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

inline Outcome RunCommand(const std::string& command) {
    Outcome outcome;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
    int status = ::pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

inline void WriteFile(const fs::path& path, const std::string& text,
                      fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, mode);
}

// A program on a pseudo-terminal: what it writes is read as it comes, answers are typed.
class Terminal {
public:
    explicit Terminal(const std::string& command) {
        m_pid = ::forkpty(&m_fd, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Terminal() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) ::close(m_fd);
    }
    pid_t Pid() const { return m_pid; }

    // Reads until text has appeared after everything seen so far; false when the program
    // ended (or stayed silent for a minute) first.
    bool WaitFor(const std::string& text) {
        std::size_t from = m_consumed;
        for (;;) {
            std::size_t found = m_output.find(text, from);
            if (found != std::string::npos) {
                m_consumed = found + text.size();
                return true;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) return false;
            char buffer[4096];
            ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) return false;
            m_output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    void Type(const std::string& text) { (void)!::write(m_fd, text.data(), text.size()); }
    // Reads to the end and gives the exit code.
    int Wait() {
        const int status = WaitStatus();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reads to the end and gives the wait status.
    int WaitStatus() {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            m_output.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return status;
    }
    const std::string& Output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_output;
    std::size_t m_consumed = 0;
};

constexpr const char* kPassword = "S3cret-pw";
// The logins the security scripts make.
constexpr const char* kStandardPassword = "Std-pw-e2e";
constexpr const char* kDataMiningPassword = "Dm-pw-e2e";

// A local server with the product database at build 2300 (the product schema and the demo's
// rows), its own configuration and data folders, and the demo's manifest.
class UpgraderFixture : public ::testing::Test {
public:
    void SetUp() override {
        char pattern[] = "/tmp/dbu-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        // Built by the shipped tool (so at the interactive hash cost) once per test run, and copied.
        dbutest::pristine::Key inputs;
        inputs.AddProgram(DBU_LOCALSERVER)
            .Add(kPassword)
            .AddFileContent(DBU_PRODUCT_SCHEMA)
            .AddFileContent(DBU_DEMO_DIR "/DemoData.sql");
        try {
            dbutest::pristine::MakeServer("e2e-demo", inputs, Server(), [](const fs::path& made) {
                const std::string server = made.string();
                Made(Tool("create-server " + Quote(server)), "create-server");
                Made(RunCommand(std::string("echo ") + kPassword + " | " + Quote(DBU_LOCALSERVER) + " add-login " +
                                Quote(server) + " QuillexAdmin"),
                     "add-login");
                Made(Tool("grant-sysadmin " + Quote(server) + " QuillexAdmin"), "grant-sysadmin");
                Made(Tool("create-database " + Quote(server) + " Quillex"), "create-database");
                Made(Tool("run-script " + Quote(server) + " Quillex " + Quote(DBU_PRODUCT_SCHEMA)),
                     "the product schema");
                Made(Tool("run-script " + Quote(server) + " Quillex " + Quote(DBU_DEMO_DIR "/DemoData.sql")),
                     "the demo's rows");
            });
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        WriteDataSources(kPassword);
        std::ifstream manifest(DBU_DEMO_DIR "/DatabaseUpgrades.xml", std::ios::binary);
        WriteManifest(std::string(std::istreambuf_iterator<char>(manifest), {}));
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::string Server() const { return (m_root / "server").string(); }
    fs::path DataFolder() const { return m_root / "data"; }
    fs::path ConfigFolder() const { return m_root / "config"; }
    void WriteManifest(const std::string& text) { WriteFile(DataFolder() / "Orvane" / "DatabaseUpgrades.xml", text); }
    void WriteDataSources(const std::string& password) {
        WriteFile(ConfigFolder() / "Orvane" / "DataSources.xml",
                  "<?xml version=\"1.0\"?>\n<DataSources default=\"Quillex\">\n"
                  "  <DataSource name=\"Quillex\" engine=\"local\">\n"
                  "    <Server folder=\"" +
                      Server() +
                      "\"/>\n"
                      "    <Database>Quillex</Database>\n"
                      "    <AdminUser name=\"QuillexAdmin\" password=\"" +
                      password +
                      "\"/>\n"
                      "    <StandardUser name=\"QuillexUser\" password=\"" +
                      kStandardPassword +
                      "\"/>\n"
                      "    <DataMiningUser name=\"QuillexDM\" password=\"" +
                      kDataMiningPassword +
                      "\"/>\n"
                      "    <SQLAdmin name=\"QuillexAdmin\"/>\n"
                      "  </DataSource>\n</DataSources>\n");
    }
    static Outcome Tool(const std::string& arguments) { return RunCommand(Quote(DBU_LOCALSERVER) + " " + arguments); }
    // A step of building the server: throws with the tool's output when it fails.
    static void Made(const Outcome& step, const std::string& what) {
        if (step.exitCode != 0) throw std::runtime_error(what + " failed: " + step.output);
    }
    // One query's rows, tab-separated, with the header line.
    std::string Query(const std::string& sql) const {
        return RunCommand(Quote(DBU_LOCALSERVER) + " query " + Quote(Server()) + " Quillex " + Quote(sql) +
                          " 2>/dev/null")
            .output;
    }
    std::string Environment() const {
        return "env XDG_CONFIG_HOME=" + Quote(ConfigFolder().string()) +
               " XDG_DATA_HOME=" + Quote(DataFolder().string()) +
               " DBUPGRADER_SYSTEM_CONFIG_DIR=" + Quote((m_root / "etc").string()) + " ";
    }
    // The upgrader on the console front end with no terminal.
    Outcome Upgrader(const std::string& arguments = "") const {
        return RunCommand(Environment() + Quote(DBU_UPGRADER) + " /Console " + arguments + " </dev/null");
    }
    std::string UpgraderCommand(const std::string& arguments) const {
        return Environment() + Quote(DBU_UPGRADER) + " /Console " + arguments;
    }

    fs::path m_root;
};

}  // namespace e2e

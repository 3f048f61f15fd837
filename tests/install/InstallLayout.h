/*
 * Holds the list of files and modes an installation must have, and the small tools the tests use
 * to inspect one. RunCommand hands its text to the shell and reports failure through exitCode
 * rather than by throwing, so paths go through Quote before they are joined into a command.
 * HaveProgram is built on both and lets a test skip itself when a tool is absent.
 */
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace install {

namespace fs = std::filesystem;

// Every file an installation holds, under its prefix, with its mode: nothing else may be there.
inline const std::map<std::string, unsigned>& ExpectedFiles() {
    // Keys are relative to the prefix; the tests put "usr/" in front and compare whole maps.
    // PackageTest.cpp turns every mode other than 0755 into rw-r--r--, so a third mode here needs
    // a change there too.
    static const std::map<std::string, unsigned> files{
        {"bin/dbupgrader", 0755},
        {"bin/dbu-localserver", 0755},
        {"bin/dbu-upgrader-config", 0755},
        {"libexec/dbupgrader/dbu-clipboard-helper", 0755},
        {"share/man/man1/dbupgrader.1.gz", 0644},
        {"share/man/man1/dbu-localserver.1.gz", 0644},
        {"share/man/man1/dbu-upgrader-config.1.gz", 0644},
        {"share/applications/dbupgrader.desktop", 0644},
        {"share/icons/hicolor/16x16/apps/dbupgrader.png", 0644},
        {"share/icons/hicolor/24x24/apps/dbupgrader.png", 0644},
        {"share/icons/hicolor/32x32/apps/dbupgrader.png", 0644},
        {"share/icons/hicolor/48x48/apps/dbupgrader.png", 0644},
        {"share/icons/hicolor/64x64/apps/dbupgrader.png", 0644},
        {"share/icons/hicolor/128x128/apps/dbupgrader.png", 0644},
        {"share/icons/hicolor/256x256/apps/dbupgrader.png", 0644},
        {"share/icons/hicolor/scalable/apps/dbupgrader.svg", 0644},
        {"share/doc/dbupgrader/DataSources.xml", 0644},
        {"share/doc/dbupgrader/copyright", 0644},
        {"share/doc/dbupgrader/changelog.gz", 0644},
        {"lib/systemd/system/dbupgrader@.service", 0644},
        {"share/dbupgrader/fleet/upgrade.yml", 0644},
        {"share/dbupgrader/fleet/inventory.example.yml", 0644},
        {"share/dbupgrader/fleet/roles/dbupgrader/defaults/main.yml", 0644},
        {"share/dbupgrader/fleet/roles/dbupgrader/tasks/main.yml", 0644},
    };
    return files;
}

struct CommandResult {
    // Stays -1 when the pipe cannot be opened or a signal ended the shell; a program the shell
    // cannot find gives 127 instead.
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

inline CommandResult RunCommand(const std::string& command) {
    CommandResult run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // Gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512, hence the
    // macros below.
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes keep everything literal except a single quote, so each one closes the string, adds
// an escaped quote and reopens it: it's becomes 'it'\''s'.
inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string Trim(std::string text) {
    text.erase(0, text.find_first_not_of(" \n"));
    // For text of blanks only, the line above has emptied it; npos + 1 is then 0, and erasing from
    // 0 is still valid.
    text.erase(text.find_last_not_of(" \n") + 1);
    return text;
}

inline bool HaveProgram(const std::string& name) {
    return RunCommand("command -v " + Quote(name)).exitCode == 0;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A final newline adds no empty last line, but blank lines between others are kept, and callers
// use them as section ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A scratch folder of the test's own, removed with it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "dbu-install-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs the string's own writable
        // buffer.
        m_path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

}  // namespace install

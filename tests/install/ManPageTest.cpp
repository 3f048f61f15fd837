// The manual pages say what the programs' own usage says: the same keys, commands and
// outcomes; and the README's synopsis is the one --help prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "run/RunOutcome.h"
#include "tests/install/InstallLayout.h"

namespace {

using namespace install;

const fs::path kManDir = DBU_MANPAGE_DIR;

std::string Squeeze(const std::string& text) {
    return std::regex_replace(Trim(text), std::regex(" +"), " ");
}

// A roff line as it reads: font changes and non-breaking marks dropped, escapes resolved.
std::string Plain(std::string line) {
    if (line.starts_with(".")) {
        // A macro's arguments: its quotes group words.
        line = line.substr(line.find(' ') == std::string::npos ? line.size() : line.find(' ') + 1);
        line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
    }
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
    line = std::regex_replace(line, std::regex(R"(\\%|\\&)"), "");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex(R"(\\e)"), "\\");
    return line;
}

// The tags of the .TP entries of one section of a page, as they read.
std::vector<std::string> Tags(const std::string& page, const std::string& section) {
    std::vector<std::string> tags;
    const std::vector<std::string> lines = Lines(ReadFile(kManDir / page));
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with(".SH ")) inside = Plain(lines[i]) == section;
        if (inside && lines[i] == ".TP" && i + 1 < lines.size()) tags.push_back(Plain(lines[i + 1]));
    }
    return tags;
}

std::string Help(const std::string& program, const std::string& key) {
    const CommandResult run = RunCommand(Quote(program) + " " + key);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.output;
}

// The names of a key list entry: "DataSource", or "--help, -h, /?" as three.
void AddNames(const std::string& entry, std::vector<std::string>& names) {
    std::istringstream in(entry);
    for (std::string name; std::getline(in, name, ',');) names.push_back(Trim(name));
}

TEST(ManPage, RendersWithoutAWarning) {
    if (!HaveProgram("man")) GTEST_SKIP() << "man is missing: scripts/install-deps.sh installs man-db";
    for (const char* page : {"dbupgrader.1", "dbu-localserver.1", "dbu-upgrader-config.1"}) {
        // As lintian reads a page.
        const CommandResult run = RunCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z " +
                                             Quote((kManDir / page).string()) + " > /dev/null");
        EXPECT_EQ(run.exitCode, 0) << page;
        EXPECT_EQ(run.output, "") << page;
    }
}

TEST(ManPage, UpgraderListsTheKeysThatHelpLists) {
    std::vector<std::string> fromHelp;
    bool keys = false;
    for (const std::string& line : Lines(Help(DBU_UPGRADER, "--help"))) {
        if (line.empty()) {
            keys = !keys && fromHelp.empty();
            continue;
        }
        if (!keys || !line.starts_with("  ")) continue;
        // "  Name  text" and, on the same line, ";  Name  text".
        AddNames(line.substr(2, line.find("  ", 2) - 2), fromHelp);
        for (std::size_t at = line.find(";  "); at != std::string::npos; at = line.find(";  ", at + 3))
            AddNames(line.substr(at + 3, line.find("  ", at + 3) - at - 3), fromHelp);
    }
    std::vector<std::string> fromPage;
    for (std::string tag : Tags("dbupgrader.1", "OPTIONS")) {
        // "/DataSource:NAME" is the key DataSource.
        if (tag.starts_with("/") && tag != "/?") tag = tag.substr(1, tag.find(':') - 1);
        AddNames(tag, fromPage);
    }
    EXPECT_FALSE(fromHelp.empty());
    EXPECT_EQ(fromPage, fromHelp);
}

TEST(ManPage, LocalServerListsTheCommandsThatTheUsageLists) {
    std::vector<std::string> fromUsage;
    bool commands = false;
    for (const std::string& line : Lines(Help(DBU_LOCALSERVER, "--help"))) {
        if (line == "Commands:")
            commands = true;
        else if (line.empty())
            commands = false;
        else if (commands)
            fromUsage.push_back(Squeeze(line.substr(0, line.find("   ("))));
    }
    std::vector<std::string> fromPage = Tags("dbu-localserver.1", "COMMANDS");
    for (std::string& tag : fromPage) tag = Squeeze(tag);
    std::sort(fromUsage.begin(), fromUsage.end());
    std::sort(fromPage.begin(), fromPage.end());
    EXPECT_FALSE(fromUsage.empty());
    EXPECT_EQ(fromPage, fromUsage);
}

TEST(ManPage, UpgraderNamesEveryOutcomeOfTheLastLine) {
    std::vector<std::string> outcomes;
    for (int i = 0; i <= static_cast<int>(RunOutcome::SecurityCreated); ++i)
        outcomes.push_back(RunOutcomeName(static_cast<RunOutcome>(i)));
    EXPECT_EQ(Tags("dbupgrader.1", "OUTPUT"), outcomes);
}

// The forms of calling the program, one a line, blanks squeezed: the README's block under
// "Using the upgrader", and the head of --help.
TEST(Readme, SynopsisIsTheOneHelpPrints) {
    std::vector<std::string> fromReadme;
    bool section = false;
    for (const std::string& line : Lines(ReadFile(DBU_README))) {
        if (line.starts_with("## ")) section = line == "## Using the upgrader";
        if (!section || (!line.starts_with("    ") && !fromReadme.empty() && !line.empty())) continue;
        if (line.empty()) {
            if (!fromReadme.empty()) break;
            continue;
        }
        if (Trim(line).starts_with("dbupgrader"))
            fromReadme.push_back(Squeeze(line));
        else if (!fromReadme.empty())
            fromReadme.back() = Squeeze(fromReadme.back() + " " + line);
    }
    std::vector<std::string> fromHelp;
    for (std::string line : Lines(Help(DBU_UPGRADER, "--help"))) {
        if (line.empty()) break;
        if (line.starts_with("Usage: ")) line = line.substr(7);
        if (Trim(line).starts_with("dbupgrader"))
            fromHelp.push_back(Squeeze(line));
        else if (!fromHelp.empty())
            fromHelp.back() = Squeeze(fromHelp.back() + " " + line);
    }
    EXPECT_FALSE(fromHelp.empty());
    EXPECT_EQ(fromReadme, fromHelp);
}

}  // namespace

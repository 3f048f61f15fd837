// The Debian package the fixture made with `cpack -G DEB` from this build.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "tests/install/InstallLayout.h"

namespace {

using namespace install;

// Returns an empty path when there is no package. EXPECT only records the failure and goes on,
// because ASSERT cannot be used in a function that returns a value; each caller therefore asserts
// that the path is not empty before using it.
fs::path ThePackage() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(DBU_PACKAGE_DIR))
        if (entry.path().extension() == ".deb") found.push_back(entry.path());
    EXPECT_EQ(found.size(), 1u) << "one package in " << DBU_PACKAGE_DIR;
    return found.empty() ? fs::path() : found.front();
}

std::string Field(const fs::path& package, const std::string& name) {
    const CommandResult run = RunCommand("dpkg-deb -f " + Quote(package.string()) + " " + name);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Drops only the newlines at the end, so a value of several lines keeps its inner ones. When
    // nothing else was printed, npos + 1 is 0 and the result is empty.
    return run.output.substr(0, run.output.find_last_not_of('\n') + 1);
}

TEST(Package, HoldsTheInstallationUnderUsrOwnedByRoot) {
    const fs::path package = ThePackage();
    ASSERT_FALSE(package.empty());
    const CommandResult list = RunCommand("dpkg-deb -c " + Quote(package.string()));
    ASSERT_EQ(list.exitCode, 0) << list.output;
    // "-rwxr-xr-x root/root 123 2027-01-04 06:38 ./usr/bin/dbupgrader"
    const std::regex entry(R"(^([-dl])([-rwxsStT]{9}) (\S+) +\d+ \S+ \S+ \./(.*)$)");
    // Path without the leading "./", to the nine permission letters. A symbolic link would land
    // here as well, with its " -> target" in the key, and so fail the comparison.
    std::map<std::string, std::string> files;
    for (const std::string& line : Lines(list.output)) {
        std::smatch m;
        // A line of another form stops the test, so no entry can drop out of the comparison
        // unseen.
        ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
        EXPECT_EQ(m[3], "root/root") << line;
        // Folders are checked for their mode alone, since ExpectedFiles names only files.
        if (m[1] == "d")
            EXPECT_EQ(m[2], "rwxr-xr-x") << line;
        else
            files[m[4]] = m[2];
    }
    std::map<std::string, std::string> expected;
    // For example, bin/dbupgrader with 0755 becomes usr/bin/dbupgrader with rwxr-xr-x. A
    // set-user-ID bit would show as an s in the listing and not match.
    for (const auto& [name, mode] : ExpectedFiles()) expected["usr/" + name] = mode == 0755 ? "rwxr-xr-x" : "rw-r--r--";
    EXPECT_EQ(files, expected);
}

TEST(Package, DependsOnTheLibrariesItsProgramsUseAndHoldsNoConfiguration) {
    const fs::path package = ThePackage();
    ASSERT_FALSE(package.empty());
    EXPECT_EQ(Field(package, "Package"), "dbupgrader");
    EXPECT_EQ(Field(package, "Version"), DBU_PACKAGE_VERSION);
    EXPECT_EQ(Field(package, "Architecture"), Trim(RunCommand("dpkg --print-architecture").output));
    // Computed from the programs' libraries: none of these is written in the build.
    const std::string depends = Field(package, "Depends");
    std::set<std::string> packages;
    std::istringstream in(depends);
    for (std::string dependency; std::getline(in, dependency, ',');) {
        dependency = Trim(dependency);
        // Keeps the name before a version condition: "libc6 (>= N)" gives libc6. Without a blank,
        // find returns npos and the whole entry is taken.
        packages.insert(dependency.substr(0, dependency.find(' ')));
    }
    for (const char* library : {"libc6", "libstdc++6", "libqt6widgets6", "libqt6core6", "libodbc2", "libsqlite3-0",
                                "libsodium23", "libxcb1", "libpugixml1v5", "libexpat1"})
        EXPECT_EQ(packages.count(library), 1u) << library << " in " << depends;
    // No conffiles: nothing is installed into /etc.
    const CommandResult info = RunCommand("dpkg-deb -I " + Quote(package.string()));
    // dpkg-deb -I lists the control files in the package, and conffiles would be among them.
    EXPECT_EQ(info.output.find("conffiles"), std::string::npos) << info.output;
}

TEST(Package, HasNoLintianErrorOrWarning) {
    if (!HaveProgram("lintian")) GTEST_SKIP() << "lintian is missing: scripts/install-deps.sh installs it";
    const fs::path package = ThePackage();
    ASSERT_FALSE(package.empty());
    // A limit of 0 makes lintian show every occurrence of a tag, so a failure lists them all.
    const CommandResult run = RunCommand("lintian --tag-display-limit 0 " + Quote(package.string()));
    std::string found;
    for (const std::string& line : Lines(run.output))
        if (line.starts_with("E: ") || line.starts_with("W: ")) found += line + "\n";
    EXPECT_EQ(found, "") << run.output;
}

TEST(Package, ItsProgramsRunFromThePath) {
    const fs::path package = ThePackage();
    ASSERT_FALSE(package.empty());
    // Must outlive the loop below, which runs programs from it. Unpacking with -x only extracts
    // the files: it registers no package and runs no maintainer scripts.
    ScratchFolder root;
    const CommandResult unpack =
        RunCommand("dpkg-deb -x " + Quote(package.string()) + " " + Quote(root.Path().string()));
    ASSERT_EQ(unpack.exitCode, 0) << unpack.output;
    // env looks the program up in the new PATH, where the unpacked usr/bin comes first and so wins
    // over a copy installed on the machine. The setting lasts for that one command.
    const std::string path = "env PATH=" + Quote((root.Path() / "usr/bin").string() + ":/usr/bin:/bin") + " ";
    const struct {
        const char* command;
        int exitCode;
        const char* begins;
    } cases[] = {
        {"dbupgrader --version", 0, "Database Upgrader " DBU_PACKAGE_VERSION " (build "},
        {"dbupgrader --help", 0, "Usage: dbupgrader "},
        {"dbu-localserver --help", 0, "Usage: dbu-localserver "},
        {"dbu-upgrader-config", 2, "Usage: dbu-upgrader-config "},
    };
    for (const auto& c : cases) {
        const CommandResult run = RunCommand(path + c.command);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.command << ": " << run.output;
        // The output holds standard error too, so a warning printed ahead of the expected text
        // fails the case. Comparing only the beginning leaves the build details after "(build "
        // open.
        EXPECT_TRUE(run.output.starts_with(c.begins)) << c.command << ": " << run.output;
    }
}

}  // namespace

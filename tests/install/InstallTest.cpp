// The installation staged by the fixture (cmake --install with DESTDIR, prefix /usr), as a
// package manager or an administrator would find it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "libs/apputil/DataSourceFile.h"
#include "platform/win32/clipboard/ClipboardHelper.h"
#include "tests/install/InstallLayout.h"

namespace {

using namespace install;

const fs::path kStage = DBU_INSTALL_STAGE;
const fs::path kPrefix = kStage / "usr";

TEST(Install, PutsEveryFileUnderItsPrefixWithItsMode) {
    std::map<std::string, unsigned> files;
    for (const auto& entry : fs::recursive_directory_iterator(kStage)) {
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0) << entry.path();
        const std::string name = fs::relative(entry.path(), kStage).string();
        if (S_ISDIR(st.st_mode))
            EXPECT_EQ(st.st_mode & 07777, 0755u) << name;
        else
            files[name] = st.st_mode & 07777;
    }
    std::map<std::string, unsigned> expected;
    for (const auto& [name, mode] : ExpectedFiles()) expected["usr/" + name] = mode;
    EXPECT_EQ(files, expected);
    EXPECT_FALSE(fs::exists(kStage / "etc"));
}

TEST(Install, IconsHaveTheSizeOfTheirThemeFolder) {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const std::string png = ReadFile(kPrefix / "share/icons/hicolor" / folder / "apps/dbupgrader.png");
        ASSERT_GE(png.size(), 24u) << folder;
        ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << folder;
        // IHDR, the first chunk: width and height, big-endian, at bytes 16 and 20.
        const auto at = [&](std::size_t i) {
            return static_cast<unsigned>(static_cast<unsigned char>(png[i])) << 24 |
                   static_cast<unsigned>(static_cast<unsigned char>(png[i + 1])) << 16 |
                   static_cast<unsigned>(static_cast<unsigned char>(png[i + 2])) << 8 |
                   static_cast<unsigned>(static_cast<unsigned char>(png[i + 3]));
        };
        EXPECT_EQ(at(16), static_cast<unsigned>(size)) << folder;
        EXPECT_EQ(at(20), static_cast<unsigned>(size)) << folder;
    }
    EXPECT_EQ(ReadFile(kPrefix / "share/icons/hicolor/scalable/apps/dbupgrader.svg"), ReadFile(DBU_ICON_SVG));
}

TEST(Install, TheDesktopEntryIsValidAndStartsTheInstalledProgram) {
    const fs::path entry = kPrefix / "share/applications/dbupgrader.desktop";
    if (!HaveProgram("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is missing: scripts/install-deps.sh installs desktop-file-utils";
    const CommandResult validate = RunCommand("desktop-file-validate " + Quote(entry.string()));
    EXPECT_EQ(validate.exitCode, 0) << validate.output;
    EXPECT_EQ(validate.output, "");
    std::map<std::string, std::string> keys;
    for (const std::string& line : Lines(ReadFile(entry)))
        if (const auto eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    EXPECT_TRUE(fs::exists(kPrefix / "bin" / keys["Exec"])) << keys["Exec"];
    EXPECT_TRUE(fs::exists(kPrefix / "share/icons/hicolor/scalable/apps" / (keys["Icon"] + ".svg"))) << keys["Icon"];
}

// Where a program looks for the helper that keeps the clipboard: installed, in its helpers'
// folder and nowhere else; in the build tree, at the build's root, from any of its folders.
TEST(Install, EachProgramFindsTheClipboardHelperOfItsOwnTreeAndNoOther) {
    ScratchFolder scratch;
    // An installation whose helper is missing, with a program of that name beside it in bin.
    const fs::path broken = scratch.Path() / "usr";
    fs::create_directories(broken / "bin");
    fs::create_directories(broken / "libexec/dbupgrader");
    std::ofstream(broken / "bin/dbu-clipboard-helper") << "#!/bin/sh\n";
    fs::permissions(broken / "bin/dbu-clipboard-helper", fs::perms::owner_all);
    const struct {
        fs::path program;
        fs::path helper;  // empty: none
    } cases[] = {
        // The staged installation lies inside the build tree: still its own helper.
        {kPrefix / "bin/dbupgrader", kPrefix / "libexec/dbupgrader/dbu-clipboard-helper"},
        {fs::path(DBU_UPGRADER), fs::path(DBU_BUILD_DIR) / "dbu-clipboard-helper"},
        {fs::path(DBU_LOCALSERVER), fs::path(DBU_BUILD_DIR) / "dbu-clipboard-helper"},
        {broken / "bin/dbupgrader", fs::path()},
        {scratch.Path() / "dbupgrader", fs::path()},  // neither installed nor built
    };
    for (const auto& c : cases) {
        const std::string found = dbu::clipboard::FindHelper(c.program.string());
        if (c.helper.empty())
            EXPECT_EQ(found, "") << c.program;
        else
            EXPECT_EQ(fs::weakly_canonical(found), fs::weakly_canonical(c.helper)) << c.program;
    }
}

// An installed program holds no path of the build it came from. Debug information is left
// out (the package strips it); a sanitized build keeps the names of its compiled sources for
// its reports, and the generated ones live in the build tree: those name no file it uses.
TEST(Install, NoInstalledProgramHoldsAPathOfTheBuild) {
    if (!HaveProgram("strings") || !HaveProgram("strip"))
        GTEST_SKIP() << "strings and strip are missing: they come with binutils (g++ in scripts/install-deps.sh)";
    ScratchFolder scratch;
    const std::string build = fs::weakly_canonical(DBU_BUILD_DIR).string();
    for (const char* name : {"bin/dbupgrader", "bin/dbu-localserver", "bin/dbu-upgrader-config",
                             "libexec/dbupgrader/dbu-clipboard-helper"}) {
        const fs::path stripped = scratch.Path() / fs::path(name).filename();
        const CommandResult strip =
            RunCommand("strip --strip-debug -o " + Quote(stripped.string()) + " " + Quote((kPrefix / name).string()));
        ASSERT_EQ(strip.exitCode, 0) << strip.output;
        const CommandResult text = RunCommand("strings -a " + Quote(stripped.string()));
        ASSERT_EQ(text.exitCode, 0) << text.output;
        std::string found;
        for (const std::string& line : Lines(text.output)) {
            if (line.find(build) == std::string::npos) continue;
            const fs::path named(line);
            const bool compiledSource = (named.extension() == ".cpp" || named.extension() == ".c") &&
                                        line.starts_with(build + "/") && fs::is_regular_file(named);
            if (!compiledSource) found += line + "\n";
        }
        EXPECT_EQ(found, "") << name;
    }
}

TEST(Install, TheSampleDataSourcesAreAcceptedByTheProgram) {
    ScratchFolder scratch;
    const fs::path copy = scratch.Path() / "DataSources.xml";
    fs::copy_file(kPrefix / "share/doc/dbupgrader/DataSources.xml", copy);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    try {
        const apputil::DataSourceCatalog catalog = apputil::ReadDataSourceFile(copy.string());
        EXPECT_EQ(catalog.defaultName, "Quillex");
        ASSERT_EQ(catalog.sources.size(), 2u);
        EXPECT_EQ(catalog.sources.at("Quillex")->engine, "local");
        EXPECT_EQ(catalog.sources.at("Live")->engine, "odbc");
    } catch (apputil::Exception* e) {
        ADD_FAILURE() << e->GetMessage().str();
        e->Delete();
    }
}

}  // namespace

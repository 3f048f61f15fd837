// The installation staged by the fixture (cmake --install with DESTDIR, prefix /usr), as a
// package manager or an administrator would find it.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Where the program looks for the helper that keeps the clipboard, installed and in the build.
TEST(Install, EachProgramFindsTheClipboardHelperOfItsOwnTree) {
    const struct {
        fs::path program;
        fs::path helper;
    } cases[] = {
        {kPrefix / "bin/dbupgrader", kPrefix / "bin/../libexec/dbupgrader/dbu-clipboard-helper"},
        {fs::path(DBU_BUILD_DIR) / "dbupgrader", fs::path(DBU_BUILD_DIR) / "dbu-clipboard-helper"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fs::weakly_canonical(dbu::clipboard::FindHelper(c.program.string())), fs::weakly_canonical(c.helper))
            << c.program;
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

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/win32/FileSearch.h"
#include "platform/win32/Path.h"
#include "tests/platform/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A DataServer folder with files, a subfolder, and links that point outside it.
class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_temp.Write("DataServer/Quillex.mdf", "db");
        m_temp.Write("DataServer/Quillex_log.ldf", "log");
        m_temp.Write("DataServer/.hidden", "h");
        m_temp.Write("DataServer/sub/kept.txt", "kept");
        m_temp.Write("outside/precious.txt", "precious");
        fs::create_symlink(m_temp / "outside/precious.txt", m_temp / "DataServer/file-link");
        fs::create_symlink(m_temp / "outside", m_temp / "DataServer/folder-link");
    }

    std::map<std::string, bool> Search(const std::string& pattern) {
        std::map<std::string, bool> found;
        dbu::FileSearch search(dbu::JoinPath(m_folder, pattern));
        dbu::FoundFile entry;
        while (search.FindNext(entry)) found[entry.name] = entry.isDirectory;
        return found;
    }

    dbutest::TempFolder m_temp;
    std::string m_folder = m_temp / "DataServer";
};

TEST_F(FileSearchTest, ClassesEntriesWithoutFollowingLinks) {
    const std::map<std::string, bool> expected = {
        {".", true},
        {"..", true},
        {".hidden", false},
        {"Quillex.mdf", false},
        {"Quillex_log.ldf", false},
        {"file-link", false},
        {"folder-link", false},
        {"sub", true},
    };
    EXPECT_EQ(Search("*"), expected);
    EXPECT_EQ(Search("*.mdf"), (std::map<std::string, bool>{{"Quillex.mdf", false}}));
    EXPECT_TRUE(Search("*.none").empty());
}

TEST_F(FileSearchTest, DeletingTheNonDirectoriesLeavesSubfoldersAndLinkTargets) {
    dbu::FileSearch search(dbu::JoinPath(m_folder, "*"));
    ASSERT_TRUE(search.IsOpen());
    dbu::FoundFile entry;
    while (search.FindNext(entry))
        if (!entry.isDirectory) {
            EXPECT_TRUE(search.DeleteFile(entry.name)) << entry.name;
        }

    EXPECT_EQ(Search("*"), (std::map<std::string, bool>{{".", true}, {"..", true}, {"sub", true}}));
    EXPECT_TRUE(fs::exists(m_folder + "/sub/kept.txt"));
    EXPECT_TRUE(fs::exists(m_temp / "outside/precious.txt"));
}

TEST_F(FileSearchTest, DeleteRefusesDirectoriesAndPathsOutsideTheFolder) {
    dbu::FileSearch search(dbu::JoinPath(m_folder, "*"));
    const char* refused[] = {"sub", ".", "..", "folder-link/precious.txt", "../outside/precious.txt", "", "missing"};
    for (const char* name : refused) EXPECT_FALSE(search.DeleteFile(name)) << name;
    EXPECT_TRUE(fs::exists(m_temp / "outside/precious.txt"));
    EXPECT_TRUE(fs::is_directory(m_folder + "/sub"));
}

TEST_F(FileSearchTest, AFolderThatIsALinkOrMissingIsNotSearched) {
    fs::create_symlink(m_folder, m_temp / "link-to-DataServer");
    const std::string refused[] = {m_temp / "link-to-DataServer/*", m_temp / "missing/*", m_folder + "/Quillex.mdf/*"};
    for (const std::string& pattern : refused) {
        dbu::FileSearch search(pattern);
        EXPECT_FALSE(search.IsOpen()) << pattern;
        dbu::FoundFile entry;
        EXPECT_FALSE(search.FindNext(entry)) << pattern;
        EXPECT_FALSE(search.DeleteFile("Quillex.mdf")) << pattern;
    }
    EXPECT_TRUE(fs::exists(m_folder + "/Quillex.mdf"));
}

}  // namespace

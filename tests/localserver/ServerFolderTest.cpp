#include "libs/sqlstore/local/server/ServerFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "libs/sqlstore/engine/Engine.h"
#include "tests/localserver/TempFolder.h"

namespace sqlstore::local::server {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Written as the server's own files are: for its owner alone.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void MakePrivateFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

TEST(ServerFolderTest, CreatedServerOpensAgainWithMasterAndItsDatabases) {
    TempFolder temp;
    const auto folder = temp / "server";
    {
        auto server = ServerFolder::Create(folder, false);
        server->CreateDatabase("Quillex");
    }
    auto server = ServerFolder::Open(folder);
    EXPECT_THAT(server->ListDatabases(), ::testing::ElementsAre("master", "Quillex"));
    EXPECT_TRUE(server->DatabaseExists("QUILLEX"));
    EXPECT_EQ(server->CanonicalDatabaseName("quillex"), "Quillex");
    EXPECT_EQ(server->DatabaseId("master"), 1);
    EXPECT_GE(server->DatabaseId("Quillex"), 5);
    EXPECT_EQ(server->DatabaseId("Nope"), 0);
}

TEST(ServerFolderTest, CreateRefusesAFolderThatAlreadyHoldsAServer) {
    TempFolder temp;
    ServerFolder::Create(temp.path(), false);
    try {
        ServerFolder::Create(temp.path(), false);
        FAIL() << "a second server was made in the same folder";
    } catch (const engine::EngineError& error) {
        EXPECT_THAT(error.what(), HasSubstr("already exists"));
    }
    // The first server is untouched.
    EXPECT_TRUE(ServerFolder::Open(temp.path())->DatabaseExists("master"));
}

struct BadFolderCase {
    const char* name;
    void (*prepare)(const std::filesystem::path& folder);
    const char* expected;
};

class OpenBadFolderTest : public ::testing::TestWithParam<BadFolderCase> {};

TEST_P(OpenBadFolderTest, IsRefusedWithAClearConnectError) {
    TempFolder temp;
    const auto folder = temp / "server";
    GetParam().prepare(folder);
    try {
        ServerFolder::Open(folder);
        FAIL() << "opened";
    } catch (const engine::ConnectError& error) {
        EXPECT_THAT(error.what(), HasSubstr(folder.string()));
        EXPECT_THAT(error.what(), HasSubstr(GetParam().expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenBadFolderTest,
    ::testing::Values(BadFolderCase{"Missing", [](const std::filesystem::path&) {}, "does not exist"},
                      BadFolderCase{"AFile", [](const std::filesystem::path& f) { WriteFile(f, "x"); },
                                    "is not a folder"},
                      BadFolderCase{"NoCatalog", [](const std::filesystem::path& f) { MakePrivateFolder(f); },
                                    "holds no local server"},
                      BadFolderCase{"GarbageCatalog",
                                    [](const std::filesystem::path& f) {
                                        MakePrivateFolder(f);
                                        WriteFile(f / ServerFolder::kCatalogFileName, std::string(4096, 'Z'));
                                    },
                                    "corrupt catalog"},
                      BadFolderCase{"EmptyCatalog",
                                    [](const std::filesystem::path& f) {
                                        MakePrivateFolder(f);
                                        WriteFile(f / ServerFolder::kCatalogFileName, "");
                                    },
                                    "corrupt catalog"},
                      BadFolderCase{"TruncatedCatalog",
                                    [](const std::filesystem::path& f) {
                                        ServerFolder::Create(f, false);
                                        std::filesystem::resize_file(f / ServerFolder::kCatalogFileName, 1000);
                                    },
                                    "corrupt catalog"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServerFolderTest, UnreadableFolderIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TempFolder temp;
    const auto folder = temp / "server";
    ServerFolder::Create(folder, false);
    std::filesystem::permissions(folder, std::filesystem::perms::none);
    try {
        ServerFolder::Open(folder);
        ADD_FAILURE() << "opened an unreadable folder";
    } catch (const engine::ConnectError& error) {
        EXPECT_THAT(error.what(), HasSubstr("'" + folder.string() + "' cannot be read."));
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

TEST(ServerFolderTest, DatabaseNamesIgnoreCaseAndDuplicatesAreRefused) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    server->CreateDatabase("Quillex");
    try {
        server->CreateDatabase("QUILLEX");
        FAIL() << "duplicate database";
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(error.what(), "Database 'QUILLEX' already exists. Choose a different database name.");
    }
    EXPECT_EQ(server->ListDatabases().size(), 2u);
}

TEST(ServerFolderTest, UnknownDatabaseGivesSqlServersMessage) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    try {
        server->OpenDatabase("Nowhere");
        FAIL() << "opened";
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(error.what(), "Database 'Nowhere' does not exist. Make sure that the name is entered correctly.");
    }
}

TEST(ServerFolderTest, DatabaseNamesCannotLeaveTheDatabasesFolder) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp / "server", false);
    server->CreateDatabase("../../escape");
    const auto file = server->DatabaseFilePath("../../escape");
    EXPECT_EQ(file.parent_path(), temp / "server" / ServerFolder::kDatabasesFolderName);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(server->OpenDatabase("../../escape"), nullptr);
}

TEST(ServerFolderTest, NamesThatDifferOnlyInPunctuationGetTheirOwnFiles) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    server->CreateDatabase("a b");
    server->CreateDatabase("a_b");
    EXPECT_NE(server->DatabaseFilePath("a b"), server->DatabaseFilePath("a_b"));
    ProgrammableObject view;
    view.schema = "dbo";
    view.name = "OnlyInAB";
    view.type = ObjectType::View;
    view.definition = "CREATE VIEW OnlyInAB AS SELECT 1";
    server->OpenDatabase("a b")->Objects().Create(view);
    EXPECT_FALSE(server->OpenDatabase("a_b")->Objects().Find("dbo", "OnlyInAB"));
}

TEST(ServerFolderTest, FailedCreateDatabaseLeavesNoCatalogEntry) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    // The file cannot be made: its place is a link into a folder that does not exist.
    std::filesystem::create_symlink(temp / "missing" / "x.db",
                                    temp.path() / ServerFolder::kDatabasesFolderName / "broken.db");
    EXPECT_THROW(server->CreateDatabase("Broken"), engine::EngineError);
    EXPECT_FALSE(server->DatabaseExists("Broken"));
    EXPECT_FALSE(ServerFolder::Open(temp.path())->DatabaseExists("Broken"));
}

TEST(ServerFolderTest, CorruptDatabaseFileIsAClearErrorAndReleasesItsLock) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    server->CreateDatabase("Quillex");
    const auto file = server->DatabaseFilePath("Quillex");
    const std::string garbage(8192, '\x5a');
    WriteFile(file, garbage);
    try {
        server->OpenDatabase("Quillex");
        FAIL() << "opened a corrupt file";
    } catch (const engine::EngineError& error) {
        EXPECT_THAT(error.what(), HasSubstr("Quillex"));
        EXPECT_THAT(error.what(), HasSubstr("corrupt"));
    }
    EXPECT_FALSE(ExclusiveLock::IsInUse(DatabaseFile::LockFileFor(file)));
    // Nothing was written into it or beside it.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-journal"));
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
}

TEST(ServerFolderTest, DatabaseFileOfAnotherKindIsRefused) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    server->CreateDatabase("Quillex");
    const auto file = server->DatabaseFilePath("Quillex");
    std::filesystem::remove(file);
    {
        SqliteFile other(file, SqliteFile::Mode::CreateNew);
        other.exec("CREATE TABLE t (x)");
    }
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    try {
        server->OpenDatabase("Quillex");
        FAIL() << "opened a file of another kind";
    } catch (const engine::EngineError& error) {
        EXPECT_THAT(error.what(), Not(HasSubstr("chmod")));
    }
}

TEST(ServerFolderTest, MissingDatabaseFileIsAClearError) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    server->CreateDatabase("Quillex");
    std::filesystem::remove(server->DatabaseFilePath("Quillex"));
    EXPECT_THROW(server->OpenDatabase("Quillex"), engine::EngineError);
    EXPECT_FALSE(std::filesystem::exists(server->DatabaseFilePath("Quillex")));
}

TEST(ServerFolderTest, DropDatabaseRemovesItsFileAndIsRefusedWhileInUse) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    server->CreateDatabase("Scratch");
    const auto file = server->DatabaseFilePath("Scratch");
    {
        auto open = server->OpenDatabase("Scratch");
        try {
            server->DropDatabase("scratch");
            FAIL() << "dropped while in use";
        } catch (const engine::EngineError& error) {
            EXPECT_STREQ(error.what(), "Cannot drop database \"Scratch\" because it is currently in use.");
        }
    }
    server->DropDatabase("scratch");
    EXPECT_FALSE(server->DatabaseExists("Scratch"));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_THROW(server->DropDatabase("master"), engine::EngineError);
}

// A full disk is played by capping the catalog's size on the server's own connection.
TEST(ServerFolderTest, ACatalogWriteThatFindsTheDiskFullSaysSoAndTheCatalogWritesAgainOnceThereIsRoom) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    ASSERT_EQ(sqlite3_exec(server->Catalog().handle(), "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    int made = 0;
    try {
        for (; made < 2000; ++made)
            server->LoginCatalog().CreateServerRole("Role" + std::to_string(made) + std::string(100, 'r'));
        ADD_FAILURE() << "the catalog never filled";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.text(), "The local engine could not write to '" +
                                    (temp.path() / ServerFolder::kCatalogFileName).string() +
                                    "' because the disk is full.");
        EXPECT_EQ(error.nativeError(), 1105);
        EXPECT_EQ(error.sqlState(), "42000");
    }
    // nothing of the refused change is kept, and the catalog takes it once there is room
    const std::string refused = "Role" + std::to_string(made) + std::string(100, 'r');
    EXPECT_FALSE(server->LoginCatalog().FindPrincipal(refused));
    ASSERT_EQ(sqlite3_exec(server->Catalog().handle(), "PRAGMA max_page_count = 1073741823", nullptr, nullptr, nullptr),
              SQLITE_OK);
    server->LoginCatalog().CreateServerRole(refused);
    EXPECT_TRUE(ServerFolder::Open(temp.path())->LoginCatalog().FindPrincipal(refused));
}

TEST(ServerFolderTest, NewDatabaseTakesItsCompatibilityLevelFromTheProductVersion) {
    TempFolder temp;
    auto server = ServerFolder::Create(temp.path(), false);
    server->Properties().SetProductVersion("15.0.2000.5");
    server->CreateDatabase("Quillex");
    auto db = server->OpenDatabase("Quillex");
    EXPECT_EQ(db->CompatibilityLevel(), 150);
    db->SetCompatibilityLevel(130);
    EXPECT_EQ(db->CompatibilityLevel(), 130);
    EXPECT_THROW(db->SetCompatibilityLevel(135), engine::EngineError);
    EXPECT_EQ(db->CompatibilityLevel(), 130);
}

}  // namespace
}  // namespace sqlstore::local::server

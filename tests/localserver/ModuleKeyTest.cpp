/*
 * Checks the encryption of module text and the key behind it. A ModuleKey seals a text for one
 * object id, and Open gives the text back or nullopt if the key, the id or the bytes do not match.
 * The server's catalog stores one such key, makes it when it is missing and reports an error when
 * it is damaged.
 */
#include "libs/sqlstore/local/server/ModuleKey.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "tests/localserver/TempFolder.h"

namespace sqlstore::local::server {
namespace {

constexpr const char* kText = "CREATE PROCEDURE Security WITH ENCRYPTION AS CREATE LOGIN [x] WITH PASSWORD = N'pw'";

TEST(ModuleKeyTest, OpensOnlyWhatItSealedForTheSameObject) {
    const ModuleKey key = ModuleKey::Generate();
    const std::string sealed = key.Seal(kText, 1000001);
    EXPECT_EQ(sealed.find("PASSWORD"), std::string::npos);
    EXPECT_EQ(key.Open(sealed, 1000001), std::optional<std::string>(kText));
    // a fresh nonce each time
    EXPECT_NE(key.Seal(kText, 1000001), sealed);
    // An empty text is a valid content and comes back as an empty string, which must stay distinct
    // from the nullopt of a failure.
    EXPECT_EQ(key.Open(key.Seal("", 7), 7), std::optional<std::string>(""));

    std::string changed = sealed;
    // Replaces one character in the middle, by 'B' if it is 'A' and by 'A' otherwise. The result
    // therefore differs in any case and is still valid base64, so the refusal has to come from the
    // content and not from decoding.
    changed[changed.size() / 2] = changed[changed.size() / 2] == 'A' ? 'B' : 'A';
    const struct {
        const char* what;
        std::optional<std::string> opened;
    } refused[] = {
        {"another key", ModuleKey::Generate().Open(sealed, 1000001)},
        {"another object", key.Open(sealed, 1000002)},
        {"a changed byte", key.Open(changed, 1000001)},
        {"cut short", key.Open(sealed.substr(0, 30), 1000001)},
        {"not base64", key.Open("not base64 at all!", 1000001)},
        {"empty", key.Open("", 1000001)},
    };
    for (const auto& r : refused) EXPECT_EQ(r.opened, std::nullopt) << r.what;
}

TEST(ModuleKeyTest, ItsStoredFormGivesTheSameKeyAndNothingElseIsAKey) {
    const ModuleKey key = ModuleKey::Generate();
    const auto again = ModuleKey::FromStored(key.ToStored());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Open(key.Seal(kText, 5), 5), std::optional<std::string>(kText));
    const std::string stored = key.ToStored();
    // The four bad forms are empty, two characters too short, two too long, and of the right
    // length but starting with "zz".
    for (const std::string& bad : {std::string(), stored.substr(2), stored + "00", "zz" + stored.substr(2)})
        EXPECT_FALSE(ModuleKey::FromStored(bad)) << bad;
}

// A server's key is made with it and stays its own; one made by an earlier build gets one
// at the first need, kept from then on.
TEST(ModuleKeyTest, TheCatalogKeepsOneKeyPerServer) {
    TempFolder temp;
    std::string sealed;
    {
        auto server = ServerFolder::Create(temp / "a", false);
        sealed = server->ModuleKeys().Get().Seal(kText, 9);
    }
    // Opening the same folder again yields the same key, while the server in folder b has its own
    // and cannot open the text.
    EXPECT_EQ(ServerFolder::Open(temp / "a")->ModuleKeys().Get().Open(sealed, 9), std::optional<std::string>(kText));
    EXPECT_EQ(ServerFolder::Create(temp / "b", false)->ModuleKeys().Get().Open(sealed, 9), std::nullopt);

    {
        // Removes the stored key directly through SQLite, after the servers used above have been
        // closed.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((temp / "a" / ServerFolder::kCatalogFileName).c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DELETE FROM catalog_info WHERE key = 'module_key'", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    auto server = ServerFolder::Open(temp / "a");
    const std::string resealed = server->ModuleKeys().Get().Seal(kText, 9);
    // A second opening reads the key back, which proves that the one made on demand was written to
    // the catalog and not just held by the first server.
    EXPECT_EQ(ServerFolder::Open(temp / "a")->ModuleKeys().Get().Open(resealed, 9), std::optional<std::string>(kText));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((temp / "a" / ServerFolder::kCatalogFileName).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE catalog_info SET value = 'broken' WHERE key = 'module_key'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    try {
        // This server object has already handed out a good key, so the error shows that Get
        // consults the catalog again. Making a new key instead would leave the texts sealed
        // earlier unreadable.
        server->ModuleKeys().Get();
        ADD_FAILURE() << "a damaged key was used";
    } catch (const engine::EngineError& error) {
        EXPECT_NE(std::string(error.what()).find("is damaged"), std::string::npos) << error.what();
        // The message may say that the key is damaged but must not repeat the stored value, which
        // would normally be key material.
        EXPECT_EQ(std::string(error.what()).find("broken"), std::string::npos);
    }
}

}  // namespace
}  // namespace sqlstore::local::server

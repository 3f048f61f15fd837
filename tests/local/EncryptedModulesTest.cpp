// Modules made WITH ENCRYPTION: their text is kept sealed with the server's key, so a
// database file read alone shows none of it, while the engine still runs them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/local/LocalServerFixture.h"

namespace {

using sqlstore::engine::EngineError;
using ::testing::HasSubstr;

// FolderHolds looks for this as raw bytes, so it must be a text that no other file content would
// contain by chance. It has no single quote, which lets the tests splice it into SQL literals as
// it stands.
constexpr const char* kSecret = "Zento-pw-7Qx!";

// The tests open, copy and alter this file behind the engine's back, so the path has to match
// where the server keeps its database.
std::filesystem::path DatabaseFile(const LocalServerFixture& server) {
    return server.Folder() / "databases" / "quillex.db";
}

// Whether text is anywhere in the bytes of a file of the server's folder (the journal and
// WAL of a database too, when there are any).
bool FolderHolds(const LocalServerFixture& server, const std::string& text) {
    // The whole tree is searched, which takes in catalog.db as well as the databases. A text is
    // found only where its bytes lie together in one file.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server.Folder())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(text) != std::string::npos) return true;
    }
    return false;
}

// Runs sql on a file straight through SQLite, as an earlier build or someone with the file would.
void RunOnFile(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // SQLite allocates the message, so it has to be released with sqlite3_free, which also accepts
    // null. That must come after the expectation above has printed it.
    sqlite3_free(error);
    sqlite3_close(db);
}

// Wraps a text as an SQL literal and doubles its single quotes, so it's becomes 'it''s'. Module
// texts need this because they contain literals of their own.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

class EncryptedModules : public ::testing::Test {
protected:
    LocalServerFixture server;
    // Held by pointer so that a test can close the connection with reset() before it touches the
    // files, and connect again later.
    std::unique_ptr<sqlstore::engine::Connection> db = server.Connect();

    // Takes the first value of the last result set and keeps three outcomes apart: a value,
    // nullopt for SQL NULL, and "<no row>" when nothing came back. Expecting nullopt therefore
    // also proves that there was a row.
    std::optional<std::string> Scalar(const std::string& batch) {
        const auto result = db->execute(batch);
        if (result.resultSets.empty() || result.resultSets.back().rows.empty()) return std::string("<no row>");
        return result.resultSets.back().rows.front().front();
    }
    std::string Error(const std::string& batch) {
        try {
            db->execute(batch);
        } catch (const EngineError& error) {
            return error.what();
        }
        return "<no error>";
    }
};

TEST_F(EncryptedModules, RunWhileTheirTextIsNowhereInTheServersFiles) {
    struct Case {
        std::string create;
        std::string run;
        std::string name;
    };
    // The procedure joins its parameter to the marker at run time, while the function and the view
    // hold the joined text. All three must return the same value, which shows that the engine can
    // still read what it hides from OBJECT_DEFINITION and sys.sql_modules.
    const Case cases[] = {
        {"CREATE PROCEDURE dbo.Security @who varchar(20) WITH ENCRYPTION AS SELECT @who + ':' + '" +
             std::string(kSecret) + "'",
         "EXEC dbo.Security @who = 'ann'", "Security"},
        {"CREATE FUNCTION dbo.Secret() RETURNS varchar(40) WITH ENCRYPTION AS BEGIN RETURN 'ann:" +
             std::string(kSecret) + "' END",
         "SELECT dbo.Secret()", "Secret"},
        {"CREATE VIEW dbo.SecretView WITH ENCRYPTION AS SELECT 'ann:" + std::string(kSecret) + "' AS pw",
         "SELECT pw FROM dbo.SecretView", "SecretView"},
    };
    const std::string expected = "ann:" + std::string(kSecret);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->execute(c.create);
        EXPECT_EQ(Scalar(c.run), expected);
        EXPECT_EQ(Scalar("SELECT OBJECT_DEFINITION(OBJECT_ID('dbo." + c.name + "'))"), std::nullopt);
        EXPECT_EQ(Scalar("SELECT definition FROM sys.sql_modules WHERE object_id = OBJECT_ID('dbo." + c.name + "')"),
                  std::nullopt);
    }
    // the header still shows, as on the server
    EXPECT_EQ(Scalar("SELECT name FROM sys.parameters WHERE object_id = OBJECT_ID('dbo.Security')"), "@who");
    // a plain module's text is where this test looks
    db->execute("CREATE PROCEDURE dbo.Plain AS SELECT 'plain-text-marker'");
    // ALTER seals the new text
    db->execute("ALTER PROCEDURE dbo.Security WITH ENCRYPTION AS SELECT 'v2:" + std::string(kSecret) + "'");
    // The altered procedure has no @who any more, so it runs without an argument.
    EXPECT_EQ(Scalar("EXEC dbo.Security"), "v2:" + std::string(kSecret));
    // The connection is closed before the files are read. Finding the plain marker first proves
    // that the search works; otherwise the search for the secret could come up empty just by
    // looking in the wrong place.
    db.reset();
    EXPECT_TRUE(FolderHolds(server, "plain-text-marker"));
    EXPECT_FALSE(FolderHolds(server, kSecret));

    // A fresh connection has to run the altered text from what is on disk.
    db = server.Connect();
    EXPECT_EQ(Scalar("EXEC dbo.Security"), "v2:" + std::string(kSecret));
}

TEST_F(EncryptedModules, AFileOfAnEarlierBuildIsSealedWhenFirstOpened) {
    // Made through the engine so that its catalog row exists; the statements below then replace
    // only the text in that row.
    db->execute("CREATE PROCEDURE dbo.Security WITH ENCRYPTION AS SELECT 'x'");
    db.reset();
    // as an earlier build left it: the text in clear, an older text in the free space (the
    // product drops and makes its procedure again), the earlier format, a catalog without a key
    const std::string older =
        "CREATE PROCEDURE dbo.Security WITH ENCRYPTION AS SELECT 'old:" + std::string(kSecret) + "'";
    const std::string live =
        "CREATE PROCEDURE dbo.Security WITH ENCRYPTION AS SELECT 'live:" + std::string(kSecret) + "'";
    // The older text goes in first, padded with 3000 blanks, and the shorter live text then
    // replaces it. With secure_delete off, SQLite does not zero the space a row gives up, so bytes
    // of the older text can remain in the file outside any row.
    RunOnFile(DatabaseFile(server),
              "PRAGMA secure_delete = OFF;"
              "UPDATE \"$dbu_objects\" SET definition = " +
                  Quoted(older + std::string(3000, ' ')) +
                  " WHERE name = 'Security';"
                  "UPDATE \"$dbu_objects\" SET definition = " +
                  Quoted(live) +
                  " WHERE name = 'Security';"
                  "UPDATE \"$dbu_info\" SET value = 'dbu-local-database-3' WHERE key = 'format';");
    // Nothing depends on the removed key at this point: the only module made here was just put
    // back in clear.
    RunOnFile(server.Folder() / "catalog.db", "DELETE FROM catalog_info WHERE key = 'module_key'");
    // These are ASSERTs because the test means nothing without them: a text that was never on disk
    // would pass the final check for its absence.
    ASSERT_TRUE(FolderHolds(server, "old:" + std::string(kSecret)));
    ASSERT_TRUE(FolderHolds(server, "live:" + std::string(kSecret)));

    db = server.Connect();
    EXPECT_EQ(Scalar("EXEC dbo.Security"), "live:" + std::string(kSecret));
    EXPECT_EQ(Scalar("SELECT OBJECT_DEFINITION(OBJECT_ID('dbo.Security'))"), std::nullopt);
    db.reset();
    // Covers both texts, so sealing the live row is not enough: the remains of the older one in
    // free space must be gone too.
    EXPECT_FALSE(FolderHolds(server, kSecret));

    // converted once: the next connection runs it from the sealed text
    db = server.Connect();
    EXPECT_EQ(Scalar("EXEC dbo.Security"), "live:" + std::string(kSecret));
}

TEST_F(EncryptedModules, ATextThatDoesNotDecryptIsRefusedNamingTheModule) {
    db->execute("CREATE PROCEDURE dbo.Security WITH ENCRYPTION AS SELECT 'ann:" + std::string(kSecret) + "'");
    db->execute("CREATE PROCEDURE dbo.Other WITH ENCRYPTION AS SELECT 'other'");
    db.reset();
    // A second server with a folder of its own, used by the last case only.
    LocalServerFixture otherServer;
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::filesystem::path file = DatabaseFile(server);
    const std::filesystem::path saved = file.string() + ".saved";
    // Copied while no connection is open. Each case starts by restoring this copy, so the changes
    // do not add up.
    std::filesystem::copy_file(file, saved);
    const Case cases[] = {
        {"a byte changed",
         [&] {
             // Replaces the 41st character, 'A' by 'B' and anything else by 'A', so the text is
             // certain to differ while its length stays the same.
             RunOnFile(file,
                       "UPDATE \"$dbu_objects\" SET definition = substr(definition, 1, 40) || "
                       "CASE substr(definition, 41, 1) WHEN 'A' THEN 'B' ELSE 'A' END || substr(definition, 42) "
                       "WHERE name = 'Security'");
         }},
        {"another module's text",
         [&] {
             // The text of Other is whole and was sealed by this same server, so it can be refused
             // only if a sealed text is tied to its own module.
             RunOnFile(file,
                       "UPDATE \"$dbu_objects\" SET definition = (SELECT definition FROM \"$dbu_objects\" "
                       "WHERE name = 'Other') WHERE name = 'Security'");
         }},
        {"the file of another server",
         [&] {
             // Here the file itself is unchanged; what differs is the server that reads it.
             std::filesystem::copy_file(file, DatabaseFile(otherServer),
                                        std::filesystem::copy_options::overwrite_existing);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::copy_file(saved, file, std::filesystem::copy_options::overwrite_existing);
        c.change();
        // The changed file has to be opened by the server whose folder it is in, which for this
        // case is the second one.
        const bool other = std::string(c.what) == "the file of another server";
        db = other ? otherServer.Connect() : server.Connect();
        EXPECT_EQ(Error("EXEC dbo.Security; SELECT 'went on'"),
                  "The text of the encrypted stored procedure 'dbo.Security' cannot be decrypted: its database file "
                  "comes from another local server, or was changed outside it.");
        EXPECT_EQ(Scalar("SELECT OBJECT_DEFINITION(OBJECT_ID('dbo.Security'))"), std::nullopt);
        // Only the text is refused: the module stays listed, and asking for its definition gives
        // NULL, not an error.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sys.objects WHERE name = 'Security'"), "1");
        // Closes the connection before the next round copies the saved file over the one it had
        // open.
        db.reset();
    }
}

}  // namespace

/*
 * Drives the local server tool in-process to check what backup-database and restore-database
 * accept, refuse and leave on disk. The shared fixture builds a server with a filled Quillex
 * database in a temporary folder, and the parameterised suites derive from it, so every case
 * starts from its own server. Tests go through Tool for commands and single queries, and through
 * Connect when a session has to stay open meanwhile. Results are judged by exit code and message,
 * by file bytes taken before and after, and by reading a backup with SQLite directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/Collation.h"
#include "tests/localserver/TempFolder.h"
#include "tools/localserver/LocalServerTool.h"

namespace dbu::localserver {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct ToolRun {
    int code;
    std::string out, err;
};

ToolRun Tool(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    const int code = RunLocalServerTool(args, {in, out, err});
    return {code, out.str(), err.str()};
}

// Opens a session that lasts until the returned pointer is reset, which is how tests keep the
// database in use while a Tool call runs. Integrated is set in place of a user and password.
std::unique_ptr<sqlstore::engine::Connection> Connect(const fs::path& folder, const std::string& database) {
    apputil::ConnectionTextFields fields;
    fields[apputil::connkey::Engine] = "local";
    fields[apputil::connkey::ServerFolder] = folder.string();
    fields[apputil::connkey::Database] = database;
    fields[apputil::connkey::Integrated] = "yes";
    return sqlstore::engine::openConnection(apputil::FormatConnectionText(fields));
}

// Reads in binary mode so that comparisons are byte for byte. A file that cannot be opened reads
// as an empty string, the same as an empty file.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Every entry of the folder and what a file of it holds.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Not recursive: a subfolder is noted only as "(folder)", so a change inside it stays unseen.
    // A symbolic link to a file counts as a regular file here and shows its target's contents.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.is_regular_file() ? Contents(entry.path()) : "(folder)";
    return files;
}

// A single query's first value, read from a file with SQLite and the engine's collation alone.
std::string SqliteValue(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Needed before any statement uses the Clients index, which is ordered by this collation;
    // SQLite cannot check that index without it.
    sqlstore::local::server::RegisterCollation(db);
    sqlite3_stmt* stmt = nullptr;
    std::string value = "(failed)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    // The text from sqlite3_column_text belongs to the statement, so value copies it before this.
    // The statement must go first, because sqlite3_close refuses while one is still open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

// Text found only inside the body of dbo.Secret: seen in query output it proves the procedure ran,
// and its absence from a file's bytes shows that the body is not stored there in plain text.
constexpr const char* kMarker = "Kestrel-Hidden-Body";

class BackupRestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeServer(m_server);
        ASSERT_EQ(Tool({"create-database", m_server, "Quillex"}).code, kExitOk);
        Run(m_server,
            "CREATE TABLE A (n int); CREATE TABLE B (n int); INSERT INTO A VALUES (1); INSERT INTO B VALUES (1)");
        Run(m_server, std::string("CREATE PROCEDURE dbo.Secret WITH ENCRYPTION AS SELECT '") + kMarker + "' AS word");
        // Keyed by text, as the product's tables are: its index is ordered by the engine's collation.
        Run(m_server,
            "CREATE TABLE Clients (strName varchar(40) PRIMARY KEY); INSERT INTO Clients VALUES ('b'), ('A')");
        // Kept outside the server folder, where a backup is refused, and alone in a folder, so
        // Snapshot(m_backups) shows whatever the tool leaves beside it.
        m_backups = m_temp / "backups";
        fs::create_directory(m_backups);
        m_backup = (m_backups / "quillex.bak").string();
    }

    void MakeServer(const std::string& folder) { ASSERT_EQ(Tool({"create-server", folder}).code, kExitOk); }

    // Works on Quillex alone; queries on another database call Tool directly. It uses EXPECT
    // because ASSERT cannot be used in a function that returns a value, so callers get the run
    // even after a failure.
    ToolRun Run(const std::string& server, const std::string& sql) {
        ToolRun run = Tool({"query", server, "Quillex", sql});
        EXPECT_EQ(run.code, kExitOk) << sql << "\n" << run.err;
        return run;
    }

    fs::path DatabaseFile(const std::string& server) const { return fs::path(server) / "databases" / "quillex.db"; }

    TempFolder m_temp;
    std::string m_server = (m_temp / "server").string();
    fs::path m_backups;
    std::string m_backup;
};

struct WriterCase {
    const char* name;
    bool singleUser;  // the writing connection holds the database alone
};

class BackupWhileWritingTest : public BackupRestoreTest, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(BackupWhileWritingTest, TheCopyIsOneConsistentSnapshotThatOpens) {
    auto writer = Connect(m_server, "Quillex");
    // Sent on the writer's own connection, which then holds the database alone; the backup has to
    // work all the same.
    if (GetParam().singleUser) writer->execute("ALTER DATABASE Quillex SET SINGLE_USER");
    std::atomic<bool> stop = false;
    // Starts at 2 because SetUp inserted 1 into both tables. From here until join only this thread
    // uses the writer connection; stop is atomic since both threads touch it.
    std::thread writing([&] {
        // A and B grow together, one transaction at a time: a copy caught between would differ.
        for (int i = 2; !stop; ++i)
            writer->execute("BEGIN TRAN; INSERT INTO A VALUES (" + std::to_string(i) + "); INSERT INTO B VALUES (" +
                            std::to_string(i) + "); COMMIT");
    });
    // Outcomes are collected and asserted only after join: an ASSERT would return from the test
    // with the thread still joinable, and its destructor would end the process. That is why a
    // failed run breaks out of the loop and the checks in it are EXPECTs.
    std::vector<ToolRun> runs;
    for (int i = 0; i < 5; ++i) {
        runs.push_back(Tool({"backup-database", m_server, "Quillex", m_backup}));
        if (runs.back().code != kExitOk) break;
        EXPECT_EQ(SqliteValue(m_backup, "PRAGMA integrity_check"), "ok");
        // SQLite yields 1 for equal counts; a copy with 8 rows in A and 7 in B would read 0.
        EXPECT_EQ(SqliteValue(m_backup, "SELECT (SELECT count(*) FROM A) = (SELECT count(*) FROM B)"), "1");
    }
    stop = true;
    writing.join();
    for (const ToolRun& run : runs) ASSERT_EQ(run.code, kExitOk) << run.err;

    struct stat st {};
    ASSERT_EQ(::stat(m_backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Snapshot(m_backups).size(), 1u) << "nothing but the backup is left beside it";
    // An open session would make the restore fail as "in use".
    writer.reset();
    ASSERT_EQ(Tool({"restore-database", m_server, "Quillex", m_backup}).code, kExitOk);
    EXPECT_THAT(
        Run(m_server, "SELECT CASE WHEN (SELECT count(*) FROM A) = (SELECT count(*) FROM B) THEN 'same' END").out,
        HasSubstr("same"));
}

// The generator's result becomes part of the test name, where GoogleTest allows only letters,
// digits and underscores, so case names must be single words and unique.
INSTANTIATE_TEST_SUITE_P(Cases, BackupWhileWritingTest,
                         ::testing::Values(WriterCase{"MultiUser", false}, WriterCase{"HeldInSingleUse", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HoldCase {
    const char* name;
    const char* statement;  // run by the connection that stays open; null: it only connects
};

class RestoreWhileInUseTest : public BackupRestoreTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(RestoreWhileInUseTest, IsRefusedUntilTheConnectionCloses) {
    ASSERT_EQ(Tool({"backup-database", m_server, "Quillex", m_backup}).code, kExitOk);
    // Makes the live database differ from the backup: A now has two rows, the backup one, so the
    // final count of 1 can come only from the restore.
    Run(m_server, "INSERT INTO A VALUES (2)");
    auto holder = Connect(m_server, "Quillex");
    if (GetParam().statement) holder->execute(GetParam().statement);
    const std::string before = Contents(DatabaseFile(m_server));

    const ToolRun refused = Tool({"restore-database", m_server, "Quillex", m_backup});
    EXPECT_EQ(refused.code, kExitFailed);
    EXPECT_THAT(refused.err, HasSubstr("'Quillex' is in use"));
    EXPECT_EQ(Contents(DatabaseFile(m_server)), before);

    holder.reset();
    const ToolRun restored = Tool({"restore-database", m_server, "Quillex", m_backup});
    ASSERT_EQ(restored.code, kExitOk) << restored.err;
    EXPECT_EQ(Run(m_server, "SELECT count(*) AS n FROM A").out, "n\n1\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreWhileInUseTest,
                         ::testing::Values(HoldCase{"SessionOpen", nullptr},
                                           HoldCase{"SingleUserHold", "ALTER DATABASE Quillex SET SINGLE_USER"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ForeignFileCase {
    const char* name;
    // Creates the file to restore and returns its path. It is a plain function pointer, so the
    // lambdas below cannot capture; the real backup is passed in for the case that cuts it.
    std::string (*make)(const fs::path& folder, const std::string& realBackup);
};

class RestoreOfAForeignFileTest : public BackupRestoreTest, public ::testing::WithParamInterface<ForeignFileCase> {};

TEST_P(RestoreOfAForeignFileTest, IsRefusedWithNothingChanged) {
    ASSERT_EQ(Tool({"backup-database", m_server, "Quillex", m_backup}).code, kExitOk);
    const std::string file = GetParam().make(m_temp.path(), m_backup);
    const auto before = Snapshot(fs::path(m_server) / "databases");

    const ToolRun run = Tool({"restore-database", m_server, "Quillex", file});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_THAT(run.err, HasSubstr("is not a backup of a database of this engine; nothing was changed."));
    EXPECT_EQ(Snapshot(fs::path(m_server) / "databases"), before);
    EXPECT_THAT(Run(m_server, "EXEC dbo.Secret").out, HasSubstr(kMarker));
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreOfAForeignFileTest,
                         ::testing::Values(ForeignFileCase{"Text",
                                                           [](const fs::path& f, const std::string&) {
                                                               Write(f / "notes.txt", "CREATE TABLE A (n int)\n");
                                                               return (f / "notes.txt").string();
                                                           }},
                                           ForeignFileCase{"Empty",
                                                           [](const fs::path& f, const std::string&) {
                                                               // SQLite opens a zero-length file as a valid empty
                                                               // database, so opening without an error is not
                                                               // enough to recognise a backup.
                                                               Write(f / "empty.bak", "");
                                                               return (f / "empty.bak").string();
                                                           }},
                                           ForeignFileCase{"AnotherSqliteFile",
                                                           [](const fs::path& f, const std::string&) {
                                                               const fs::path file = f / "other.db";
                                                               sqlite3* db = nullptr;
                                                               sqlite3_open(file.c_str(), &db);
                                                               sqlite3_exec(db, "CREATE TABLE A (n int)", nullptr,
                                                                            nullptr, nullptr);
                                                               sqlite3_close(db);
                                                               return file.string();
                                                           }},
                                           ForeignFileCase{"TruncatedBackup",
                                                           [](const fs::path& f, const std::string& real) {
                                                               const std::string bytes = Contents(real);
                                                               // The first half keeps the real beginning of the
                                                               // file, so a check of the first bytes alone would
                                                               // take it for a backup.
                                                               Write(f / "cut.bak", bytes.substr(0, bytes.size() / 2));
                                                               return (f / "cut.bak").string();
                                                           }},
                                           ForeignFileCase{"Missing",
                                                           [](const fs::path& f, const std::string&) {
                                                               return (f / "absent.bak").string();
                                                           }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupRestoreTest, EncryptedModulesRunAfterARestoreOnThisServerAndOnAnotherOne) {
    ASSERT_EQ(Tool({"backup-database", m_server, "Quillex", m_backup}).code, kExitOk);
    for (const auto& [name, bytes] : Snapshot(m_backups))
        EXPECT_THAT(bytes, ::testing::Not(HasSubstr(kMarker))) << name;

    // Dropped so that the later output can come only from the restored procedure.
    Run(m_server, "DROP PROCEDURE dbo.Secret");
    ASSERT_EQ(Tool({"restore-database", m_server, "Quillex", m_backup}).code, kExitOk);
    EXPECT_THAT(Run(m_server, "EXEC dbo.Secret").out, HasSubstr(kMarker));

    // Three servers take part: m_server made the backup, other receives it, and third had no part
    // in it and so serves as the wrong source for --from-server.
    const std::string other = (m_temp / "other").string(), third = (m_temp / "third").string();
    MakeServer(other);
    MakeServer(third);
    ASSERT_EQ(Tool({"create-database", other, "Quillex"}).code, kExitOk);
    const std::string before = Contents(DatabaseFile(other));

    const ToolRun withoutKey = Tool({"restore-database", other, "Quillex", m_backup});
    EXPECT_EQ(withoutKey.code, kExitFailed);
    EXPECT_THAT(withoutKey.err, HasSubstr("--from-server"));
    const ToolRun wrongServer = Tool({"restore-database", other, "Quillex", m_backup, "--from-server", third});
    EXPECT_EQ(wrongServer.code, kExitFailed);
    EXPECT_THAT(wrongServer.err, HasSubstr("were not sealed by the server in"));
    EXPECT_EQ(Contents(DatabaseFile(other)), before);

    // The option stands before the backup path here and after it in the call above; both orders
    // must parse.
    const ToolRun restored = Tool({"restore-database", other, "Quillex", "--from-server", m_server, m_backup});
    ASSERT_EQ(restored.code, kExitOk) << restored.err;
    // After the restore the procedure runs without naming m_server again, and its body is still
    // not readable in the target's file.
    EXPECT_THAT(Run(other, "EXEC dbo.Secret").out, HasSubstr(kMarker));
    EXPECT_THAT(Contents(DatabaseFile(other)), ::testing::Not(HasSubstr(kMarker)));
}

struct TargetCase {
    const char* name;
    fs::path (*make)(const fs::path& temp, const fs::path& server);
};

class BackupTargetTest : public BackupRestoreTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(BackupTargetTest, IsRefusedAndLeftAsItWas) {
    const fs::path target = GetParam().make(m_temp.path(), m_server);
    // Taken after make, so the link and its victim are part of the comparison. It sees just the
    // top level of the folder, which is why the path inside databases is checked separately at the
    // end.
    const auto before = Snapshot(m_temp.path());
    const ToolRun run = Tool({"backup-database", m_server, "Quillex", target.string()});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_EQ(Snapshot(m_temp.path()), before);
    EXPECT_FALSE(fs::exists(fs::path(m_server) / "databases" / "copy.bak"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupTargetTest,
                         ::testing::Values(TargetCase{"InsideTheServerFolder",
                                                      [](const fs::path&, const fs::path& server) {
                                                          return server / "databases" / "copy.bak";
                                                      }},
                                           TargetCase{"ThroughAPathIntoTheServer",
                                                      [](const fs::path& temp, const fs::path&) {
                                                          // Resolves to server/copy.bak: the ".." steps out of
                                                          // the folder and the next part steps back in.
                                                          return temp / "server" / ".." / "server" / "copy.bak";
                                                      }},
                                           TargetCase{"ASymbolicLink",
                                                      [](const fs::path& temp, const fs::path&) {
                                                          Write(temp / "victim", "keep me");
                                                          // Writing through the link would overwrite victim,
                                                          // and replacing the link would change what the
                                                          // snapshot reads for link.bak; either would fail the
                                                          // comparison.
                                                          fs::create_symlink(temp / "victim", temp / "link.bak");
                                                          return temp / "link.bak";
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A restore to a name the server does not have makes that database, as CREATE DATABASE does,
// with the backup's rows and modules, on this server and on another one.
TEST_F(BackupRestoreTest, ARestoreToANewNameCreatesTheDatabase) {
    ASSERT_EQ(Tool({"backup-database", m_server, "Quillex", m_backup}).code, kExitOk);
    const std::string other = (m_temp / "other").string();
    MakeServer(other);
    const struct {
        const char* name;
        std::string server;
        std::vector<std::string> options;
    } cases[] = {{"ThisServer", m_server, {}}, {"AnotherServer", other, {"--from-server", m_server}}};
    // The expected database_id differs by server: Quillex already holds 5 on m_server, so Archive
    // becomes 6 there, while the other server has no created database yet and gives it 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"restore-database", c.server, "Archive", m_backup};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun restored = Tool(args);
        ASSERT_EQ(restored.code, kExitOk) << restored.err;
        EXPECT_EQ(restored.out, "Created the database 'Archive' from the backup " + m_backup + ".\n");
        EXPECT_THAT(Tool({"list-databases", c.server}).out, HasSubstr("\nArchive\n"));
        // Its catalogue row, under the next number, as a created database has one; the backup's
        // contents under its own name.
        EXPECT_EQ(
            Tool({"query", c.server, "Archive",
                  "SELECT DB_NAME() AS db, d.name, d.database_id FROM sys.databases d WHERE d.database_id = DB_ID()"})
                .out,
            std::string("db\tname\tdatabase_id\nArchive\tArchive\t") + (c.server == m_server ? "6" : "5") + "\n");
        // Finding 'A' by 'a' shows that the restored key column still compares by the engine's
        // collation, ignoring case.
        EXPECT_EQ(Tool({"query", c.server, "Archive", "SELECT strName FROM Clients WHERE strName = 'a'"}).out,
                  "strName\nA\n");
        EXPECT_THAT(Tool({"query", c.server, "Archive", "EXEC dbo.Secret"}).out, HasSubstr(kMarker));
        EXPECT_THAT(Contents(fs::path(c.server) / "databases" / "archive.db"), ::testing::Not(HasSubstr(kMarker)));
        const ToolRun again = Tool({"create-database", c.server, "Archive"});
        EXPECT_EQ(again.code, kExitFailed);
        EXPECT_THAT(again.err, HasSubstr("already exists"));
    }
    EXPECT_EQ(Run(m_server, "SELECT count(*) AS n FROM A").out, "n\n1\n");  // the source is as it was
}

struct NewNameRefusal {
    const char* name;
    std::string database;
    bool realBackup;     // else a file that is no backup
    bool anotherServer;  // the backup is restored on another server, without --from-server
    const char* error;
};
// GoogleTest finds this through the parameter's namespace when it prints a case; without it a
// struct with no output operator is shown as raw bytes.
void PrintTo(const NewNameRefusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class RestoreToANewNameRefusedTest : public BackupRestoreTest, public ::testing::WithParamInterface<NewNameRefusal> {};

TEST_P(RestoreToANewNameRefusedTest, CreatesNothing) {
    ASSERT_EQ(Tool({"backup-database", m_server, "Quillex", m_backup}).code, kExitOk);
    const std::string server = GetParam().anotherServer ? (m_temp / "other").string() : m_server;
    if (GetParam().anotherServer) MakeServer(server);
    std::string file = m_backup;
    if (!GetParam().realBackup) {
        file = (m_temp / "notes.txt").string();
        Write(file, "CREATE TABLE A (n int)\n");
    }
    const auto files = Snapshot(fs::path(server) / "databases");
    // Files and catalogue are recorded separately, so a file without an entry is caught as well as
    // an entry without a file.
    const std::string databases = Tool({"list-databases", server}).out;

    // No --from-server is passed in any case; for SealedByAnotherServer that omission is what is
    // refused.
    const ToolRun run = Tool({"restore-database", server, GetParam().database, file});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_THAT(run.err, HasSubstr(GetParam().error));
    EXPECT_EQ(Snapshot(fs::path(server) / "databases"), files);
    EXPECT_EQ(Tool({"list-databases", server}).out, databases);
}

// The invalid names come with a real backup, so only the name can cause the refusal. SQL Server
// names hold at most 128 characters, which makes 129 the shortest that is too long.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreToANewNameRefusedTest,
    ::testing::Values(NewNameRefusal{"ControlCharacter", "Arch\tive", true, false, "The database name is not valid"},
                      NewNameRefusal{"TooLong", std::string(129, 'n'), true, false, "The database name is not valid"},
                      NewNameRefusal{"ReservedPrefix", "$dbu_archive", true, false, "The database name is not valid"},
                      NewNameRefusal{"NotABackup", "Archive", false, false,
                                     "is not a backup of a database of this engine; nothing was changed."},
                      NewNameRefusal{"SealedByAnotherServer", "Archive", true, true, "--from-server"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbu::localserver

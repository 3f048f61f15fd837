#include "libs/sqlstore/local/server/ServerAccess.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/OsAccount.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "tests/localserver/TempFolder.h"

namespace sqlstore::local::server {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

struct stat StatOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
    return st;
}

mode_t ModeOf(const fs::path& path) {
    return StatOf(path).st_mode & 07777;
}

std::string PrimaryGroupName() {
    return OsGroupName(getegid());
}

fs::path Suffixed(const fs::path& file, const char* suffix) {
    return fs::path(file.string() + suffix);
}

struct ModeCase {
    const char* name;
    mode_t umask;
    bool shared;
};

class ServerModesTest : public ::testing::TestWithParam<ModeCase> {};

// Every file of the server, journals and lock files too, has the server's mode whatever the umask.
TEST_P(ServerModesTest, FoldersAndFilesHaveTheServersModeWhateverTheUmask) {
    TempFolder temp;
    const fs::path folder = temp / "server";
    ScopedUmask mask(GetParam().umask);
    {
        auto made = ServerFolder::Create(folder, true, GetParam().shared ? PrimaryGroupName() : "");
        made->CreateDatabase("Quillex");
    }
    auto server = ServerFolder::Open(folder);
    EXPECT_EQ(server->Access().IsShared(), GetParam().shared);
    auto database = server->OpenDatabase("Quillex");
    // A write-ahead log and its index beside the database; a rollback journal beside the catalog.
    database->Sqlite().exec("PRAGMA journal_mode=WAL; CREATE TABLE Logged (x)");
    SqliteTransaction held(server->Catalog());
    server->Catalog().exec("CREATE TABLE held (x)");

    const fs::path file = server->DatabaseFilePath("Quillex");
    const mode_t folderMode = GetParam().shared ? 02770 : 0700;
    const mode_t fileMode = GetParam().shared ? 0660 : 0600;
    for (const fs::path& path : {folder, folder / ServerFolder::kDatabasesFolderName}) {
        EXPECT_EQ(ModeOf(path), folderMode) << path;
        if (GetParam().shared) {
            EXPECT_EQ(StatOf(path).st_gid, getegid()) << path;
        }
    }
    const fs::path catalog = folder / ServerFolder::kCatalogFileName;
    for (const fs::path& path : {catalog, Suffixed(catalog, "-journal"), file, Suffixed(file, "-wal"),
                                 Suffixed(file, "-shm"), DatabaseFile::LockFileFor(file)}) {
        EXPECT_EQ(ModeOf(path), fileMode) << path;
        if (GetParam().shared) {
            EXPECT_EQ(StatOf(path).st_gid, getegid()) << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerModesTest,
    ::testing::Values(ModeCase{"PrivateUmask000", 0000, false}, ModeCase{"PrivateUmask022", 0022, false},
                      ModeCase{"PrivateUmask077", 0077, false}, ModeCase{"SharedUmask000", 0000, true},
                      ModeCase{"SharedUmask022", 0022, true}, ModeCase{"SharedUmask077", 0077, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What another OS account gets: the errno of opening the catalog, and what opening the server says.
struct ForeignRun {
    int openErrno = -1;
    std::string server;
};

// Runs as the account nobody, in the given supplementary groups, in a child process.
ForeignRun RunAsNobody(const std::vector<gid_t>& groups, const fs::path& folder) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return {};
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    int report[2];
    if (pipe(report) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(report[0]);
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(3);
        const int fd = ::open((folder / ServerFolder::kCatalogFileName).c_str(), O_RDONLY);
        std::string text = std::to_string(fd >= 0 ? 0 : errno) + "\n";
        try {
            text += "opened as " + ServerFolder::Open(folder)->LoginCatalog().AuthenticateIntegrated().name;
        } catch (const engine::EngineError& error) {
            text += error.what();
        }
        [[maybe_unused]] ssize_t n = ::write(report[1], text.data(), text.size());
        _exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ForeignRun run;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.find('\n') == std::string::npos) return run;
    run.openErrno = std::stoi(text.substr(0, text.find('\n')));
    run.server = text.substr(text.find('\n') + 1);
    return run;
}

struct ForeignCase {
    const char* name;
    bool shared;
    bool inGroup;
    int openErrno;
    const char* server;
};

class ForeignAccountTest : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignAccountTest, ReadsOnlyAServerSharedWithItsGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another OS account";
    if (!getpwnam("nobody")) GTEST_SKIP() << "no account nobody";
    TempFolder temp;
    fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path folder = temp / "server";
    {
        auto server = ServerFolder::Create(folder, true, GetParam().shared ? PrimaryGroupName() : "");
        server->LoginCatalog().CreateOsLogin("nobody");
    }
    std::vector<gid_t> groups;
    if (GetParam().inGroup) groups.push_back(getegid());
    const ForeignRun run = RunAsNobody(groups, folder);
    EXPECT_EQ(run.openErrno, GetParam().openErrno);
    EXPECT_THAT(run.server, HasSubstr(GetParam().server));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignAccountTest,
    ::testing::Values(ForeignCase{"PrivateServer", false, false, EACCES,
                                  "belongs to the OS account 'root' and is private to it; "
                                  "the OS account 'nobody' cannot use it"},
                      ForeignCase{"SharedServerMember", true, true, 0, "opened as nobody"},
                      ForeignCase{"SharedServerOutsider", true, false, EACCES,
                                  "is shared with the group 'root', which the OS account 'nobody' is not in."}),
    [](const auto& info) { return std::string(info.param.name); });

struct TooOpenCase {
    const char* name;
    bool shared;
    std::function<fs::path(const fs::path& folder)> target;
    mode_t mode;
    const char* mend;  // the command the message gives, before the quoted path
};

class TooOpenTest : public ::testing::TestWithParam<TooOpenCase> {};

// The message names what is too open and the command that mends it; after that command the server opens.
TEST_P(TooOpenTest, IsRefusedWithTheCommandThatMendsIt) {
    TempFolder temp;
    const fs::path folder = temp / "Local Server's";
    ServerFolder::Create(folder, false, GetParam().shared ? PrimaryGroupName() : "")->CreateDatabase("Quillex");
    ServerFolder::Open(folder)->OpenDatabase("Quillex");  // makes the lock file
    const fs::path target = GetParam().target(folder);
    if (!fs::exists(target)) std::ofstream(target).flush();
    ASSERT_EQ(::chmod(target.c_str(), GetParam().mode), 0);
    auto use = [&] { ServerFolder::Open(folder)->OpenDatabase("Quillex"); };

    std::string message;
    try {
        use();
        FAIL() << "used a server with " << target << " open to others";
    } catch (const engine::ConnectError& error) {
        message = error.what();
    }
    EXPECT_THAT(message, HasSubstr("'" + target.string() + "'"));
    // The folder's name holds a space and a quote: the path is one shell word, quoted.
    std::string quoted = "'";
    for (char c : target.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    EXPECT_THAT(message, HasSubstr(std::string("with: ") + GetParam().mend + " " + quoted));
    ASSERT_NE(message.find("with: "), std::string::npos);
    EXPECT_EQ(std::system(message.substr(message.find("with: ") + 6).c_str()), 0);
    EXPECT_NO_THROW(use());
}

fs::path Folder(const fs::path& folder) {
    return folder;
}
fs::path Databases(const fs::path& folder) {
    return folder / ServerFolder::kDatabasesFolderName;
}
fs::path Catalog(const fs::path& folder) {
    return folder / ServerFolder::kCatalogFileName;
}
fs::path CatalogJournal(const fs::path& folder) {
    return Suffixed(Catalog(folder), "-journal");
}
fs::path Database(const fs::path& folder) {
    return Databases(folder) / "quillex.db";
}
fs::path DatabaseWal(const fs::path& folder) {
    return Suffixed(Database(folder), "-wal");
}
fs::path LockFile(const fs::path& folder) {
    return DatabaseFile::LockFileFor(Database(folder));
}

INSTANTIATE_TEST_SUITE_P(Cases, TooOpenTest,
                         ::testing::Values(TooOpenCase{"WorldReadableFolder", false, Folder, 0755, "chmod 700"},
                                           TooOpenCase{"GroupWritableFolder", false, Folder, 0770, "chmod 700"},
                                           TooOpenCase{"OpenDatabasesFolder", false, Databases, 0705, "chmod 700"},
                                           TooOpenCase{"WorldReadableCatalog", false, Catalog, 0644, "chmod 600"},
                                           TooOpenCase{"GroupReadableCatalogJournal", false, CatalogJournal, 0640,
                                                       "chmod 600"},
                                           TooOpenCase{"WorldWritableDatabase", false, Database, 0602, "chmod 600"},
                                           TooOpenCase{"WorldReadableWal", false, DatabaseWal, 0604, "chmod 600"},
                                           TooOpenCase{"WorldWritableLockFile", false, LockFile, 0666, "chmod 600"},
                                           TooOpenCase{"SharedFolderOpenToAll", true, Folder, 02775, "chmod 2770"},
                                           TooOpenCase{"SharedCatalogOpenToAll", true, Catalog, 0664, "chmod 660"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A group that exists and that this process is not in, if there is one.
std::optional<std::string> GroupNotJoined() {
    for (const char* name : {"nogroup", "daemon", "bin", "sys", "adm", "root"}) {
        const auto gid = OsGroupId(name);
        if (gid && !CurrentOsAccountInGroup(*gid)) return std::string(name);
    }
    return std::nullopt;
}

TEST(ServerAccessTest, CreateRefusesAGroupTheCallerIsNotInAndMakesNothing) {
    const auto outside = GroupNotJoined();
    struct Case {
        std::string group;
        std::string message;
    };
    std::vector<Case> cases = {{"no-such-group-here", "There is no group 'no-such-group-here' on this machine."}};
    if (outside)
        cases.push_back({*outside, "is not in the group '" + *outside +
                                       "': a server can be shared only with a group its maker is in."});
    for (const Case& c : cases) {
        TempFolder temp;
        const fs::path folder = temp / "server";
        try {
            ServerFolder::Create(folder, false, c.group);
            ADD_FAILURE() << "made a server for the group " << c.group;
        } catch (const engine::EngineError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
        EXPECT_FALSE(fs::exists(folder)) << c.group;
    }
}

struct ExistingFolderCase {
    const char* name;
    std::function<fs::path(const fs::path& temp)> prepare;  // returns the folder to create the server in
    bool created;
    mode_t mode;  // the folder's mode afterwards
};

class ExistingFolderTest : public ::testing::TestWithParam<ExistingFolderCase> {};

TEST_P(ExistingFolderTest, AnEmptyFolderOfOnesOwnIsTakenAnythingElseKeepsItsMode) {
    TempFolder temp;
    const fs::path folder = GetParam().prepare(temp.path());
    bool created = true;
    try {
        ServerFolder::Create(folder, false);
    } catch (const engine::EngineError& error) {
        created = false;
        EXPECT_THAT(error.what(), HasSubstr("chmod 700 " + folder.string()));
    }
    EXPECT_EQ(created, GetParam().created);
    EXPECT_EQ(fs::exists(folder / ServerFolder::kCatalogFileName), GetParam().created);
    EXPECT_EQ(ModeOf(folder), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExistingFolderTest,
                         ::testing::Values(ExistingFolderCase{"EmptyAndOpenToAll",
                                                              [](const fs::path& temp) {
                                                                  fs::create_directory(temp / "server");
                                                                  ::chmod((temp / "server").c_str(), 0777);
                                                                  return temp / "server";
                                                              },
                                                              true, 0700},
                                           ExistingFolderCase{"InsideASetgidFolder",
                                                              [](const fs::path& temp) {
                                                                  ::chmod(temp.c_str(), 02770);
                                                                  return temp / "server";
                                                              },
                                                              true, 0700},
                                           ExistingFolderCase{"HoldingFilesAndOpenToAll",
                                                              [](const fs::path& temp) {
                                                                  fs::create_directory(temp / "server");
                                                                  std::ofstream(temp / "server" / "notes.txt")
                                                                      << "mine";
                                                                  ::chmod((temp / "server").c_str(), 0755);
                                                                  return temp / "server";
                                                              },
                                                              false, 0755}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sqlstore::local::server

#include "libs/sqlstore/local/server/ExclusiveLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "tests/localserver/TempFolder.h"

namespace sqlstore::local::server {
namespace {

constexpr const char* kSingleUser = "Database 'Quillex' is already open and can only have one user at a time.";

class ExclusiveLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServerFolder::Create(m_temp.path(), false)->CreateDatabase("Quillex");
        m_server = ServerFolder::Open(m_temp.path());
    }
    std::unique_ptr<DatabaseFile> Connect() { return m_server->OpenDatabase("quillex"); }
    void ExpectRefused() {
        try {
            Connect();
            FAIL() << "a second connection got in";
        } catch (const engine::EngineError& error) {
            EXPECT_STREQ(error.what(), kSingleUser);
        }
    }

    TempFolder m_temp;
    std::unique_ptr<ServerFolder> m_server;
};

TEST_F(ExclusiveLockTest, SingleUserRefusesNewConnectionsUntilItEnds) {
    auto holder = Connect();
    holder->SetSingleUser();
    EXPECT_TRUE(holder->IsSingleUser());
    ExpectRefused();
    holder->SetMultiUser();
    EXPECT_NE(Connect(), nullptr);
    holder->SetSingleUser();
    ExpectRefused();
    holder.reset();  // the lock ends with the connection
    EXPECT_NE(Connect(), nullptr);
}

TEST_F(ExclusiveLockTest, SingleUserIsRefusedWhileOthersAreConnectedAndTheSharedLockStays) {
    auto first = Connect();
    auto second = Connect();
    try {
        first->SetSingleUser();
        FAIL() << "exclusive while another connection is open";
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(
            error.what(),
            "ALTER DATABASE failed because a lock could not be placed on database 'Quillex'. Try again later.");
    }
    EXPECT_FALSE(first->IsSingleUser());
    // The failed attempt kept first's shared lock: second cannot go exclusive either.
    EXPECT_THROW(second->SetSingleUser(), engine::EngineError);
    first.reset();
    second->SetSingleUser();
    ExpectRefused();
}

TEST_F(ExclusiveLockTest, OtherDatabasesAreNotAffected) {
    m_server->CreateDatabase("Other");
    auto holder = Connect();
    holder->SetSingleUser();
    EXPECT_NE(m_server->OpenDatabase("Other"), nullptr);
}

// A child process holds the database exclusively until it is killed.
class LockHoldingChild {
public:
    explicit LockHoldingChild(const std::filesystem::path& folder) {
        int ready[2];
        if (pipe(ready) != 0) std::abort();
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            char status = 'F';
            try {
                auto server = ServerFolder::Open(folder);
                auto db = server->OpenDatabase("Quillex");
                db->SetSingleUser();
                status = 'R';
                (void)!write(ready[1], &status, 1);
                for (;;) pause();
            } catch (...) {
            }
            (void)!write(ready[1], &status, 1);
            _exit(1);
        }
        close(ready[1]);
        if (read(ready[0], &m_status, 1) != 1) m_status = 'F';
        close(ready[0]);
    }
    ~LockHoldingChild() { Kill(); }
    bool Ready() const { return m_status == 'R'; }
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    char m_status = 'F';
};

TEST_F(ExclusiveLockTest, AnotherProcessHoldingSingleUserRefusesUsAndItsDeathReleasesTheLock) {
    m_server.reset();  // no handles of ours cross the fork
    LockHoldingChild child(m_temp.path());
    ASSERT_TRUE(child.Ready());
    m_server = ServerFolder::Open(m_temp.path());
    ExpectRefused();
    child.Kill();
    auto db = Connect();
    db->SetSingleUser();
    EXPECT_TRUE(db->IsSingleUser());
}

TEST_F(ExclusiveLockTest, AnotherProcessCannotTakeSingleUserWhileWeAreConnected) {
    m_server.reset();
    const auto folder = m_temp.path();
    auto ours = ServerFolder::Open(folder)->OpenDatabase("Quillex");
    // Our open database crosses the fork as an inherited descriptor; the child opens its own.
    pid_t pid = fork();
    if (pid == 0) {
        int code = 2;
        try {
            auto server = ServerFolder::Open(folder);
            auto db = server->OpenDatabase("Quillex");
            db->SetSingleUser();
            code = 0;
        } catch (const engine::EngineError&) {
            code = 1;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the child took the lock while we were connected";
}

}  // namespace
}  // namespace sqlstore::local::server

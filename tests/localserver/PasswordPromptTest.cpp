#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "libs/sqlstore/local/server/ServerFolder.h"
#include "tests/localserver/TempFolder.h"
#include "tests/platform/TerminalJob.h"

namespace {

using sqlstore::local::server::ServerFolder;

// dbu-localserver add-login at a terminal, as a user runs it.
class PasswordPromptTest : public ::testing::Test {
protected:
    void SetUp() override { ServerFolder::Create(m_folder, false); }
    std::function<int()> AddLogin() const {
        return [folder = m_folder.string()] {
            execl(DBU_LOCALSERVER, "dbu-localserver", "add-login", folder.c_str(), "alice",
                  static_cast<char*>(nullptr));
            return 127;
        };
    }
    bool LoginExists() const { return ServerFolder::Open(m_folder)->LoginCatalog().LoginExists("alice"); }

    TempFolder m_temp;
    std::filesystem::path m_folder = m_temp / "server";
};

TEST_F(PasswordPromptTest, CtrlCAtThePromptLeavesTheTerminalEchoingAndAddsNothing) {
    TerminalJob job(AddLogin());
    ASSERT_TRUE(job.Started());
    ASSERT_TRUE(job.WaitForScreen("Password for login 'alice': ")) << job.Screen();
    EXPECT_FALSE(job.EchoOn());
    job.Type("hunt\x03");
    const auto state = job.NextState();
    ASSERT_TRUE(state && WIFSIGNALED(*state)) << "state " << state.value_or(-1);
    EXPECT_EQ(WTERMSIG(*state), SIGINT);
    EXPECT_TRUE(job.EchoOn());
    EXPECT_FALSE(LoginExists());
}

TEST_F(PasswordPromptTest, AStoppedPromptEchoesAndOnContinueTakesThePasswordUnseen) {
    TerminalJob job(AddLogin());
    ASSERT_TRUE(job.Started());
    ASSERT_TRUE(job.WaitForScreen("Password for login 'alice': ")) << job.Screen();
    job.Type("\x1a");  // Ctrl-Z
    auto state = job.NextState();
    ASSERT_TRUE(state && WIFSTOPPED(*state)) << "state " << state.value_or(-1);
    EXPECT_TRUE(job.EchoOn());
    job.Signal(SIGCONT);  // fg
    state = job.NextState();
    ASSERT_TRUE(state && WIFCONTINUED(*state)) << "state " << state.value_or(-1);
    ASSERT_TRUE(job.WaitForEcho(false));
    job.Type("S3cret!pw\n");
    ASSERT_TRUE(job.WaitForScreen("Confirm: ")) << job.Screen();
    EXPECT_FALSE(job.EchoOn());
    job.Type("S3cret!pw\n");
    state = job.NextState();
    ASSERT_TRUE(state && WIFEXITED(*state)) << "state " << state.value_or(-1);
    EXPECT_EQ(WEXITSTATUS(*state), 0) << job.Screen();
    EXPECT_TRUE(job.EchoOn());
    EXPECT_EQ(job.Screen().find("S3cret"), std::string::npos) << job.Screen();
    EXPECT_NO_THROW(ServerFolder::Open(m_folder)->LoginCatalog().Authenticate("alice", "S3cret!pw"));
}

}  // namespace

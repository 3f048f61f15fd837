// No core dump of a program that reads passwords: killed by a signal that dumps core, it
// leaves no core file, where a program without that protection does leave one.
#include <dirent.h>

#include "tests/e2e/E2eFixture.h"

namespace {

using namespace e2e;

// A program on a pseudo-terminal in a working directory of its own, with the core size
// limit as high as it may go (the hard limit). The sanitizers' run time keeps its own
// programs from dumping core: it must not do the programs' work for them here.
std::string DumpCandidate(const fs::path& folder, const std::string& command) {
    return "cd " + Quote(folder.string()) +
           " && ulimit -c \"$(ulimit -H -c)\" && "
           "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}disable_coredump=0\" && exec " +
           command;
}

// Sends SIGABRT and waits for the end; the wait status.
int Abort(Terminal& program) {
    ::kill(program.Pid(), SIGABRT);
    return program.WaitStatus();
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

std::string CorePattern() {
    std::ifstream file("/proc/sys/kernel/core_pattern");
    std::string pattern;
    std::getline(file, pattern);
    return pattern;
}

class CoreDump : public UpgraderFixture {
public:
    void SetUp() override {
        const std::string pattern = CorePattern();
        if (pattern.starts_with("|"))
            GTEST_SKIP() << "core dumps go to the program " << pattern.substr(1) << ", not to a file to look for";
        if (pattern.find('/') != std::string::npos)
            GTEST_SKIP() << "core files go to " << pattern << ", not into the working directory";
        UpgraderFixture::SetUp();
        m_scratch = m_root / "scratch";
        fs::create_directories(m_scratch);
    }
    void TearDown() override {
        if (!m_root.empty()) UpgraderFixture::TearDown();
    }

    // A shell that kills itself with SIGABRT, in the same folder and set-up: it must leave a
    // core file there, or this machine writes none and the test cannot tell anything.
    void RequireThatTheSetUpWritesCores() {
        Terminal control(DumpCandidate(m_scratch, "sh -c 'echo ready; read line'"));
        ASSERT_TRUE(control.WaitFor("ready")) << control.Output();
        const int status = Abort(control);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
        const bool wroteCore = WCOREDUMP(status) && !Entries(m_scratch).empty();
        for (const auto& entry : fs::directory_iterator(m_scratch)) fs::remove_all(entry.path());
        if (!wroteCore)
            GTEST_SKIP() << "a shell killed by SIGABRT here wrote no core file into " << m_scratch << " (core_pattern "
                         << CorePattern() << "): the set-up cannot show a missing one";
    }

    void ExpectNoCore(Terminal& program) {
        const int status = Abort(program);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status << "\n" << program.Output();
        EXPECT_FALSE(WCOREDUMP(status));
        EXPECT_EQ(Entries(m_scratch), std::vector<std::string>{});
        for (const auto& entry : fs::directory_iterator(m_scratch)) fs::remove_all(entry.path());
    }

    fs::path m_scratch;
};

TEST_F(CoreDump, TheUpgraderKilledMidRunLeavesNoCore) {
    RequireThatTheSetUpWritesCores();
    if (IsSkipped() || HasFatalFailure()) return;
    // The run stops at its failure message, connected, with the passwords read and expanded.
    WriteManifest(
        "<DatabaseUpgrades><DatabaseVersion Version=\"24.0\"><DatabaseBuild Build=\"2300\"/>"
        "<DatabaseBuild Build=\"2310\"><SQL>ALTER TABLE [Missing] ADD [x] int -- $OrvaneAdminPwd$</SQL>"
        "</DatabaseBuild></DatabaseVersion></DatabaseUpgrades>");
    Terminal upgrader(DumpCandidate(m_scratch, UpgraderCommand("/Autorun")));
    ASSERT_TRUE(upgrader.WaitFor("Failed SQL: ALTER TABLE [Missing] ADD [x] int -- ********")) << upgrader.Output();
    ExpectNoCore(upgrader);
}

TEST_F(CoreDump, TheToolsKilledAtTheirPasswordPromptLeaveNoCore) {
    RequireThatTheSetUpWritesCores();
    if (IsSkipped() || HasFatalFailure()) return;
    struct Case {
        std::string command;
        const char* prompt;
    };
    const Case cases[] = {
        {Quote(DBU_LOCALSERVER) + " add-login " + Quote(Server()) + " NewLogin", "Password for login 'NewLogin': "},
        {Environment() + Quote(DBU_UPGRADER_CONFIG) + " hash-generation-password", "Generation password: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Terminal tool(DumpCandidate(m_scratch, c.command));
        ASSERT_TRUE(tool.WaitFor(c.prompt)) << tool.Output();
        tool.Type("half-typed");
        ExpectNoCore(tool);
    }
}

}  // namespace

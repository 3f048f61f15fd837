// Build-script generation and security creation as a user runs them.
#include <sys/stat.h>

#include "tests/e2e/E2eFixture.h"

namespace {

using namespace e2e;

constexpr const char* kGenerationPassword = "Gen-pw-1";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Modes : public UpgraderFixture {
public:
    void SetUp() override {
        UpgraderFixture::SetUp();
        // The administrator's own step: the tool prints the line for the deployment's settings.
        Outcome hash = RunCommand(std::string("echo ") + kGenerationPassword + " | " + Quote(DBU_UPGRADER_CONFIG) +
                                  " hash-generation-password 2>/dev/null");
        ASSERT_EQ(hash.exitCode, 0);
        ASSERT_EQ(hash.output.rfind("GenerationPassword=$argon2id$", 0), 0u) << hash.output;
        EXPECT_EQ(hash.output.find(kGenerationPassword), std::string::npos);
        WriteFile(m_root / "etc" / "Orvane" / "DatabaseUpgrader.conf", "[General]\n" + hash.output,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    }
    // Answers the build-script dialog on the terminal: password, build, hosting, OK.
    static void FillBuildScriptDialog(Terminal& terminal) {
        // the form shows "Password: []" first; typed before the prompt itself, the password
        // would be echoed while the terminal still echoes
        ASSERT_TRUE(terminal.WaitFor("Password: []")) << terminal.Output();
        ASSERT_TRUE(terminal.WaitFor("Password: ")) << terminal.Output();
        terminal.Type(std::string(kGenerationPassword) + "\r");
        ASSERT_TRUE(terminal.WaitFor("Build to upgrade from: ")) << terminal.Output();
        terminal.Type("2300\r");
        ASSERT_TRUE(terminal.WaitFor("Script For Hosting? [y/n]")) << terminal.Output();
        terminal.Type("n\r");
        ASSERT_TRUE(terminal.WaitFor("(Enter = OK): ")) << terminal.Output();
        terminal.Type("\r");
    }
};

TEST_F(Modes, TheScriptGoesToAPrivateFileAndTheDatabaseIsNotChanged) {
    const fs::path script = m_root / "out" / "upgrade.sql";
    fs::create_directories(script.parent_path());
    Terminal terminal(UpgraderCommand("/GenerateScript /ScriptFile:" + Quote(script.string())));
    FillBuildScriptDialog(terminal);
    ASSERT_TRUE(terminal.WaitFor("Script generated and written to '" + script.string() + "'.")) << terminal.Output();
    terminal.Type("\r");
    EXPECT_EQ(terminal.Wait(), 0) << terminal.Output();
    EXPECT_EQ(terminal.Output().find(kGenerationPassword), std::string::npos);

    struct stat st {};
    ASSERT_EQ(::stat(script.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = ReadText(script);
    EXPECT_EQ(
        text.rfind("-- Script to updgrade Korbex From Build Number 2300 to 2400\r\n\r\nUSE [Ruriduzi]\r\nGO\r\n", 0),
        0u)
        << text;
    const std::string tail =
        "update Version set Version = '24.0', nBuild=2400\r\nGO\r\nUPDATE [USER] SET bViewWhatsNew=1\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_NE(text.find("ALTER TABLE [Client] ADD [strTaxReference] nvarchar(20) NULL\r\nGO\r\n"), std::string::npos);
    EXPECT_EQ(Query("SELECT [Version], [nBuild] FROM [Version]"), "Version\tnBuild\n23.0\t2300\n");
}

TEST_F(Modes, OnTheConsoleTheScriptGoesToStandardOutputAndEverythingElseToStderr) {
    const fs::path out = m_root / "stdout.sql";
    Terminal terminal(UpgraderCommand("/GenerateScript") + " > " + Quote(out.string()));
    FillBuildScriptDialog(terminal);
    ASSERT_TRUE(terminal.WaitFor("Script generated and written to standard output.")) << terminal.Output();
    terminal.Type("\r");
    EXPECT_EQ(terminal.Wait(), 0) << terminal.Output();
    const std::string text = ReadText(out);
    EXPECT_EQ(text.rfind("-- Script to updgrade Korbex From Build Number 2300 to 2400\r\n", 0), 0u) << text;
    EXPECT_EQ(text.find("Generate Build Script"), std::string::npos);  // the dialog stayed on the terminal
}

TEST_F(Modes, WithoutATerminalTheBuildScriptDialogIsAnsweredByNobodyAndSaysSo) {
    Outcome run = Upgrader("/GenerateScript");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("== Generate Build Script =="), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Nobody is here to type the generation password: no script was generated."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Script generated"), std::string::npos) << run.output;
    EXPECT_NE(
        run.output.find("\nOutcome: stopped (nobody answered the build-script dialog; no script was generated)\n"),
        std::string::npos)
        << run.output;
}

TEST_F(Modes, ThePasswordOfSecurityCreationIsNotInTheProcessArguments) {
    // A wrong password: the program waits at its error message, with its arguments parsed.
    Terminal terminal("exec " + UpgraderCommand("/CreateSecurity /SQLLogin:QuillexAdmin /SQLPwd:Wr0ng-secret"));
    ASSERT_TRUE(terminal.WaitFor("Login failed for user 'QuillexAdmin'.")) << terminal.Output();
    const std::string cmdline = ReadText("/proc/" + std::to_string(terminal.Pid()) + "/cmdline");
    EXPECT_NE(cmdline.find("/SQLLogin:QuillexAdmin"), std::string::npos) << cmdline;
    EXPECT_NE(cmdline.find("/SQLPwd:"), std::string::npos);
    EXPECT_EQ(cmdline.find("Wr0ng-secret"), std::string::npos);
    terminal.Type("\r");
    EXPECT_EQ(terminal.Wait(), 1);
    EXPECT_EQ(terminal.Output().find("Wr0ng-secret"), std::string::npos);
}

TEST_F(Modes, SecurityCreationLogsInWithThePasswordFromTheEnvironment) {
    Outcome run = RunCommand("DBUPGRADER_SQLPWD=" + std::string(kPassword) + " " +
                             UpgraderCommand("/CreateSecurity /SQLLogin:QuillexAdmin") + " </dev/null");
    // The login is accepted, and the run says what it made.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Database Upgrader: Security was created on the database 'Quillex': the security "
                              "procedure ran and made the logins of the data source (QuillexUser, QuillexAdmin, "
                              "QuillexDM), their database users, roles and grants."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\nOutcome: security-created (database Quillex; logins QuillexUser, QuillexAdmin, "
                              "QuillexDM)\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find(kPassword), std::string::npos);

    Outcome refused = RunCommand(UpgraderCommand("/CreateSecurity /SQLLogin:QuillexAdmin") + " </dev/null");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("Login failed for user 'QuillexAdmin'."), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("\nOutcome: error\n"), std::string::npos) << refused.output;
}

}  // namespace

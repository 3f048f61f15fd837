#include "platform/win32/TerminalEchoOff.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/platform/TerminalJob.h"

namespace {

// A password prompt: echo off, the prompt, one line read. Exit code 0 when a line came.
int Prompt() {
    dbu::TerminalEchoOff quiet(STDIN_FILENO);
    [[maybe_unused]] ssize_t shown = write(STDOUT_FILENO, "Secret: ", 8);
    char line[256];
    const ssize_t n = read(STDIN_FILENO, line, sizeof line);
    return n > 0 ? 0 : 1;
}

bool AtThePromptWithoutEcho(TerminalJob& job) {
    return job.WaitForScreen("Secret: ") && !job.EchoOn();
}

struct EndingCase {
    const char* name;
    const char* key;  // typed at the prompt; none: the signal is sent
    int signal;
};

class EchoAfterSignalTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EchoAfterSignalTest, TheTerminalEchoesAgainAndTheProcessDiesOfTheSignal) {
    TerminalJob job(Prompt);
    ASSERT_TRUE(job.Started());
    ASSERT_TRUE(AtThePromptWithoutEcho(job)) << job.Screen();
    if (GetParam().key)
        job.Type(GetParam().key);
    else
        job.Signal(GetParam().signal);
    const auto state = job.NextState();
    ASSERT_TRUE(state);
    ASSERT_TRUE(WIFSIGNALED(*state)) << "state " << *state;
    EXPECT_EQ(WTERMSIG(*state), GetParam().signal);
    EXPECT_TRUE(job.EchoOn());
}

INSTANTIATE_TEST_SUITE_P(Cases, EchoAfterSignalTest,
                         ::testing::Values(EndingCase{"CtrlC", "\x03", SIGINT},
                                           EndingCase{"CtrlBackslash", "\x1c", SIGQUIT},
                                           EndingCase{"Terminate", nullptr, SIGTERM},
                                           EndingCase{"HangUp", nullptr, SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalEchoOffTest, EchoIsOnWhileStoppedAndOffAgainOnContinue) {
    TerminalJob job(Prompt);
    ASSERT_TRUE(job.Started());
    ASSERT_TRUE(AtThePromptWithoutEcho(job)) << job.Screen();
    job.Type("\x1a");  // Ctrl-Z
    auto state = job.NextState();
    ASSERT_TRUE(state && WIFSTOPPED(*state)) << "state " << state.value_or(-1);
    EXPECT_EQ(WSTOPSIG(*state), SIGTSTP);
    EXPECT_TRUE(job.EchoOn());
    job.Signal(SIGCONT);  // fg
    state = job.NextState();
    ASSERT_TRUE(state && WIFCONTINUED(*state)) << "state " << state.value_or(-1);
    ASSERT_TRUE(job.WaitForEcho(false));
    job.Type("hunter2\n");  // the read at the prompt went on
    state = job.NextState();
    ASSERT_TRUE(state && WIFEXITED(*state)) << "state " << state.value_or(-1);
    EXPECT_EQ(WEXITSTATUS(*state), 0);
    EXPECT_EQ(job.Screen().find("hunter2"), std::string::npos) << job.Screen();
    EXPECT_TRUE(job.EchoOn());
}

TEST(TerminalEchoOffTest, AnIgnoredSignalStaysIgnored) {
    TerminalJob job([] {
        signal(SIGHUP, SIG_IGN);  // as under nohup
        return Prompt();
    });
    ASSERT_TRUE(job.Started());
    ASSERT_TRUE(AtThePromptWithoutEcho(job)) << job.Screen();
    job.Signal(SIGHUP);
    job.Type("line\n");
    const auto state = job.NextState();
    ASSERT_TRUE(state && WIFEXITED(*state)) << "state " << state.value_or(-1);
    EXPECT_EQ(WEXITSTATUS(*state), 0);
    EXPECT_TRUE(job.EchoOn());
}

void ReportEcho(int) {
    termios state{};
    const bool echo = tcgetattr(STDIN_FILENO, &state) == 0 && (state.c_lflag & ECHO);
    const char* text = echo ? "[handler: echo on]" : "[handler: echo off]";
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, text, std::strlen(text));
}

TEST(TerminalEchoOffTest, TheProgramsOwnHandlerRunsWithEchoOnAndThePromptGoesOnWithout) {
    TerminalJob job([] {
        struct sigaction own {};
        own.sa_handler = ReportEcho;
        own.sa_flags = SA_RESTART;
        sigemptyset(&own.sa_mask);
        sigaction(SIGINT, &own, nullptr);
        return Prompt();
    });
    ASSERT_TRUE(job.Started());
    ASSERT_TRUE(AtThePromptWithoutEcho(job)) << job.Screen();
    job.Type("\x03");
    ASSERT_TRUE(job.WaitForScreen("[handler: echo on]")) << job.Screen();
    ASSERT_TRUE(job.WaitForEcho(false));
    job.Type("hunter2\n");
    const auto state = job.NextState();
    ASSERT_TRUE(state && WIFEXITED(*state)) << "state " << state.value_or(-1);
    EXPECT_EQ(job.Screen().find("hunter2"), std::string::npos) << job.Screen();
    EXPECT_TRUE(job.EchoOn());
}

}  // namespace

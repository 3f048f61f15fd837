#include "platform/win32/ProcessHardening.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Runs in a child, so that the test program itself stays as it was: the child's state after
// the call, then what a program it starts finds as its core limits.
std::string StateAfterDisablingCoreDumps() {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const bool dumpableBefore = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1;
        const bool done = dbu::DisableCoreDumps();
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        const std::string state = std::string(dumpableBefore ? "dumpable" : "not dumpable") + " before; returned " +
                                  (done ? "true" : "false") + "; dumpable " +
                                  std::to_string(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)) + "; core limit " +
                                  std::to_string(core.rlim_cur) + "/" + std::to_string(core.rlim_max) + "\n";
        [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, state.data(), state.size());
        execl("/bin/sh", "sh", "-c", "echo started: $(ulimit -S -c)/$(ulimit -H -c)", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    waitpid(child, nullptr, 0);
    return text;
}

TEST(ProcessHardening, TheProcessIsNotDumpableAndNothingItStartsMayWriteACore) {
    EXPECT_EQ(StateAfterDisablingCoreDumps(),
              "dumpable before; returned true; dumpable 0; core limit 0/0\nstarted: 0/0\n");
}

}  // namespace

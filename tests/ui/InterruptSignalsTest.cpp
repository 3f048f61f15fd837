/*
 * Checks that InterruptSignals turns a raised signal into the right callback on the UI thread, and
 * that destroying it puts the earlier handlers back. The fixture provides a console front end on
 * two pipes, whose queue delivers the callbacks while the test waits. OutsideHandlers has to be
 * installed before InterruptSignals, because its counting handler is what must be found again
 * afterwards.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/ui/InterruptSignals.h"
#include "platform/ui/console/ConsoleFrontEnd.h"

namespace {

using dbu::ui::ConsoleFrontEnd;
using dbu::ui::ConsoleStreams;
using dbu::ui::FrontEndScope;
using dbu::ui::InterruptSignals;

// A signal handler can portably write only a few kinds of object, and volatile sig_atomic_t is one
// of them.
volatile sig_atomic_t g_outsideHandlerCalls = 0;
void OutsideHandler(int) {
    g_outsideHandlerCalls = g_outsideHandlerCalls + 1;
}

// The handlers the process had before: a handler of the test's own for each signal.
class OutsideHandlers {
public:
    OutsideHandlers() {
        struct sigaction action {};
        action.sa_handler = &OutsideHandler;
        sigemptyset(&action.sa_mask);
        // Keeps the previous action of each signal, which the destructor restores by the same
        // index.
        for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &m_saved[i]);
    }
    ~OutsideHandlers() {
        for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &m_saved[i], nullptr);
    }
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

private:
    struct sigaction m_saved[3]{};
};

// A queue with nobody at a terminal: input from a pipe nobody writes to, output to a pipe.
class Signals : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(m_input), 0);
        ASSERT_EQ(pipe(m_output), 0);
        m_frontEnd = std::make_unique<ConsoleFrontEnd>(ConsoleStreams{m_input[0], m_output[1]});
        m_scope = std::make_unique<FrontEndScope>(*m_frontEnd);
    }
    void TearDown() override {
        // The reverse of SetUp: the scope refers to the front end, and the front end uses the
        // pipes, so the descriptors are closed last.
        m_scope.reset();
        m_frontEnd.reset();
        for (int fd : {m_input[0], m_input[1], m_output[0], m_output[1]}) close(fd);
    }

    int m_input[2] = {-1, -1};
    int m_output[2] = {-1, -1};
    std::unique_ptr<ConsoleFrontEnd> m_frontEnd;
    std::unique_ptr<FrontEndScope> m_scope;
};

TEST_F(Signals, CtrlCInterruptsAndATerminationOrHangUpTerminatesOnTheUiThread) {
    struct Case {
        const char* name;
        int signal;
        bool terminates;
    };
    const Case cases[] = {{"SIGINT", SIGINT, false}, {"SIGTERM", SIGTERM, true}, {"SIGHUP", SIGHUP, true}};
    OutsideHandlers outside;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case ended with a call to the outside handler, so the count starts again
        // here.
        g_outsideHandlerCalls = 0;
        int interrupts = 0;
        int terminations = 0;
        bool onUiThread = true;
        {
            InterruptSignals signals(
                [&] {
                    ++interrupts;
                    onUiThread = onUiThread && m_frontEnd->IsUiThread();
                },
                [&] {
                    ++terminations;
                    onUiThread = onUiThread && m_frontEnd->IsUiThread();
                });
            ASSERT_TRUE(signals.IsInstalled());
            ASSERT_EQ(::raise(c.signal), 0);
            // Waits for either callback, so that a signal sent to the wrong one fails the counts
            // below instead of hanging.
            m_frontEnd->WaitUntil([&] { return interrupts + terminations > 0; });
        }
        EXPECT_EQ(interrupts, c.terminates ? 0 : 1);
        EXPECT_EQ(terminations, c.terminates ? 1 : 0);
        EXPECT_TRUE(onUiThread);
        EXPECT_EQ(g_outsideHandlerCalls, 0);
        // Once it is gone, each signal goes where it went before.
        for (int signal : OutsideHandlers::kSignals) {
            struct sigaction current {};
            ASSERT_EQ(::sigaction(signal, nullptr, &current), 0);
            EXPECT_EQ(current.sa_handler, &OutsideHandler) << signal;
        }
        // raise returns after the handler has run, so the count can be checked without waiting.
        ASSERT_EQ(::raise(c.signal), 0);
        EXPECT_EQ(g_outsideHandlerCalls, 1);
    }
}

}  // namespace

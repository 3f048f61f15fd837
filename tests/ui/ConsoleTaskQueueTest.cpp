/*
 * Runs the shared task queue checks against a console front end that has no terminal. The fixture
 * opens the descriptors, Make builds a front end on them, and two tests hand the checks its
 * WaitUntil to run the queue, while the last hands over Make itself.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "platform/ui/console/ConsoleFrontEnd.h"
#include "tests/ui/TaskQueueChecks.h"

namespace {

using dbu::ui::ConsoleFrontEnd;
using dbu::ui::ConsoleStreams;

// No terminal: the front end reads a pipe nobody writes to and writes to /dev/null.
class ConsoleTaskQueue : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(m_input), 0);
        // A duplicate, so that TearDown can close it and leave the process's own stderr open.
        m_output = dup(STDERR_FILENO);
        ASSERT_GE(m_output, 0);
    }
    void TearDown() override {
        close(m_input[0]);
        close(m_input[1]);
        close(m_output);
    }
    std::unique_ptr<ConsoleFrontEnd> Make() const {
        return std::make_unique<ConsoleFrontEnd>(ConsoleStreams{m_input[0], m_output});
    }

    // -1 until SetUp fills them: TearDown also runs after a failed SetUp, and close(-1) merely
    // returns an error.
    int m_input[2] = {-1, -1};
    int m_output = -1;
};

TEST_F(ConsoleTaskQueue, MixedTasksRunInOrder) {
    auto frontEnd = Make();
    dbu::ui::checks::MixedTasksRunInOrder(*frontEnd, [&](const auto& done) { frontEnd->WaitUntil(done); });
}

TEST_F(ConsoleTaskQueue, UnhurriedTasksAloneAllRun) {
    auto frontEnd = Make();
    dbu::ui::checks::UnhurriedTasksAloneAllRun(*frontEnd, [&](const auto& done) { frontEnd->WaitUntil(done); });
}

TEST_F(ConsoleTaskQueue, QueuedTasksAreDroppedAtTheEnd) {
    dbu::ui::checks::QueuedTasksAreDroppedAtTheEnd([this] { return Make(); });
}

}  // namespace

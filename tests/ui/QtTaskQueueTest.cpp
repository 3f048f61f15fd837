#include <QCoreApplication>
#include <QEventLoop>
#include <memory>

#include "tests/ui/QtUiTest.h"
#include "tests/ui/TaskQueueChecks.h"

namespace {

class QtTaskQueue : public QtUiTest {
protected:
    // Every task reaches the UI thread as an event or a timer, so the state is looked at
    // after each.
    static void RunUntil(const std::function<bool()>& done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

TEST_F(QtTaskQueue, MixedTasksRunInOrder) {
    dbu::ui::checks::MixedTasksRunInOrder(*s_frontEnd, RunUntil);
}

TEST_F(QtTaskQueue, UnhurriedTasksAloneAllRun) {
    dbu::ui::checks::UnhurriedTasksAloneAllRun(*s_frontEnd, RunUntil);
}

TEST_F(QtTaskQueue, QueuedTasksAreDroppedAtTheEnd) {
    dbu::ui::checks::QueuedTasksAreDroppedAtTheEnd([] { return std::make_unique<dbu::ui::QtFrontEnd>(); });
}

}  // namespace

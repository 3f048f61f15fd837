#include <gtest/gtest.h>

#include <memory>

#include "tests/run/HeadlessFrontEnd.h"
#include "tests/ui/TaskQueueChecks.h"

namespace {

// The runner's tests read the bar through this front end's queue: it keeps the same order.
TEST(HeadlessTaskQueue, MixedTasksRunInOrder) {
    HeadlessFrontEnd frontEnd;
    dbu::ui::checks::MixedTasksRunInOrder(frontEnd, [&](const auto& done) { frontEnd.RunUntil(done); });
}

TEST(HeadlessTaskQueue, UnhurriedTasksAloneAllRun) {
    HeadlessFrontEnd frontEnd;
    dbu::ui::checks::UnhurriedTasksAloneAllRun(frontEnd, [&](const auto& done) { frontEnd.RunUntil(done); });
}

TEST(HeadlessTaskQueue, QueuedTasksAreDroppedAtTheEnd) {
    dbu::ui::checks::QueuedTasksAreDroppedAtTheEnd([] { return std::make_unique<HeadlessFrontEnd>(); });
}

}  // namespace

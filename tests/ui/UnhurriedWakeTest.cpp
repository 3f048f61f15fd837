#include <gtest/gtest.h>

#include "platform/ui/UnhurriedWake.h"

namespace {

using dbu::ui::UnhurriedWake;

// An idle UI thread sleeps until woken; a stream of unhurried tasks wakes it once, after
// which it looks by itself until a look finds nothing.
TEST(UnhurriedWake, WakesOnceAStreamAndLeavesAnIdleThreadAsleep) {
    UnhurriedWake wake;
    EXPECT_FALSE(wake.LooksAgain());  // no timed wake-ups before any unhurried task
    EXPECT_TRUE(wake.WakeFor());
    EXPECT_FALSE(wake.WakeFor());
    EXPECT_TRUE(wake.LooksAgain());
    wake.Looked(false);  // found tasks: looks again, so the next task wakes nothing
    EXPECT_TRUE(wake.LooksAgain());
    EXPECT_FALSE(wake.WakeFor());
    wake.Looked(true);  // found none: sleeps until woken, and the next task wakes it
    EXPECT_FALSE(wake.LooksAgain());
    EXPECT_TRUE(wake.WakeFor());
}

}  // namespace

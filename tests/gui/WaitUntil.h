#pragma once

#include <chrono>
#include <thread>

namespace gui {

// Looks at a state again and again until it holds; false when it did not within the limit
// (which only bounds a run that went wrong: a state that comes is seen as it comes).
template <typename Ready>
bool WaitUntil(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace gui

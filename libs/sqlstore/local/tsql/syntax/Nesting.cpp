#include "libs/sqlstore/local/tsql/syntax/Nesting.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::tsql {

namespace {

// What the work below the deepest level needs (SQLite's prepare and step, our functions in it).
constexpr std::uintptr_t kStackReserve = 64 * 1024;

thread_local int t_depth = 0;
thread_local int t_peak = 0;  // the deepest t_depth since the innermost NestingPeak began

// The lowest address this thread's stack may reach (it grows down), or 0 when unknown.
std::uintptr_t StackLimit() {
    thread_local const std::uintptr_t limit = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return std::uintptr_t{0};
        void* lowest = nullptr;
        std::size_t size = 0;
        const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
        pthread_attr_destroy(&attributes);
        return known ? reinterpret_cast<std::uintptr_t>(lowest) : std::uintptr_t{0};
    }();
    return limit;
}

}  // namespace

void NestedTooDeeply() {
    throw errors::NestingTooDeep();
}

NestingLevel::NestingLevel(int levels) {
    while (m_levels < levels) Deeper();
}

NestingLevel::~NestingLevel() {
    t_depth -= m_levels;
}

void NestingLevel::Deeper() {
    if (t_depth >= kMaxNestingDepth) NestedTooDeeply();
    // A thread with a small stack reaches its end before our depth: stop short of it.
    const std::uintptr_t limit = StackLimit();
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (limit != 0 && here < limit + kStackReserve) NestedTooDeeply();
    ++t_depth;
    ++m_levels;
    if (t_depth > t_peak) t_peak = t_depth;
}

int NestingDepth() {
    return t_depth;
}

NestingPeak::NestingPeak() : m_base(t_depth), m_outerPeak(t_peak) {
    t_peak = t_depth;
}

NestingPeak::~NestingPeak() {
    if (m_outerPeak > t_peak) t_peak = m_outerPeak;
}

int NestingPeak::Levels() const {
    return t_peak - m_base;
}

}  // namespace sqlstore::local::tsql

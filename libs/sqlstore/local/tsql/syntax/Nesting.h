#pragma once

#include "libs/sqlstore/engine/Engine.h"

namespace sqlstore::local::tsql {

// SQL Server's own limits.
inline constexpr int kMaxCaseNesting = 10;
inline constexpr int kMaxSubqueryNesting = 32;
// Our own: the parser's, the translator's and the executor's recursion on one thread, counted
// together (dynamic SQL parses and runs on top of the statement that started it). A thread
// whose stack ends sooner (a small one, the sanitizers' larger frames) stops where it ends.
inline constexpr int kMaxNestingDepth = 128;

// "Some part of your SQL statement is nested too deeply." (191)
[[noreturn]] void NestedTooDeeply();

// One level of recursion held for its lifetime; throws NestedTooDeeply past kMaxNestingDepth
// or near the end of the thread's stack.
class NestingLevel {
public:
    NestingLevel() : NestingLevel(1) {}
    explicit NestingLevel(int levels);
    ~NestingLevel();
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    void Deeper();

    int m_levels = 0;
};

// The levels this thread holds now.
int NestingDepth();

// The deepest this thread goes below the level it was at when this was made, while it lives.
class NestingPeak {
public:
    NestingPeak();
    ~NestingPeak();
    NestingPeak(const NestingPeak&) = delete;
    NestingPeak& operator=(const NestingPeak&) = delete;
    int Levels() const;

private:
    int m_base = 0;
    int m_outerPeak = 0;
};

}  // namespace sqlstore::local::tsql

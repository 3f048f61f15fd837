#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui/FrontEnd.h"

// What every front end's task queue promises, checked on the front end given, whose UI
// thread (the caller's) carries out tasks in runUntil until its condition holds.
namespace dbu::ui::checks {

using RunUntil = std::function<void(const std::function<bool()>&)>;

enum class How { Post, PostUnhurried, Send };

inline void Queue(FrontEnd& frontEnd, How how, std::function<void()> task) {
    switch (how) {
        case How::Post:
            frontEnd.Post(std::move(task));
            break;
        case How::PostUnhurried:
            frontEnd.PostUnhurried(std::move(task));
            break;
        case How::Send:
            frontEnd.Send(std::move(task));
            break;
    }
}

// A worker's tasks, queued every way in turn, run on the UI thread in the order queued; when
// a Send returns, every task queued before it (an unhurried one too) has run.
inline void MixedTasksRunInOrder(FrontEnd& frontEnd, const RunUntil& runUntil) {
    constexpr int kTasks = 300;
    const How kinds[] = {How::PostUnhurried, How::PostUnhurried, How::Send, How::Post, How::PostUnhurried};
    std::vector<int> ran;  // on the UI thread only
    std::vector<int> ranWhenSendReturned;
    std::atomic<int> count{0};
    const std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<bool> offUiThread{false};
    std::thread worker([&] {
        for (int i = 0; i < kTasks; ++i) {
            const How how = kinds[static_cast<std::size_t>(i) % std::size(kinds)];
            Queue(frontEnd, how, [&, i] {
                if (std::this_thread::get_id() != uiThread) offUiThread = true;
                ran.push_back(i);
                ++count;
            });
            if (how == How::Send) ranWhenSendReturned.push_back(count.load());
        }
    });
    runUntil([&] { return count.load() == kTasks; });
    worker.join();
    std::vector<int> expected(kTasks);
    for (int i = 0; i < kTasks; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(ran, expected);
    EXPECT_FALSE(offUiThread.load());
    std::vector<int> expectedAtSends;
    for (int i = 0; i < kTasks; ++i)
        if (kinds[static_cast<std::size_t>(i) % std::size(kinds)] == How::Send) expectedAtSends.push_back(i + 1);
    EXPECT_EQ(ranWhenSendReturned, expectedAtSends);
}

// Unhurried tasks with nothing else queued are all run: each alone, the worker waiting for
// it (so some arrive while the UI thread is about to look by itself, others once it sleeps
// until woken), and then a burst.
inline void UnhurriedTasksAloneAllRun(FrontEnd& frontEnd, const RunUntil& runUntil) {
    constexpr int kAlone = 40;
    constexpr int kBurst = 200;
    std::atomic<int> count{0};
    std::thread worker([&] {
        for (int i = 0; i < kAlone; ++i) {
            auto ran = std::make_shared<std::promise<void>>();
            std::future<void> done = ran->get_future();
            frontEnd.PostUnhurried([&count, ran] {
                ++count;
                ran->set_value();
            });
            done.wait();
        }
        for (int i = 0; i < kBurst; ++i) frontEnd.PostUnhurried([&count] { ++count; });
    });
    runUntil([&] { return count.load() == kAlone + kBurst; });
    worker.join();
    EXPECT_EQ(count.load(), kAlone + kBurst);
}

// A front end ended with tasks still queued does not run them, posted either way, and lets
// go of what they hold.
template <typename MakeFrontEnd>
void QueuedTasksAreDroppedAtTheEnd(const MakeFrontEnd& make) {
    for (How how : {How::Post, How::PostUnhurried}) {
        SCOPED_TRACE(how == How::Post ? "Post" : "PostUnhurried");
        auto held = std::make_shared<int>(0);
        bool ran = false;
        {
            auto frontEnd = make();
            std::thread([&] { Queue(*frontEnd, how, [held, &ran] { ran = true; }); }).join();
            EXPECT_EQ(held.use_count(), 2);
        }
        EXPECT_FALSE(ran);
        EXPECT_EQ(held.use_count(), 1);
    }
}

}  // namespace dbu::ui::checks

// The pool's job in two halves: the threads take the parts while the caller does
// work of its own, and Wait returns when every part has run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "thread_pool.h"

TEST(ThreadPool, PartsRunWhileTheCallerWorks)
{
    ThreadPool pool(3);
    if (pool.Threads() < 2)
        GTEST_SKIP() << "no thread besides the caller could be started";
    std::vector<std::atomic<int>> runs(16);
    std::atomic<int> done{0};
    const std::function<void(std::size_t)> task = [&](std::size_t part) {
        ++runs[part];
        ++done;
    };
    pool.Start(runs.size(), task);
    // The caller takes no part before it waits: every part that has run by now
    // ran on another thread.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (done.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_GT(done.load(), 0);
    pool.Wait();
    for (const auto& count : runs)
        EXPECT_EQ(count.load(), 1);
    pool.Wait();  // no job: returns at once
}

TEST(ThreadPool, WaitRethrowsAndThePoolGoesOn)
{
    ThreadPool pool(3);
    std::atomic<int> ran{0};
    const std::function<void(std::size_t)> failing = [&](std::size_t part) {
        ++ran;
        if (part == 2)
            throw std::runtime_error("part 2");
    };
    pool.Start(5, failing);
    EXPECT_THROW(pool.Wait(), std::runtime_error);
    EXPECT_EQ(ran.load(), 5);
    std::atomic<int> again{0};
    pool.Run(4, [&](std::size_t) { ++again; });
    EXPECT_EQ(again.load(), 4);
}

// One thread that runs tasks one after another in the order they are handed to
// it, while the caller goes on: output that must keep its order (the runner's log
// on standard output) written while the run goes on. It belongs to the program's
// threads (thread_pool.h) and takes no part in the pool's jobs, so the pool stays
// free for them meanwhile.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class OrderedTasks {
public:
    // The thread starts with the first task; where the system refuses it, every
    // task runs at once on the caller's thread.
    OrderedTasks() = default;
    // Runs what is left, then ends the thread.
    ~OrderedTasks();
    OrderedTasks(const OrderedTasks&) = delete;
    OrderedTasks& operator=(const OrderedTasks&) = delete;

    // Hands over a task; a task must not throw.
    void Post(std::function<void()> task);
    // Waits until at most `pending` tasks are left (queued or running).
    void WaitUntilAtMost(std::size_t pending);
    void Wait() { WaitUntilAtMost(0); }

private:
    void Work();

    std::thread thread_;
    bool started_ = false, unstartable_ = false;
    std::mutex mutex_;
    std::condition_variable posted_, done_;
    std::deque<std::function<void()>> tasks_;
    std::size_t pending_ = 0;  // queued and running
    bool stop_ = false;
};

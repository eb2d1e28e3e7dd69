/*
 * A queue under one mutex links the callers with a single thread, which takes tasks from the front
 * and runs them unlocked. The count of pending tasks falls after a task has run, so waiters also
 * wait for the running one.
 */
#include "ordered_tasks.h"

#include <system_error>

OrderedTasks::~OrderedTasks()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    posted_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void OrderedTasks::Post(std::function<void()> task)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!started_ && !unstartable_) {
        try {
            thread_ = std::thread([this] { Work(); });
            started_ = true;
        } catch (const std::system_error&) {
            unstartable_ = true;
        }
    }
    if (unstartable_) {
        // Unlocked first, so that the task may itself call Post.
        lock.unlock();
        task();
        return;
    }
    tasks_.push_back(std::move(task));
    ++pending_;
    lock.unlock();
    posted_.notify_one();
}

void OrderedTasks::WaitUntilAtMost(std::size_t pending)
{
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ <= pending; });
}

void OrderedTasks::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        posted_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        // Tests the queue, not stop_: tasks still queued at destruction run first.
        if (tasks_.empty())
            return;  // stopped, and nothing left
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        // Destroys what the task captured before it counts as done, and outside the lock.
        task = nullptr;
        lock.lock();
        --pending_;
        done_.notify_all();
    }
}

#include "thread_pool.h"

#include <algorithm>
#include <system_error>

#include "usable_threads.h"

ThreadPool::ThreadPool(std::size_t threads)
{
    workers_.reserve(threads > 1 ? threads - 1 : 0);
    try {
        while (workers_.size() + 1 < threads)
            workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // No more threads to be had: the pool works with those it has.
    }
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void ThreadPool::RunParts(std::unique_lock<std::mutex>& lock)
{
    // Parts are taken one at a time under the lock; a task runs without it.
    while (task_ && nextPart_ < parts_) {
        const std::size_t part = nextPart_++;
        const std::function<void(std::size_t)>& task = *task_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            task(part);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure)
            failures_[part] = failure;
        if (++doneParts_ == parts_)
            finished_.notify_all();
    }
}

void ThreadPool::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || (task_ && nextPart_ < parts_); });
        if (stop_)
            return;
        RunParts(lock);
    }
}

void ThreadPool::Begin(std::size_t parts, const std::function<void(std::size_t)>* task)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_.assign(parts, nullptr);
        task_ = task;
        parts_ = parts;
        nextPart_ = doneParts_ = 0;
    }
    // As many threads as there are parts for them (Run's caller takes one): waking
    // the others costs the caller and the system for nothing.
    const std::size_t wake = task == &startedTask_ ? parts : parts - 1;
    if (wake >= workers_.size())
        wake_.notify_all();
    else
        for (std::size_t k = 0; k < wake; ++k)
            wake_.notify_one();
}

void ThreadPool::Run(std::size_t parts, const std::function<void(std::size_t)>& task)
{
    if (parts == 0)
        return;
    Begin(parts, &task);
    Wait();
}

void ThreadPool::Start(std::size_t parts, std::function<void(std::size_t)> task)
{
    if (parts == 0)
        return;
    startedTask_ = std::move(task);
    Begin(parts, &startedTask_);
}

void ThreadPool::Wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!task_)
        return;
    RunParts(lock);
    // A worker that has taken a part holds the task until it counts it done.
    finished_.wait(lock, [&] { return doneParts_ == parts_; });
    task_ = nullptr;
    std::vector<std::exception_ptr> failures;
    failures.swap(failures_);
    lock.unlock();
    startedTask_ = nullptr;
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

std::size_t SharedThreadPoolThreads() { return std::min<std::size_t>(UsableThreadCount(), 64); }

namespace {
std::atomic<bool> sharedPoolStarted{false};
}

ThreadPool& SharedThreadPool()
{
    static ThreadPool pool(SharedThreadPoolThreads());
    sharedPoolStarted.store(true, std::memory_order_relaxed);
    return pool;
}

bool SharedThreadPoolStarted() { return sharedPoolStarted.load(std::memory_order_relaxed); }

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

void ThreadPool::RunPart(Job& job, std::unique_lock<std::mutex>& lock)
{
    // A part is taken under the lock; its task runs without it.
    const std::size_t part = job.nextPart++;
    const std::function<void(std::size_t)>& task = *job.task;
    lock.unlock();
    std::exception_ptr failure;
    try {
        task(part);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    if (failure)
        job.failures[part] = failure;
    if (++job.doneParts == job.parts)
        finished_.notify_all();
}

void ThreadPool::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || jobs_[0].Open() || jobs_[1].Open(); });
        if (stop_)
            return;
        // One part at a time, the main job's first.
        RunPart(jobs_[0].Open() ? jobs_[0] : jobs_[1], lock);
    }
}

void ThreadPool::Begin(Job& job, std::size_t parts, const std::function<void(std::size_t)>* task)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job.failures.assign(parts, nullptr);
        job.task = task;
        job.parts = parts;
        job.nextPart = job.doneParts = 0;
    }
    // As many threads as there are parts for them (Run's caller takes one): waking
    // the others costs the caller and the system for nothing.
    const std::size_t wake = task == &job.startedTask ? parts : parts - 1;
    if (wake >= workers_.size())
        wake_.notify_all();
    else
        for (std::size_t k = 0; k < wake; ++k)
            wake_.notify_one();
}

void ThreadPool::Run(std::size_t parts, const std::function<void(std::size_t)>& task, Slot slot)
{
    if (parts == 0)
        return;
    Begin(JobOf(slot), parts, &task);
    Wait(slot);
}

void ThreadPool::Start(std::size_t parts, std::function<void(std::size_t)> task, Slot slot)
{
    if (parts == 0)
        return;
    Job& job = JobOf(slot);
    job.startedTask = std::move(task);
    Begin(job, parts, &job.startedTask);
}

void ThreadPool::Wait(Slot slot)
{
    Job& job = JobOf(slot);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!job.task)
        return;
    while (job.Open())
        RunPart(job, lock);
    // A worker that has taken a part holds the task until it counts it done.
    finished_.wait(lock, [&] { return job.doneParts == job.parts; });
    job.task = nullptr;
    std::vector<std::exception_ptr> failures;
    failures.swap(job.failures);
    lock.unlock();
    job.startedTask = nullptr;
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

// The one place the program starts threads: a fixed set of threads, started once
// and kept, that run the parts of one job at a time with the calling thread. The
// text formatting, a typed equation's rows and the analysis reductions share the
// program's pool; what a job computes does not depend on how many threads run it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ThreadPool {
public:
    // threads: the threads that work, the calling one included (at least 1). Fewer
    // are used when the system refuses to start more.
    explicit ThreadPool(std::size_t threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    std::size_t Threads() const { return workers_.size() + 1; }

    // Runs task(part) for part = 0 ... parts - 1 on the pool's threads and the
    // calling one and returns when all are done. An exception of a task is
    // rethrown here (that of the lowest part) after every part has ended. Only the
    // holder of the Lease calls it, so one job at a time uses the threads.
    void Run(std::size_t parts, const std::function<void(std::size_t)>& task);

    // The same in two halves, so that the calling thread may do other work while
    // the pool's threads run the parts: Start hands them the job and returns at
    // once; Wait runs the parts not taken yet on the calling thread, waits for the
    // rest and rethrows as Run does. Parts are taken in increasing order, so a part
    // may wait for a lower one. Every Start is followed by a Wait of the same
    // holder of the Lease; a pool of one thread runs everything in Wait.
    void Start(std::size_t parts, std::function<void(std::size_t)> task);
    void Wait();

    // The pool for one job at a time. A caller that does not get it (another job
    // is running, on another thread or inside a task) works on its own thread.
    class Lease {
    public:
        explicit Lease(ThreadPool& pool) : pool_(pool), held_(!pool.leased_.exchange(true)) {}
        ~Lease()
        {
            if (held_)
                pool_.leased_.store(false);
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        bool Held() const { return held_; }

    private:
        ThreadPool& pool_;
        bool held_;
    };

private:
    void Work();
    void RunParts(std::unique_lock<std::mutex>& lock);
    void Begin(std::size_t parts, const std::function<void(std::size_t)>* task);

    std::vector<std::thread> workers_;
    std::atomic<bool> leased_{false};

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    bool stop_ = false;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::function<void(std::size_t)> startedTask_;  // the task of Start, held until Wait
    std::size_t parts_ = 0, nextPart_ = 0, doneParts_ = 0;
    std::vector<std::exception_ptr> failures_;
};

// The threads of the program's pool, the calling one included: one per processor
// the process may use (its CPU affinity), at most 64; known before it starts.
std::size_t SharedThreadPoolThreads();

// The program's pool, started at its first use.
ThreadPool& SharedThreadPool();
// Whether its threads run already (their stacks are then part of the process).
bool SharedThreadPoolStarted();

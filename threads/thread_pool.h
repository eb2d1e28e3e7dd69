// The one place the program starts threads: a fixed set of threads, started once
// and kept, that run the parts of a job with the calling thread (one job at a
// time, and at most one more beside it). The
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
    // Two jobs may run at once, each with its own lease: the main one, which every
    // caller uses, and one beside it for a text written alongside the main job (the
    // step log while the numerics run on the pool too). An idle thread takes a part
    // of the main job before one of the other.
    enum class Slot { Main = 0, Beside = 1 };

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
    // holder of the slot's Lease calls it, so one job at a time uses each slot.
    void Run(std::size_t parts, const std::function<void(std::size_t)>& task, Slot slot = Slot::Main);

    // The same in two halves, so that the calling thread may do other work while
    // the pool's threads run the parts: Start hands them the job and returns at
    // once; Wait runs the parts not taken yet on the calling thread, waits for the
    // rest and rethrows as Run does. Parts are taken in increasing order, so a part
    // may wait for a lower one. Every Start is followed by a Wait of the same
    // holder of the Lease; a pool of one thread runs everything in Wait.
    void Start(std::size_t parts, std::function<void(std::size_t)> task, Slot slot = Slot::Main);
    void Wait(Slot slot = Slot::Main);

    // The pool for one job at a time in a slot. A caller that does not get it
    // (another job is running there, on another thread or inside a task) works on
    // its own thread.
    class Lease {
    public:
        explicit Lease(ThreadPool& pool, Slot slot = Slot::Main)
            : pool_(pool), slot_(slot), held_(!pool.leased_[static_cast<int>(slot)].exchange(true))
        {
        }
        ~Lease()
        {
            if (held_)
                pool_.leased_[static_cast<int>(slot_)].store(false);
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        bool Held() const { return held_; }

    private:
        ThreadPool& pool_;
        Slot slot_;
        bool held_;
    };

private:
    struct Job {
        const std::function<void(std::size_t)>* task = nullptr;
        std::function<void(std::size_t)> startedTask;  // the task of Start, held until Wait
        std::size_t parts = 0, nextPart = 0, doneParts = 0;
        std::vector<std::exception_ptr> failures;
        bool Open() const { return task && nextPart < parts; }
    };

    void Work();
    // Takes the next part of `job` (which has one) and runs it, the lock released meanwhile.
    void RunPart(Job& job, std::unique_lock<std::mutex>& lock);
    void Begin(Job& job, std::size_t parts, const std::function<void(std::size_t)>* task);
    Job& JobOf(Slot slot) { return jobs_[static_cast<int>(slot)]; }

    std::vector<std::thread> workers_;
    std::atomic<bool> leased_[2] = {false, false};

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    bool stop_ = false;
    Job jobs_[2];
};

// The threads of the program's pool, the calling one included: one per processor
// the process may use (its CPU affinity), at most 64; known before it starts.
std::size_t SharedThreadPoolThreads();

// The program's pool, started at its first use.
ThreadPool& SharedThreadPool();
// Whether its threads run already (their stacks are then part of the process).
bool SharedThreadPoolStarted();

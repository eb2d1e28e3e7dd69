/*
 * Splits a job over long-lived threads by part index: Run publishes it under the mutex with a new
 * generation, each helper in Work takes the part equal to its index, and Run returns once the
 * pending count is zero.
 */
#include "worker_pool.h"

#include <system_error>

namespace formulas {

WorkerPool::WorkerPool(unsigned helpers)
{
    for (unsigned k = 0; k < helpers; ++k) {
        try {
            threads_.emplace_back([this, k] { Work(k + 1); });
        } catch (const std::system_error&) {
            break;  // the parts run on the threads there are
        }
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void WorkerPool::Run(unsigned parts, const std::function<void(unsigned)>& part)
{
    if (parts == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &part;
        parts_ = parts;
        // Part 0 is the caller's: with parts = 3, helpers 1 and 2 each take one off, 2 to 0.
        pending_ = parts - 1;
        ++generation_;
    }
    if (parts > 1)
        wake_.notify_all();
    part(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    job_ = nullptr;
}

void WorkerPool::Work(unsigned index)
{
    unsigned long long seen = 0;
    for (;;) {
        const std::function<void(unsigned)>* job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The generation keeps a helper from repeating a job, and lets one not yet waiting at
            // the notify still find the new one.
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
            if (index >= parts_)
                continue;
            // The pointer stays valid outside the lock because Run waits for this part.
            job = job_;
        }
        (*job)(index);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --pending_;
        }
        done_.notify_one();
    }
}

}  // namespace formulas

// A few threads that run the parts of one job and wait for the next. The caller's
// thread runs part 0 and returns when every part is done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace formulas {

class WorkerPool {
public:
    // Starts `helpers` threads; fewer when the system refuses more.
    explicit WorkerPool(unsigned helpers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Parts the pool can run at once: its threads and the caller.
    unsigned Parallelism() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // Runs part(0) ... part(parts - 1), parts <= Parallelism(). The parts must not
    // throw.
    void Run(unsigned parts, const std::function<void(unsigned)>& part);

private:
    void Work(unsigned index);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(unsigned)>* job_ = nullptr;
    unsigned parts_ = 0;
    unsigned pending_ = 0;
    unsigned long long generation_ = 0;
    bool stopping_ = false;
};

}  // namespace formulas

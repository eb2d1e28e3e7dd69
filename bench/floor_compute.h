// The floor of a Compute: what this machine needs for the work of "Berechne" alone.
// The same solver (numerics/), the same step log (Y before and V after every Newton
// step, with the norm, 5 decimals) and the same single-run file (x, computed, exact,
// error with 12 decimals), written through a temporary file and a rename; every
// number formatted with std::to_chars on persistent threads, one per usable
// processor, into buffers kept between runs. No dialog, no checks, no view: a
// reference the benchmarks divide by, independent of the code they measure.
#pragma once

#include <barrier>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "finite_difference_newton.h"

class FloorCompute {
public:
    struct Result {
        int steps = 0;
        std::size_t logNumbers = 0, fileNumbers = 0;
        std::size_t logBytes = 0, fileBytes = 0;
    };

    explicit FloorCompute(std::size_t threads);
    ~FloorCompute();
    FloorCompute(const FloorCompute&) = delete;
    FloorCompute& operator=(const FloorCompute&) = delete;

    // Problem 1 with its defaults and n interior points; the file goes to path.
    Result Run(int n, const std::string& path);

    std::size_t Threads() const { return threads_; }
    // The log of the last run.
    std::string_view Log() const { return {log_.bytes.data(), log_.size}; }

private:
    // A growing text that keeps its memory between runs; one cache line of its own,
    // so that threads filling neighbouring buffers do not share one.
    struct alignas(64) Buffer {
        std::vector<char> bytes;
        std::size_t size = 0;
        char* Room(std::size_t extra);  // at least extra bytes free at size
        void Append(std::string_view text);
    };

    // job(thread) on every thread, this one being thread 0; returns when all are done.
    void OnAllThreads(const std::function<void(std::size_t)>& job);
    // count items, each written by format(at, i) (at most itemRoom bytes, returning
    // the end) in consecutive slices, one per thread, then copied in order to the
    // end of target.
    template <class Format>
    void FormatParallel(Buffer& target, std::size_t count, std::size_t itemRoom, const Format& format);

    std::size_t threads_;
    std::vector<Buffer> parts_;
    Buffer log_;
    Buffer file_;
    std::vector<ResultPoint> points_;
    FiniteDifferenceNewton solver_;

    const std::function<void(std::size_t)>* job_ = nullptr;
    bool stop_ = false;
    std::barrier<> start_, done_;
    std::vector<std::jthread> workers_;
};

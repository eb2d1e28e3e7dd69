// Rows of numbers appended to a text on the program's pool, started and finished
// apart so that the caller may go on meanwhile. Each number is measured first,
// the text grows once by the sum, and each chunk of numbers is written straight
// into its place: no chunk is formatted into a buffer of its own and copied.
// The text is the one AppendVector gives, whatever the number of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "thread_pool.h"

class PlacedNumbers {
public:
    // A part of the text: head, then each value with `decimals` decimals and a
    // blank, then tail. head and tail append their texts to the string given.
    struct Segment {
        std::function<void(std::string&)> head, tail;
        const double* values = nullptr;
        std::size_t count = 0;
    };

    PlacedNumbers() = default;
    PlacedNumbers(const PlacedNumbers&) = delete;
    PlacedNumbers& operator=(const PlacedNumbers&) = delete;
    // Waits for a text still in work (its failure is dropped: Finish reports it).
    ~PlacedNumbers();

    // Starts appending the segments to `out`, as the job beside the main one of the
    // program's pool (so that the numerics may use the pool meanwhile). `out` and
    // the values stay untouched by the caller until Finish; the text must fit
    // out's capacity. Without the pool (one thread, or another text holds that
    // slot) or for short rows the text is appended here, on the calling thread.
    void Start(std::string& out, std::vector<Segment> segments, int decimals);
    // Waits until the text is complete; rethrows what failed in it.
    void Finish();
    bool Running() const { return lease_.has_value(); }

private:
    struct Chunk {
        std::size_t segment = 0, begin = 0, end = 0;
        std::size_t bytes = 0;  // the measured length of its numbers
        char* at = nullptr;     // where they go
    };
    void Measure(std::size_t chunk);
    void Place();
    void Write(std::size_t chunk);
    void SetPlaced(int state);

    std::optional<ThreadPool::Lease> lease_;
    std::string* out_ = nullptr;
    std::vector<Segment> segments_;
    std::vector<Chunk> chunks_;
    int decimals_ = 0;
    std::size_t grownFrom_ = 0;  // the text's length before it grew for the numbers
    std::atomic<std::size_t> measured_{0};
    // 0: not yet, 1: the text has its room, 2: that failed. A mutex and a condition
    // rather than the atomic's own wait: that loses wakeups where the standard
    // library has no futex underneath (the Windows build's).
    int placed_ = 0;
    std::mutex placedMutex_;
    std::condition_variable placedChanged_;
};

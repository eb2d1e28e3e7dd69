// The rows of one sweep handed out in chunks, in increasing order, to whoever
// takes a chunk first: threads of the formulas that keep ahead of the sweep
// (EquationFormulas::StartRowStream), or the sweep itself when it reaches a chunk
// nobody has taken. The chunks go round a ring of slots; a slot is written again
// only after the sweep has read the chunk before in it. Hand-offs are atomic
// counters and flags, waited on by spinning: a chunk takes microseconds, which a
// sleep and a wake-up would cost several times over.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

#include "equation_formulas.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

class RowStream {
public:
    // Rows per chunk: a multiple of the formulas' blocks, and little enough that
    // the sweep waits for its first chunk only briefly.
    static constexpr std::size_t kChunkRows = 1024;

    // Rows 1 ... rows.n into the ring f, fy, fyp of `room` rows (at least kChunkRows).
    RowStream(const InteriorRows& rows, double* f, double* fy, double* fyp, std::size_t room)
        : rows_(rows), f_(f), fy_(fy), fyp_(fyp),
          chunks_((static_cast<std::size_t>(rows.n) + kChunkRows - 1) / kChunkRows),
          slots_(std::max<std::size_t>(room / kChunkRows, 1)), written_(new std::atomic<std::size_t>[slots_])
    {
        for (std::size_t s = 0; s < slots_; ++s)
            written_[s].store(0, std::memory_order_relaxed);
    }
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    const InteriorRows& Rows() const { return rows_; }
    std::size_t Chunks() const { return chunks_; }
    std::size_t ChunkOf(int row) const { return static_cast<std::size_t>(row - 1) / kChunkRows; }
    int FirstRow(std::size_t chunk) const { return static_cast<int>(chunk * kChunkRows) + 1; }
    int LastRow(std::size_t chunk) const
    {
        return static_cast<int>(std::min(static_cast<std::size_t>(rows_.n), (chunk + 1) * kChunkRows));
    }
    // Where the chunk's f, f_y and f_y' lie.
    double* F(std::size_t chunk) const { return f_ + Slot(chunk); }
    double* Fy(std::size_t chunk) const { return fy_ + Slot(chunk); }
    double* Fyp(std::size_t chunk) const { return fyp_ + Slot(chunk); }

    // For the threads ahead: the next chunk nobody has taken; false when none is
    // left or the stream is stopped.
    bool TakeNext(std::size_t& chunk)
    {
        if (stopped_.load(std::memory_order_relaxed))
            return false;
        chunk = next_.fetch_add(1, std::memory_order_relaxed);
        return chunk < chunks_;
    }
    // For the sweep: this chunk, when nobody has taken it (every chunk before it is).
    bool Take(std::size_t chunk)
    {
        std::size_t expected = chunk;
        return next_.compare_exchange_strong(expected, chunk + 1, std::memory_order_relaxed);
    }
    // Returns when the chunk's slot may be written (true), or when the stream is
    // stopped (false).
    bool WaitForSlot(std::size_t chunk) const
    {
        SpinUntil([&] { return chunk < read_.load(std::memory_order_acquire) + slots_ || Stopped(); });
        return !Stopped();
    }
    // The chunk's rows are in its slot.
    void Written(std::size_t chunk) { written_[chunk % slots_].store(chunk + 1, std::memory_order_release); }
    // For the sweep: returns when the chunk, taken by another thread, is written
    // (true), or when a thread ahead has failed (false).
    bool WaitUntilWritten(std::size_t chunk) const
    {
        SpinUntil([&] { return IsWritten(chunk) || failed_.load(std::memory_order_relaxed); });
        return IsWritten(chunk);
    }
    // For the sweep: it has read every chunk before this one.
    void ReadUpTo(std::size_t chunk) { read_.store(chunk, std::memory_order_release); }

    // No chunk is taken any more and nobody waits for a slot: the sweep ends early.
    void Stop() { stopped_.store(true, std::memory_order_relaxed); }
    // A thread ahead has failed: the others stop, and the sweep stops waiting.
    void Fail()
    {
        failed_.store(true, std::memory_order_relaxed);
        Stop();
    }

private:
    std::size_t Slot(std::size_t chunk) const { return (chunk % slots_) * kChunkRows; }
    bool IsWritten(std::size_t chunk) const
    {
        return written_[chunk % slots_].load(std::memory_order_acquire) == chunk + 1;
    }
    bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }

    // Spins until done() holds; after a while it yields its processor between
    // tries, so that a thread it waits for, if it shares the processor, can go on.
    template <class Done>
    static void SpinUntil(const Done& done)
    {
        for (unsigned spins = 0; !done(); ++spins) {
            if (spins < 256) {
#if defined(__x86_64__) || defined(__i386__)
                _mm_pause();
#endif
            } else {
                std::this_thread::yield();
            }
        }
    }

    InteriorRows rows_;
    double *f_, *fy_, *fyp_;
    std::size_t chunks_, slots_;
    // Each counter on a cache line of its own: the threads ahead take from next_
    // while the sweep publishes read_.
    alignas(64) std::atomic<std::size_t> next_{0};  // the first chunk nobody has taken
    alignas(64) std::atomic<std::size_t> read_{0};  // the chunks the sweep has read
    alignas(64) std::atomic<bool> stopped_{false}, failed_{false};
    std::unique_ptr<std::atomic<std::size_t>[]> written_;  // per slot: 1 + the chunk last written there
};

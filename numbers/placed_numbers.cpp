/*
 * Writes rows of numbers into a text on the shared pool, each at its final place. Start cuts the
 * segments into chunks with two parts each: one measures, the other writes. The last measuring
 * part grows the text once and hands out the addresses the writers wait for. Until Finish returns,
 * the text and the values must stay alive and unchanged. Without a free slot, a long row or a
 * second thread, Start formats everything itself.
 */
#include "placed_numbers.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <cstring>
#include <stdexcept>

#include "number_format.h"
#include "parallel_text.h"
#include "unwritten_growth.h"

// Parts still running use this object's members, so they are waited for; a destructor must let no
// exception out.
PlacedNumbers::~PlacedNumbers()
{
    try {
        Finish();
    } catch (...) {
    }
}

void PlacedNumbers::Start(std::string& out, std::vector<Segment> segments, int decimals)
{
    Finish();
    const bool longRow = std::any_of(segments.begin(), segments.end(),
                                     [](const Segment& s) { return s.count >= kParallelTextThreshold; });
    ThreadPool* pool = longRow && SharedThreadPoolThreads() > 1 ? &SharedThreadPool() : nullptr;
    if (pool)
        lease_.emplace(*pool, ThreadPool::Slot::Beside);
    if (!pool || !lease_->Held()) {
        lease_.reset();
        for (const Segment& segment : segments) {
            if (segment.head)
                segment.head(out);
            // Entries run to n + 1, so n is count - 2; an empty segment gives -2 and no numbers.
            AppendVector(out, segment.values, static_cast<int>(segment.count) - 2, decimals);
            if (segment.tail)
                segment.tail(out);
        }
        return;
    }
    out_ = &out;
    segments_ = std::move(segments);
    decimals_ = decimals;
    chunks_.clear();
    const std::size_t fullChunks = pool->Threads() * kChunksPerThread;
    for (std::size_t s = 0; s < segments_.size(); ++s) {
        const std::size_t count = segments_[s].count;
        // With 4 threads, 40000 items give min(16, 40000 / 4096) = 9 chunks, the first holding
        // items 0 ... 4443; an empty segment still gets one.
        const std::size_t chunks = std::max<std::size_t>(1, std::min(fullChunks, count / kParallelTextChunkItems));
        for (std::size_t c = 0; c < chunks; ++c)
            chunks_.push_back({s, count * c / chunks, count * (c + 1) / chunks});
    }
    measured_.store(0);
    SetPlaced(0);
    // Parts below chunks_.size() measure, the others write once the text has its
    // room; every measuring part is taken before any writing one, so none waits
    // for a part that no thread runs.
    const std::size_t chunks = chunks_.size();
    pool->Start(
        2 * chunks,
        [this, chunks](std::size_t part) {
            if (part < chunks)
                Measure(part);
            else
                Write(part - chunks);
        },
        ThreadPool::Slot::Beside);
}

void PlacedNumbers::Finish()
{
    // Nothing is pending: no text was started, Start wrote it itself, or an earlier call finished
    // it.
    if (!lease_)
        return;
    try {
        SharedThreadPool().Wait(ThreadPool::Slot::Beside);
    } catch (...) {
        lease_.reset();
        // No byte that a failed chunk left unwritten stays in the text.
        if (placed_ == 1)
            out_->resize(grownFrom_);
        throw;
    }
    lease_.reset();
}

void PlacedNumbers::Measure(std::size_t index)
{
    Chunk& chunk = chunks_[index];
    const double* values = segments_[chunk.segment].values;
    const FixedTextMeasure measure(decimals_);
    std::size_t bytes = 0;
    try {
        for (std::size_t i = chunk.begin; i < chunk.end; ++i)
            bytes += measure(values[i]) + 1;
    } catch (...) {
        // The full count can no longer be reached, so the waiting writers are released here.
        SetPlaced(2);
        throw;
    }
    chunk.bytes = bytes;
    // Exactly one part sees the full count, and by then every chunk's bytes are set.
    if (measured_.fetch_add(1) + 1 == chunks_.size())
        Place();
}

// The text grows by the heads, the numbers and the tails; each chunk learns its
// place in it.
void PlacedNumbers::Place()
{
    try {
        // Built apart so that their sizes are known and the text grows once; later growth could
        // move the addresses given out.
        std::vector<std::string> heads(segments_.size()), tails(segments_.size());
        std::size_t grown = 0;
        for (std::size_t s = 0; s < segments_.size(); ++s) {
            if (segments_[s].head)
                segments_[s].head(heads[s]);
            if (segments_[s].tail)
                segments_[s].tail(tails[s]);
            grown += heads[s].size() + tails[s].size();
        }
        for (const Chunk& chunk : chunks_)
            grown += chunk.bytes;
        std::string& out = *out_;
        const std::size_t old = out.size();
        grownFrom_ = old;
        // The numbers' bytes are written by the threads that write the chunks.
        GrowUnwritten(out, old + grown);
        char* at = out.data() + old;
        std::size_t next = 0;
        for (std::size_t s = 0; s < segments_.size(); ++s) {
            at = std::copy(heads[s].begin(), heads[s].end(), at);
            for (; next < chunks_.size() && chunks_[next].segment == s; ++next) {
                // After a head of 3 bytes, chunks of 10 and 20 bytes start at old + 3 and old +
                // 13.
                chunks_[next].at = at;
                at += chunks_[next].bytes;
            }
            at = std::copy(tails[s].begin(), tails[s].end(), at);
        }
    } catch (...) {
        SetPlaced(2);
        throw;
    }
    SetPlaced(1);
}

// 0 means no places yet, 1 places given, 2 failed. The mutex keeps a change from falling between a
// writer's test and its sleep, which would lose the wake-up.
void PlacedNumbers::SetPlaced(int state)
{
    {
        const std::lock_guard<std::mutex> lock(placedMutex_);
        placed_ = state;
    }
    placedChanged_.notify_all();
}

void PlacedNumbers::Write(std::size_t index)
{
    {
        std::unique_lock<std::mutex> lock(placedMutex_);
        placedChanged_.wait(lock, [this] { return placed_ != 0; });
        if (placed_ != 1)
            return;
    }
    const Chunk& chunk = chunks_[index];
    const double* values = segments_[chunk.segment].values;
    char* at = chunk.at;
    char* const end = chunk.at + chunk.bytes;
    for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
        // Room up to the chunk's end: a text longer than measured fails here
        // instead of writing into the next chunk.
        char* const written = WriteFixedUpTo(at, end, values[i], decimals_);
        // A text ending at the chunk's end leaves no byte for its blank.
        if (!written || written == end)
            throw std::logic_error("a number's text is longer than measured");
        at = written;
        *at++ = ' ';
    }
    if (at != end)
        throw std::logic_error("a number's text is shorter than measured");
}

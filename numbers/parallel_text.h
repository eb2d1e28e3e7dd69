// Building a long text from many items on several threads: the items are split
// into batches and each batch into consecutive chunks; each chunk is formatted into
// a buffer of its own, and the buffers are appended in order to the text.
// Every item is formatted on its own, so the text is the same as one loop gives,
// whatever the number of threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "thread_pool.h"

// Items below this count are formatted on the calling thread alone.
inline constexpr std::size_t kParallelTextThreshold = 1u << 15;

// The threads of a ThreadPool with the buffers of the chunks, kept from one text
// to the next: no thread is started and, once the buffers have grown, no memory
// is faulted in per text.
class TextPool {
public:
    // The text of one chunk, on a cache line of its own: threads appending to
    // neighbouring chunks would otherwise write the same line with every item
    // (the string's length) and slow each other down several times over.
    struct alignas(64) ChunkText {
        std::string text;
        std::size_t used = 0;  // the bytes of the chunk's text at the start of `text`
    };

    // Over the threads of `threads` (the program's pool, for SharedTextPool).
    explicit TextPool(ThreadPool& threads) : threads_(threads) {}
    // Over a pool of its own of `threads` threads, the calling one included.
    explicit TextPool(std::size_t threads) : own_(std::make_unique<ThreadPool>(threads)), threads_(*own_) {}
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;

    std::size_t Threads() const { return threads_.Threads(); }

    // The bytes the chunk buffers and the copies keep, and their release (none may
    // be leased or in use).
    std::size_t KeptBytes() const;
    void ReleaseBuffers()
    {
        ReleaseChunkBuffers();
        for (Copy& copy : copies_)
            copy = Copy();
    }
    void ReleaseChunkBuffers() { std::vector<ChunkText>().swap(buffers_); }

    // Room for a copy of a vector of `length` doubles (which: 0 or 1), for a text
    // written from it while the vector itself changes; kept from one text to the
    // next like the chunk buffers. Only the holder of the text in work uses it.
    double* CopyRoom(std::size_t which, std::size_t length);
    // The bytes the copies keep.
    std::size_t CopyBytes() const;

    // Runs task(chunk) for chunk = 0 ... chunks - 1 on the threads (ThreadPool::Run).
    // Only the holder of the Lease calls it.
    void Run(std::size_t chunks, const std::function<void(std::size_t)>& task) { threads_.Run(chunks, task); }

    // The threads and the chunk buffers for one text at a time. A caller that does
    // not get them (another job uses the threads, on another thread or inside a
    // task) formats on its own thread instead.
    class Lease {
    public:
        explicit Lease(TextPool& pool) : pool_(pool), lease_(pool.threads_) {}
        bool Held() const { return lease_.Held(); }
        // At least chunks buffers, each empty (used == 0) and keeping the memory
        // of earlier texts.
        std::vector<ChunkText>& Buffers(std::size_t chunks);

    private:
        TextPool& pool_;
        ThreadPool::Lease lease_;
    };

private:
    std::unique_ptr<ThreadPool> own_;
    ThreadPool& threads_;
    std::vector<ChunkText> buffers_;
    // A copy's room, taken without a fill: the threads that copy into it touch its
    // fresh pages first.
    struct Copy {
        std::unique_ptr<double[]> values;
        std::size_t length = 0;
    };
    Copy copies_[2];
};

// The text pool of the program, over the program's thread pool.
TextPool& SharedTextPool();
// The same once it exists, else none (asking starts no thread).
TextPool* SharedTextPoolIfStarted();

// Chunks per thread: more than one, so that a thread slowed by other load on the
// machine holds up only a small part of the text.
inline constexpr std::size_t kChunksPerThread = 4;

// Appends appendItem(text, i) for i = 0 ... count - 1 to out, in order, on the
// calling thread.
template <class AppendItem>
void AppendSerially(std::string& out, std::size_t count, std::size_t bytesPerItem, const AppendItem& appendItem)
{
    out.reserve(out.size() + count * bytesPerItem);
    for (std::size_t i = 0; i < count; ++i)
        appendItem(out, i);
}

// Bytes of text formatted in one batch: the chunk buffers hold one batch, not the
// whole text, so a long text costs little more memory than its own length.
inline constexpr std::size_t kParallelTextBatchBytes = 8u << 20;

// At least a few thousand items a chunk, so that the copy and the waking of the
// threads stay small beside the formatting.
inline constexpr std::size_t kParallelTextChunkItems = kParallelTextThreshold / 8;

// The most that the chunk buffers of a pool of `threads` threads keep, for items
// of at most `itemBytes` bytes: a batch, or a full set of chunks of the least
// items each, twice over (a chunk's string grows to twice its room), and the room
// of one item written in place per chunk.
inline double ChunkBufferBytes(std::size_t threads, double itemBytes)
{
    const double chunks = static_cast<double>(threads * kChunksPerThread);
    const double batch = std::max(static_cast<double>(kParallelTextBatchBytes),
                                  chunks * static_cast<double>(kParallelTextChunkItems) * itemBytes);
    return 2.0 * batch + chunks * (itemBytes + 4096.0);
}

// The text of items i = 0 ... count - 1, built on the threads of pool one batch
// at a time: formatChunk(buffer, begin, end) formats the items begin ... end - 1
// into the chunk's buffer (its first `used` bytes), and the chunks are appended to
// out in order. False when the text was not built (too few items, one thread, or
// the pool's buffers taken) and the caller formats it on its own thread.
template <class FormatChunk>
bool AppendBatches(TextPool& pool, std::string& out, std::size_t count, std::size_t bytesPerItem,
                   const FormatChunk& formatChunk)
{
    constexpr std::size_t kChunkItems = kParallelTextChunkItems;
    const std::size_t fullChunks = pool.Threads() * kChunksPerThread;
    TextPool::Lease lease(pool);
    if (count < kParallelTextThreshold || pool.Threads() == 1 || !lease.Held())
        return false;
    const std::size_t batchItems =
        std::max(kParallelTextBatchBytes / std::max<std::size_t>(bytesPerItem, 1), fullChunks * kChunkItems);
    const std::size_t oldSize = out.size();
    try {
        for (std::size_t first = 0; first < count;) {
            const std::size_t items = std::min(batchItems, count - first);
            const std::size_t chunks = std::max<std::size_t>(1, std::min(fullChunks, items / kChunkItems));
            std::vector<TextPool::ChunkText>& parts = lease.Buffers(chunks);
            pool.Run(chunks, [&](std::size_t chunk) {
                formatChunk(parts[chunk], first + items * chunk / chunks, first + items * (chunk + 1) / chunks);
            });
            // The text grows only when the room its caller reserved runs out.
            for (std::size_t chunk = 0; chunk < chunks; ++chunk)
                out.append(parts[chunk].text.data(), parts[chunk].used);
            first += items;
        }
    } catch (...) {
        out.resize(oldSize);  // a failing item leaves the text as it was
        throw;
    }
    return true;
}

// The same text as AppendSerially, built on the threads of pool, one batch of
// items at a time: the batch's chunks are formatted into the pool's buffers and
// appended to out in order.
template <class AppendItem>
void AppendInParallel(TextPool& pool, std::string& out, std::size_t count, std::size_t bytesPerItem,
                      const AppendItem& appendItem)
{
    const auto formatChunk = [&](TextPool::ChunkText& part, std::size_t begin, std::size_t end) {
        part.text.clear();
        part.text.reserve((end - begin) * bytesPerItem);
        for (std::size_t i = begin; i < end; ++i)
            appendItem(part.text, i);
        part.used = part.text.size();
    };
    if (!AppendBatches(pool, out, count, bytesPerItem, formatChunk))
        AppendSerially(out, count, bytesPerItem, appendItem);
}

// Items written straight into memory: writeItem(at, i) writes item i at `at`, at
// most itemRoom bytes, and returns the end of what it wrote. The text is the one
// of the items in order, as AppendInParallel gives; writing in place saves the
// string's bookkeeping per item, which is a good part of the cost of short items.
template <class WriteItem>
void AppendWrittenSerially(std::string& out, std::size_t count, std::size_t bytesPerItem, std::size_t itemRoom,
                           const WriteItem& writeItem)
{
    out.reserve(out.size() + count * bytesPerItem);
    std::string item(itemRoom, '\0');
    for (std::size_t i = 0; i < count; ++i)
        out.append(item.data(), writeItem(item.data(), i));
}

template <class WriteItem>
void AppendWrittenInParallel(TextPool& pool, std::string& out, std::size_t count, std::size_t bytesPerItem,
                             std::size_t itemRoom, const WriteItem& writeItem)
{
    // The chunk's string is only room here: its size is what it can hold (grown,
    // never shrunk, so that no batch fills it with zeros again), `used` its text.
    const auto formatChunk = [&](TextPool::ChunkText& part, std::size_t begin, std::size_t end) {
        std::string& room = part.text;
        std::size_t used = 0;
        const auto grow = [&](std::size_t bytes) {
            if (room.size() < used + bytes)
                room.resize(std::max(room.size() * 2, used + bytes));
        };
        grow((end - begin) * bytesPerItem + itemRoom);
        char* at = room.data();
        for (std::size_t i = begin; i < end; ++i) {
            if (static_cast<std::size_t>(room.data() + room.size() - at) < itemRoom) {
                used = static_cast<std::size_t>(at - room.data());
                grow(itemRoom);
                at = room.data() + used;
            }
            at = writeItem(at, i);
        }
        part.used = static_cast<std::size_t>(at - room.data());
    };
    if (!AppendBatches(pool, out, count, bytesPerItem, formatChunk))
        AppendWrittenSerially(out, count, bytesPerItem, itemRoom, writeItem);
}

// The same on the program's pool.
template <class AppendItem>
void AppendInParallel(std::string& out, std::size_t count, std::size_t bytesPerItem, const AppendItem& appendItem)
{
    if (count < kParallelTextThreshold)
        return AppendSerially(out, count, bytesPerItem, appendItem);
    AppendInParallel(SharedTextPool(), out, count, bytesPerItem, appendItem);
}

// The same on the program's pool.
template <class WriteItem>
void AppendWrittenInParallel(std::string& out, std::size_t count, std::size_t bytesPerItem, std::size_t itemRoom,
                             const WriteItem& writeItem)
{
    if (count < kParallelTextThreshold)
        return AppendWrittenSerially(out, count, bytesPerItem, itemRoom, writeItem);
    AppendWrittenInParallel(SharedTextPool(), out, count, bytesPerItem, itemRoom, writeItem);
}

// The largest of largestOf(begin, end) over slices of [0, count): in slices on
// the program's pool when the range is long and the pool free, else at once. For
// maxima only, whose value does not depend on the slices.
template <class LargestOf>
double LargestOverSlices(std::size_t count, const LargestOf& largestOf)
{
    const std::size_t threads = SharedThreadPoolThreads();
    if (count >= kParallelTextThreshold && threads > 1) {
        ThreadPool& pool = SharedThreadPool();
        const ThreadPool::Lease lease(pool);
        if (lease.Held()) {
            struct alignas(64) Largest {
                double value = 0.0;
            };
            const std::size_t parts = std::min(threads * kChunksPerThread, count / kParallelTextChunkItems);
            std::vector<Largest> largest(parts);
            pool.Run(parts, [&](std::size_t part) {
                largest[part].value = largestOf(count * part / parts, count * (part + 1) / parts);
            });
            double result = 0.0;
            for (const Largest& part : largest)
                result = std::max(result, part.value);
            return result;
        }
    }
    return largestOf(std::size_t(0), count);
}

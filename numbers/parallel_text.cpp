/*
 * Keeps the memory that building texts in parallel reuses: chunk buffers and copy rooms grow on
 * demand and stay with their pool until released, and one pool, made on first use, serves the
 * whole program.
 */
#include "parallel_text.h"

#include <atomic>

std::vector<TextPool::ChunkText>& TextPool::Lease::Buffers(std::size_t chunks)
{
    std::vector<ChunkText>& buffers = pool_.buffers_;
    if (buffers.size() < chunks)
        buffers.resize(chunks);
    for (ChunkText& buffer : buffers)
        buffer.used = 0;
    return buffers;
}

std::size_t TextPool::KeptBytes() const
{
    std::size_t bytes = 0;
    // A short string's characters lie inside sizeof(ChunkText), so only a larger capacity counts
    // as memory of its own.
    for (const ChunkText& buffer : buffers_)
        bytes += sizeof(ChunkText) + (buffer.text.capacity() > std::string().capacity() ? buffer.text.capacity() : 0);
    return bytes + CopyBytes();
}

double* TextPool::CopyRoom(std::size_t which, std::size_t length)
{
    Copy& copy = copies_[which];
    if (copy.length < length) {
        copy = Copy();  // the old room is not held beside the new one
        // If this throws, length is already 0 and the next call allocates afresh.
        copy.values.reset(new double[length]);
        copy.length = length;
    }
    return copy.values.get();
}

std::size_t TextPool::CopyBytes() const
{
    return (copies_[0].length + copies_[1].length) * sizeof(double);
}

namespace {
std::atomic<TextPool*> sharedTextPool{nullptr};
}

TextPool& SharedTextPool()
{
    static TextPool pool(SharedThreadPool());
    sharedTextPool.store(&pool, std::memory_order_relaxed);
    return pool;
}

TextPool* SharedTextPoolIfStarted() { return sharedTextPool.load(std::memory_order_relaxed); }

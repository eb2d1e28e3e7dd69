/*
 * Keeps the program's one text pool, made on first use over the shared thread pool, and prepares
 * its reusable chunk buffers.
 */
#include "parallel_text.h"

std::vector<TextPool::ChunkText>& TextPool::Lease::Buffers(std::size_t chunks)
{
    std::vector<ChunkText>& buffers = pool_.buffers_;
    if (buffers.size() < chunks)
        buffers.resize(chunks);
    // The list never shrinks here, so it may be longer than chunks.
    for (ChunkText& buffer : buffers)
        buffer.used = 0;
    return buffers;
}

TextPool& SharedTextPool()
{
    static TextPool pool(SharedThreadPool());
    return pool;
}

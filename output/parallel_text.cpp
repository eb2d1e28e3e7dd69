#include "parallel_text.h"

#include <system_error>

#include "usable_threads.h"

TextPool::TextPool(std::size_t threads)
{
    workers_.reserve(threads > 1 ? threads - 1 : 0);
    try {
        while (workers_.size() + 1 < threads)
            workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // No more threads to be had: the pool works with those it has.
    }
}

TextPool::~TextPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void TextPool::RunChunks(std::unique_lock<std::mutex>& lock)
{
    // Chunks are taken one at a time under the lock; a task runs without it.
    while (task_ && nextChunk_ < chunks_) {
        const std::size_t chunk = nextChunk_++;
        const std::function<void(std::size_t)>& task = *task_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            task(chunk);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure)
            failures_[chunk] = failure;
        if (++doneChunks_ == chunks_)
            finished_.notify_all();
    }
}

void TextPool::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || (task_ && nextChunk_ < chunks_); });
        if (stop_)
            return;
        RunChunks(lock);
    }
}

void TextPool::Run(std::size_t chunks, const std::function<void(std::size_t)>& task)
{
    if (chunks == 0)
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    failures_.assign(chunks, nullptr);
    task_ = &task;
    chunks_ = chunks;
    nextChunk_ = doneChunks_ = 0;
    lock.unlock();
    wake_.notify_all();
    lock.lock();
    RunChunks(lock);
    // A worker that has taken a chunk holds the task until it counts it done.
    finished_.wait(lock, [&] { return doneChunks_ == chunks_; });
    task_ = nullptr;
    std::vector<std::exception_ptr> failures;
    failures.swap(failures_);
    lock.unlock();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

std::vector<TextPool::ChunkText>& TextPool::Lease::Buffers(std::size_t chunks)
{
    std::vector<ChunkText>& buffers = pool_.buffers_;
    if (buffers.size() < chunks)
        buffers.resize(chunks);
    for (ChunkText& buffer : buffers)
        buffer.used = 0;
    return buffers;
}

std::size_t SharedTextPoolThreads() { return std::min<std::size_t>(UsableThreadCount(), 64); }

TextPool& SharedTextPool()
{
    static TextPool pool(SharedTextPoolThreads());
    return pool;
}

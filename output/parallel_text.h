// Building a long text from many items on several threads: the items are split
// into consecutive chunks, each chunk is formatted into a text of its own, and the
// texts are appended in order, so the result is the same as one loop gives.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>
#include <thread>
#include <vector>

// Items below this count are formatted on the calling thread alone.
inline constexpr std::size_t kParallelTextThreshold = 1u << 15;

// Appends appendItem(text, i) for i = 0 ... count - 1 to out, in order.
template <class AppendItem>
void AppendInParallel(std::string& out, std::size_t count, std::size_t bytesPerItem, const AppendItem& appendItem)
{
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t chunks = count < kParallelTextThreshold ? 1 : std::min<std::size_t>(hardware, 64);
    if (chunks == 1) {
        out.reserve(out.size() + count * bytesPerItem);
        for (std::size_t i = 0; i < count; ++i)
            appendItem(out, i);
        return;
    }
    std::vector<std::string> parts(chunks);
    std::vector<std::exception_ptr> failures(chunks);
    auto formatChunk = [&](std::size_t chunk) {
        try {
            const std::size_t begin = count * chunk / chunks, end = count * (chunk + 1) / chunks;
            std::string& part = parts[chunk];
            part.reserve((end - begin) * bytesPerItem);
            for (std::size_t i = begin; i < end; ++i)
                appendItem(part, i);
        } catch (...) {
            failures[chunk] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(chunks - 1);
    try {
        for (std::size_t chunk = 1; chunk < chunks; ++chunk)
            threads.emplace_back(formatChunk, chunk);
    } catch (...) {
        // No more threads to be had: the rest is formatted here.
        for (std::size_t chunk = threads.size() + 1; chunk < chunks; ++chunk)
            formatChunk(chunk);
    }
    formatChunk(0);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    std::size_t total = out.size();
    for (const std::string& part : parts)
        total += part.size();
    out.reserve(total);
    for (std::string& part : parts) {
        out += part;
        std::string().swap(part);
    }
}

// A compiled program's points in blocks, divided into parts that run on the
// program's thread pool: the one way the typed formulas are evaluated in bulk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "compiled_program.h"
#include "thread_pool.h"

namespace formulas {

// Below this many points per part, one thread is faster than waking others.
inline constexpr std::size_t kPointsPerPart = 4096;

// Runs block(begin, length, space) over blocks of kBlockPoints of `count` points,
// divided into parts of whole blocks that run on the program's thread pool (on the
// calling thread alone while another job holds it); part k works in spaces[k],
// made by newSpace() when there are fewer. Each point goes through the same
// instructions in whichever part and block it lies.
template <class Space, class NewSpace, class Block>
void RunInParts(std::size_t count, std::vector<Space>& spaces, const NewSpace& newSpace, const Block& block)
{
    if (count == 0)
        return;
    const std::size_t blocks = (count + kBlockPoints - 1) / kBlockPoints;
    std::size_t parts = std::max<std::size_t>(std::min(count / kPointsPerPart, blocks), 1);
    std::optional<ThreadPool::Lease> lease;
    if (parts > 1)
        parts = std::min(parts, SharedThreadPoolThreads());
    if (parts > 1) {
        lease.emplace(SharedThreadPool());
        parts = lease->Held() ? std::min(parts, SharedThreadPool().Threads()) : 1;
    }
    while (spaces.size() < parts)
        spaces.push_back(newSpace());
    const auto part = [&](std::size_t k) {
        const std::size_t firstBlock = blocks * k / parts, lastBlock = blocks * (k + 1) / parts;
        for (std::size_t b = firstBlock; b < lastBlock; ++b) {
            const std::size_t begin = b * kBlockPoints;
            block(begin, std::min(kBlockPoints, count - begin), spaces[k]);
        }
    };
    if (parts <= 1)
        part(0);
    else
        SharedThreadPool().Run(parts, part);
}

}  // namespace formulas

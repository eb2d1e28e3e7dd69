// Writing result files so that a reader never sees half a file: every file goes to
// a temporary file beside its target and is renamed over it only when all files of
// the set are complete. A failure anywhere leaves every target as it was.
//
// Two writers (also in two processes) never mix their sets: a writer holds an
// exclusive lock on each folder of its set from its first temporary file to its
// last rename or rollback. A writer that finds the lock taken waits for it, at most
// LockWait(), and then fails as a failed open of the set's first file in that folder.
//
// Temporary and backup files have short names of their own (".kovrane-XXXXXX.tmp"
// and ".kovrane-XXXXXX.bak" with a random XXXXXX) in the target's folder, so any
// name that is legal for a target can be written. The writer holds a lock on each
// of them while it needs it; files of that pattern whose lock is free are left over
// from a writer that was killed, and the next write in that folder removes them.
//
// A name that holds a NUL is refused as a failed open. A target that exists and that
// this process may not write is not replaced (a failed open); a replaced target keeps its permission bits; a new file gets the mode that
// the umask leaves of 0666.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

struct FileContent {
    std::string path;
    std::string_view bytes;
};

struct FileWriteResult {
    bool ok = true;
    std::size_t failedIndex = 0;  // the file of the set that failed, when !ok
};

class FileWriter {
public:
    // Bytes handed to one write call; larger contents take several writes.
    static constexpr std::size_t kWriteChunk = 1u << 20;
    // How long a writer waits for another writer's lock on a folder by default: long
    // enough for another instance to write a large set, short enough that a writer
    // stuck while holding it does not hang this one.
    static constexpr std::chrono::milliseconds kDefaultLockWait{20000};

    FileWriter();

    FileWriteResult ReplaceFiles(const std::vector<FileContent>& files);

    // Fault injection for tests: every open, write, close and rename counts as one
    // point, numbered from 0 over the lifetime of the writer. FailAtPoint(k) makes
    // point k fail (-1: none).
    void FailAtPoint(long long point) { failAtPoint_ = point; }
    long long PointsPassed() const { return pointsPassed_; }
    // Called with the number of each point just before it is passed (or failed),
    // while the writer holds its locks; tests run a second writer from here.
    void AtEveryPoint(std::function<void(long long point)> hook) { atPoint_ = std::move(hook); }

    void SetLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }
    std::chrono::milliseconds LockWait() const { return lockWait_; }
    // The random part of temporary and backup names; tests seed it to make two
    // writers draw the same names.
    void SeedNames(std::uint64_t seed) { names_.seed(seed); }

private:
    bool Pass();  // false when this point is to fail

    long long failAtPoint_ = -1;
    long long pointsPassed_ = 0;
    std::function<void(long long)> atPoint_;
    std::chrono::milliseconds lockWait_ = kDefaultLockWait;
    std::mt19937_64 names_;
};

// Writing result files so that a reader never sees half a file: every file goes to
// a temporary file beside its target and is renamed over it only when all files of
// the set are complete. A failure anywhere leaves every target as it was.
#pragma once

#include <cstddef>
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

    FileWriteResult ReplaceFiles(const std::vector<FileContent>& files);

    // Fault injection for tests: every open, write, close and rename counts as one
    // point, numbered from 0 over the lifetime of the writer. FailAtPoint(k) makes
    // point k fail (-1: none).
    void FailAtPoint(long long point) { failAtPoint_ = point; }
    long long PointsPassed() const { return pointsPassed_; }

private:
    bool Pass();  // false when this point is to fail

    long long failAtPoint_ = -1;
    long long pointsPassed_ = 0;
    unsigned long long temporaryCounter_ = 0;
};

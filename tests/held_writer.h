// A writer process stopped at one of its fault points while it holds the names of
// its set, until the test lets it go on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unistd.h>

#include "child_process.h"
#include "file_writer.h"

class HeldWriter {
public:
    // Returns when the writer of `set` is at `point`; the child checks that its
    // write then succeeds.
    HeldWriter(const std::vector<FileContent>& set, long long point)
    {
        EXPECT_EQ(::pipe(ready_), 0);
        EXPECT_EQ(::pipe(go_), 0);
        child_ = std::make_unique<Child>([&] {
            FileWriter writer;
            writer.AtEveryPoint([&](long long passed) {
                if (passed != point)
                    return;
                char byte = 'r';
                EXPECT_EQ(::write(ready_[1], &byte, 1), 1);
                EXPECT_EQ(::read(go_[0], &byte, 1), 1);
            });
            EXPECT_TRUE(writer.ReplaceFiles(set).ok);
        });
        char byte = 0;
        EXPECT_EQ(::read(ready_[0], &byte, 1), 1);
    }
    ~HeldWriter()
    {
        Release();
        for (int fd : {ready_[0], ready_[1], go_[0], go_[1]})
            ::close(fd);
    }
    // Lets the writer go on (once; later calls do nothing).
    void Release()
    {
        if (!released_) {
            EXPECT_EQ(::write(go_[1], "g", 1), 1);
        }
        released_ = true;
    }
    // Whether it went on and wrote its set.
    bool Finished() { return ExitedCleanly(child_->Wait()); }

private:
    int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
    bool released_ = false;
    std::unique_ptr<Child> child_;
};

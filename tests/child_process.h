// A test's code in a forked process, and a child that runs without the superuser's
// right to write any file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch_folder.h"

inline int FailedParts()
{
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        failed += result->GetTestPartResult(i).failed() ? 1 : 0;
    return failed;
}

// A forked process running `body`; it exits with 1 when an expectation failed in it.
class Child {
public:
    explicit Child(const std::function<void()>& body)
    {
        std::fflush(stdout);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int failedBefore = FailedParts();
            body();
            std::fflush(stdout);
            ::_exit(FailedParts() > failedBefore ? 1 : 0);
        }
        EXPECT_GT(pid_, 0);
    }
    ~Child()
    {
        if (pid_ > 0 && status_ < 0)
            Wait();
    }
    pid_t Pid() const { return pid_; }
    int Wait()  // the wait status
    {
        if (pid_ > 0 && status_ < 0)
            ::waitpid(pid_, &status_, 0);
        return status_;
    }
    bool Running()
    {
        if (status_ >= 0)
            return false;
        return ::waitpid(pid_, &status_, WNOHANG) == 0;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

inline bool ExitedCleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The user the child runs as: the superuser may write any file, so a child of the
// superuser drops to "nobody" and is given the folder.
inline void DropPrivileges(const ScratchFolder& folder)
{
    if (::geteuid() != 0)
        return;
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(folder.Path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::setgroups(0, nullptr), 0);
    ASSERT_EQ(::setgid(kNobody), 0);
    ASSERT_EQ(::setuid(kNobody), 0);
}

// The floor below which no Berechne of problem 1 can go on this machine: what a
// run cannot leave out or hand to other threads. The solver's Newton steps (one
// thread: the sweep is sequential), the result pass in parts on the program's
// pool, and the result file's bytes into the page cache through a temporary file
// and a rename, written from one buffer of 1 MiB so that no digit is formatted:
// the step log and the digits of both texts are left out, since a run can write
// them alongside on the other threads. Warm when kept (its arrays stay), fresh in
// a new process.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "finite_difference_newton.h"
#include "newton_run.h"
#include "problem_catalogue.h"
#include "thread_pool.h"

class NumericsFloor {
public:
    // Problem 1 with its defaults and n interior points; `fileBytes` bytes to path.
    // False when the run did not converge or the file could not be written.
    bool Run(int n, std::size_t fileBytes, const std::string& path)
    {
        if (!solver_.Initialise({1, n, 1.0, 17.0, 3.0, 14.333333333333334}))
            return false;
        NewtonObserver none;
        if (RunNewton(solver_, 10, 1e-8, none).end != NewtonEnd::ToleranceReached)
            return false;
        ResultPass();
        return WriteFile(fileBytes, path);
    }
    // The largest error of the last run (keeps the pass from being left out).
    double LargestError() const { return largest_; }

private:
    void ResultPass()
    {
        const std::size_t count = static_cast<std::size_t>(solver_.InteriorPoints()) + 2;
        points_.resize(count);
        ThreadPool& pool = SharedThreadPool();
        const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(4 * pool.Threads(), count / 4096));
        std::vector<double> largest(parts * 8, 0.0);  // a cache line per part
        const double* w = solver_.Approximation();
        pool.Run(parts, [&](std::size_t part) {
            double& top = largest[part * 8];
            for (std::size_t i = count * part / parts; i < count * (part + 1) / parts; ++i) {
                const double x = solver_.GridAbscissa(static_cast<int>(i));
                const double y = ExactSolution(x, 1);
                const double e = std::fabs(w[i] - y);
                top = std::max(top, e);
                points_[i] = {x, w[i], y, e};
            }
        });
        largest_ = *std::max_element(largest.begin(), largest.end());
    }

    bool WriteFile(std::size_t bytes, const std::string& path)
    {
        chunk_.resize(std::size_t{1} << 20, '0');
        const std::string temporary = path + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        bool ok = true;
        for (std::size_t left = bytes; ok && left > 0;) {
            const ssize_t written = ::write(fd, chunk_.data(), std::min(left, chunk_.size()));
            ok = written > 0;
            if (ok)
                left -= static_cast<std::size_t>(written);
        }
        ok = ::close(fd) == 0 && ok;
        return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    }

    FiniteDifferenceNewton solver_;
    std::vector<ResultPoint> points_;
    std::vector<char> chunk_;
    double largest_ = 0.0;
};

// What Berechne returns, as data: how its run ended, its points and messages.
// The run engine (run_engine.h) runs it; Start's runs end the same way.
#pragma once

#include <string>
#include <vector>

#include "finite_difference_newton.h"
#include "newton_failure.h"

// How one solver run ended.
enum class RunEnd {
    NotStarted,       // no grid (N < 1 or no memory) or |ITMAX| < 1: nothing logged
    NotConverged,     // ITMAX steps without reaching TOL
    Untrustworthy,    // the norm reached TOL, but the difference matrix's rounding
                      // error (failure.conditioning times eps) lies above it
    Oversized,        // the values outgrew what the step log may hold
    LogOutgrown,      // more steps than the step log's room, and no memory for more
    FileTooLarge,     // converged, but the result file would not fit the memory
    WriteFailed,      // converged, but the result file could not be written
    Written,          // converged and the result file written
    Solved,           // converged; no result file was asked for
};

struct RunOutcome {
    RunEnd end = RunEnd::NotStarted;
    int interiorPoints = 0;
    long long steps = 0;              // Newton steps taken
    std::vector<double> stepNorms;    // the norm of V of every step
    NewtonFailure failure;            // why, when NotConverged
    std::vector<ResultPoint> points;  // points 0 ... n + 1 when converged
    double maxError = 0.0;
    // What the Newton error of the values may still be (the next correction, from
    // the last two norms); infinite where no step was taken.
    double newtonError = 0.0;
    std::vector<std::string> messages;  // to show, in order

    bool Converged() const
    {
        return end == RunEnd::FileTooLarge || end == RunEnd::WriteFailed || end == RunEnd::Written ||
               end == RunEnd::Solved;
    }
    bool FileWritten() const { return end == RunEnd::Written; }
};

// Compute: the run with settings.n points, timed, and the time line after it.
struct ComputeOutcome {
    int problem = 0;  // the entry solved
    RunOutcome run;
    double milliseconds = 0.0;
};

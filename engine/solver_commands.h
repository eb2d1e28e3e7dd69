// What the commands Compute, Start and GnuPG return, as data, and the limits
// they are admitted against. The run engine (run_engine.h) runs them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "finite_difference_newton.h"
#include "newton_failure.h"
#include "process_memory.h"
#include "richardson_extrapolation.h"
#include "run_ledger.h"
#include "run_settings.h"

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

// Start: three runs on N, 2N and 4N steps, the extrapolated values at the points
// of the N-step grid, and the three files.
struct ExtrapolationOutcome {
    enum class End {
        NoTable,       // the table's memory could not be had
        RunFailed,     // a run did not converge: failedRun names it
        FilesWritten,
        FilesNotWritten,
    };
    End end = End::NoTable;
    RunOutcome runs[3];            // on N, 2N and 4N steps, as far as they ran
    int failedRun = -1;            // 0, 1 or 2 when a run did not converge
    RichardsonTable table;         // complete when the three runs converged
    double milliseconds = 0.0;
    std::vector<std::string> messages;  // to show after the runs' own, in order
};

// GnuPG: the plot script for the three extrapolation files, and its log line.
struct PlotScriptOutcome {
    bool written = false;
    std::vector<std::string> messages;
};

// The limits of Compute for these settings: the largest N, and the refusal when N
// lies outside 1 ... largest.
struct ComputeLimits {
    long long maximum = 0;
    std::optional<std::string> refusal;
};
ComputeLimits CheckComputeLimits(const RunSettings& settings, const RunBudgets& budgets);

// Start's limits: the refusal when settings.n lies outside 2 ... the largest N.
struct ExtrapolationLimits {
    long long finest = 0;        // the largest N of a Compute with these settings
    long long largestSteps = 0;  // the largest N of Start: its finest run fits
    std::optional<std::string> refusal;
};
ExtrapolationLimits CheckExtrapolationLimits(const RunSettings& settings, const RunBudgets& budgets);

// What no N mends, asked first by every command's admission: an output base that
// holds a NUL, and a Komma and ITMAX whose log and files alone, for one interior
// point, need more than the cap (`shape`: the command's run).
std::optional<std::string> RefusedForEveryN(const RunSettings& settings, const RunShape& shape, const RunBudgets& cap);

// The limits with the memory the process can have now (`readings`, and `released`:
// the bytes the command frees before its run): a refusal that names a range that
// holds now, or the budgets the run may use; RefusedForEveryN first.
struct LimitsNow {
    std::optional<std::string> refusal;
    RunBudgets budgets;
};
LimitsNow CheckComputeNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                          double released);
// Fortsetzung: N from 1 up to what its ledger (ContinuationShapeOf) allows.
// Eigenwert: N from 2 up to what its ledger (EigenvalueShapeOf) allows.
LimitsNow CheckEigenvalueNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                             double released);
// Without a turning point's grids of N, 2N and 4N steps: CheckContinuationWithoutLimitsNow.
LimitsNow CheckContinuationWithoutLimitsNow(const RunSettings& settings, const RunBudgets& cap,
                                            const MemoryReadings& readings, double released);
LimitsNow CheckContinuationNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                               double released);
LimitsNow CheckExtrapolationNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                                double released);

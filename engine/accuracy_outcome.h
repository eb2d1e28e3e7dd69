// Genauigkeit: Starts on N, 2N, 4N, then 2N, 4N, 8N and so on (each Start reuses
// the two finer runs of the one before), until the error estimated from the runs
// alone is at most the requested accuracy. What it returns, as data.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "newton_failure.h"

// The columns of a Start's table, from the least to the most accurate.
enum class AccuracyColumn { Y, Ext1, Ext2, Ext3 };
inline constexpr int kAccuracyColumns = 4;

// One Start of the study, on the grid of `steps` steps.
struct AccuracyLevel {
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    int steps = 0;
    // The largest |exact - value| on the grid, per column; NaN without an exact
    // solution.
    double errors[kAccuracyColumns] = {kNone, kNone, kNone, kNone};
    // The largest |value - value of the next Start| on this grid, per column: the
    // estimate of this Start's error from the runs alone; NaN for the last Start.
    double estimates[kAccuracyColumns] = {kNone, kNone, kNone, kNone};
    // log2(max|Y(N) - Y(2N)| / max|Y(2N) - Y(4N)|): the order the three runs show,
    // and the smaller of the two differences.
    double runOrder = kNone;
    double runDifference = kNone;
    // With the next Start: log2(estimate of EXT1 / estimate of EXT2), the order of
    // the once extrapolated values over four runs (about 4 where the series holds).
    double ext1Order = kNone;
    // With the Start before and the next: log2(its estimate of EXT3 / this one's),
    // about 6 where the series holds.
    double ext3Order = kNone;
    // The largest Newton error its runs may still hold, and the rounding level of
    // its finest run (4 eps max|y| sqrt(n) for its n steps).
    double newtonError = 0.0;
    double roundingLevel = kNone;
};

// A run of the study that missed its tolerance, and the N tried next (0: none).
struct AccuracyFailedRun {
    long long steps = 0;
    NewtonFailure failure;
    long long retrySteps = 0;
};

struct AccuracyOutcome {
    enum class End {
        NotRun,         // refused, or its first Start could not have its memory
        Reached,        // the estimate is at most the request
        MemoryShort,    // the next Start would not fit the memory the run may have
        RoundingLevel,  // the estimate stopped falling near the rounding level
        RunFailed,      // a run did not converge, nor at twice its N
    };
    End end = End::NotRun;
    double request = 0.0;
    std::vector<AccuracyLevel> levels;  // every Start made, coarsest first
    // The Start whose EXT3 the file holds (0: none, fewer than two Starts made),
    // the estimate of its error (the discretisation's and the runs' Newton error)
    // and, with an exact solution, its true error. Its values are those the
    // estimate describes, or those of the finer Start of the pair where the two
    // Starts show the orders of the series.
    int chosenSteps = 0;
    double estimate = AccuracyLevel::kNone;
    double trueError = AccuracyLevel::kNone;
    long long stopSteps = 0;  // the N of the Start that did not fit, or of the run that failed
    // MemoryShort: the N of the Start that would reach the request as the series
    // goes (0: the Starts do not show it yet).
    long long neededSteps = 0;
    // The smallest error the arithmetic can give these values (2 eps max|y|);
    // a request below it is out of reach.
    double reachable = 0.0;
    std::vector<AccuracyFailedRun> failedRuns;  // in order
    // Where Newton found no solution from the start approximation at any N: the
    // walk of the parameter from A (`from`) to the value asked (`to`), its values
    // solved and the last of them, whether it got there.
    struct ParameterWalk {
        bool tried = false, reached = false;
        double from = 0.0, to = 0.0, last = 0.0;
        int values = 0;
    } walk;
    bool ownEquation = false;
    bool fileWritten = false;
    double milliseconds = 0.0;
    std::vector<std::string> messages;  // to show, in order
};

// Genauigkeit: Starts on N, 2N, 4N, then 2N, 4N, 8N and so on (each Start reuses
// the two finer runs of the one before), until the error estimated from the runs
// alone is at most the requested accuracy. What it returns, as data.
#pragma once

#include <limits>
#include <string>
#include <vector>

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
    // log2(max|Y(N) - Y(2N)| / max|Y(2N) - Y(4N)|): the order the three runs show.
    double runOrder = kNone;
};

struct AccuracyOutcome {
    enum class End {
        NotRun,         // refused, or its first Start could not have its memory
        Reached,        // the estimate is at most the request
        MemoryShort,    // the next Start would not fit the memory the run may have
        RoundingLevel,  // the estimate stopped falling
        RunFailed,      // a run did not converge
    };
    End end = End::NotRun;
    double request = 0.0;
    std::vector<AccuracyLevel> levels;  // every Start made, coarsest first
    // The Start whose EXT3 the file holds (0: none, fewer than two Starts made),
    // the estimate of its error and, with an exact solution, its true error.
    int chosenSteps = 0;
    double estimate = AccuracyLevel::kNone;
    double trueError = AccuracyLevel::kNone;
    long long stopSteps = 0;  // the N of the Start that did not fit, or of the run that failed
    bool fileWritten = false;
    double milliseconds = 0.0;
    std::vector<std::string> messages;  // to show, in order
};

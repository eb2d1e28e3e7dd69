// What Start returns, as data: its three runs, the table of the series and how
// its files were written.
#pragma once

#include <string>
#include <vector>

#include "compute_outcome.h"
#include "richardson_extrapolation.h"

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

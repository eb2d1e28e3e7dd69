// Memory that the runs of an engine reuse. The solver's arrays, the result points
// and the text of the single-run file keep their room from one run to the next,
// so that a second run writes into memory already in use instead of faulting in
// fresh pages. What is kept never exceeds the ledger's rows for the coming run:
// room beyond them is released before the run, and room too small is released
// before it grows, so that the old and the new buffer are never held at once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "finite_difference_newton.h"
#include "run_ledger.h"

class RunWorkspace {
public:
    // Before a run whose (finest) grid has `gridPoints` points: releases every
    // buffer kept with more room than the ledger's row for it, the step log `log`
    // included, and empties `log`.
    void KeepAtMost(const RunLedger& ledger, std::size_t gridPoints, std::string& log);
    // Releases everything kept (not the log).
    void Release();
    // The bytes kept (not the log).
    std::size_t KeptBytes() const;

    // A solver initialised for `problem` in the kept arrays (released first when
    // they are too small); false as FiniteDifferenceNewton::Initialise.
    bool InitialiseSolver(const BoundaryValueProblem& problem);
    FiniteDifferenceNewton& Solver() { return solver_; }

    // The kept result points, handed to a run's outcome and back.
    std::vector<ResultPoint> TakePoints(std::size_t gridPoints);
    void GiveBackPoints(std::vector<ResultPoint>& points);

    // The kept file text, empty, with room for at least `bytes` (released first
    // when its room is too small).
    std::string& FileText(std::size_t bytes);
    const std::string& FileText() const { return fileText_; }

private:
    FiniteDifferenceNewton solver_;
    std::size_t solverPoints_ = 0;  // the room of the solver's arrays
    std::vector<ResultPoint> points_;
    std::string fileText_;
};

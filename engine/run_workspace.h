// Memory that the runs of an engine reuse. The solver's arrays, the result points,
// the text of the single-run file, Start's table and the room of a step log that
// no longer shows keep their room from one run to the next, so that a later run,
// at the same N or another, writes into memory already in use instead of faulting
// in fresh pages. Room beyond the ledger's rows for the coming run is released
// only when the run needs that memory (RunEngine::Prepare decides), and room too
// small is released before it grows, so that the old and the new buffer are never
// held at once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "finite_difference_newton.h"
#include "richardson_extrapolation.h"
#include "run_ledger.h"

class RunWorkspace {
public:
    // The bytes kept beyond the ledger's rows for a run whose (finest) grid has
    // `gridPoints` points (not the log).
    double RoomBeyondRows(const RunLedger& ledger, std::size_t gridPoints) const;
    // Releases every buffer kept with more room than the ledger's row for it, the
    // step log `log` included.
    void ReleaseBeyondRows(const RunLedger& ledger, std::size_t gridPoints, std::string& log);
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
    // The same memory as room for a text written in place: at least `bytes` long,
    // grown only and without writing the new bytes (the text's writers touch each
    // fresh page first), so that a text of the same length grows nothing.
    char* FileRoom(std::size_t bytes);

    // The room of a step log while a shorter text shows in its place: `log` is
    // left empty. Taken back into `log` when it is more than `log` has (what `log`
    // held is then released).
    void ParkLogRoom(std::string& log);
    void TakeLogRoom(std::string& log);

    // Start's last table, kept while the next Start runs, and handed back with
    // its columns' room for points 0 ... steps (columns too small released first).
    void KeepTable(RichardsonTable& table);
    void TakeTable(RichardsonTable& table, int steps);

private:
    FiniteDifferenceNewton solver_;
    std::size_t solverPoints_ = 0;  // the room of the solver's arrays
    std::vector<ResultPoint> points_;
    std::string fileText_;
    std::string logRoom_;
    RichardsonTable table_;
};

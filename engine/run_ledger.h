// The memory ledger of a run: one table of every buffer that a run takes and the
// engine keeps, with its bytes per grid point, per Newton step and per run. The
// admission before a run (the largest N), its refusal and the release of kept
// room before it read this table and nothing else; a buffer a run keeps has a row.
#pragma once

#include <array>
#include <cstddef>
#include <limits>

#include "run_settings.h"

// Memory a desktop run may use in all, unless the process can have less.
inline constexpr unsigned long long kRunMemoryBudget = 2ull << 30;

struct RunBudgets {
    double memoryBytes = static_cast<double>(kRunMemoryBudget);
};

enum class KeptBuffer {
    SolverArrays,        // the approximation, the correction, the Crout factor
    TypedRows,           // a typed equation's values f, f_y, f_y' for a pass of rows
    ResultPoints,        // the points of the result pass
    FileText,            // the text of the single-run file (Start: its three files)
    StepLog,             // the step log, counted once: the room it reserves
    PoolBuffers,         // the formatting threads' chunk buffers
    ExtrapolationTable,  // Start's table of the series
    CurveArrays,         // Fortsetzung: the continuation's arrays and its points
};
inline constexpr std::size_t kKeptBufferCount = 8;

struct LedgerRow {
    KeptBuffer buffer = KeptBuffer::SolverArrays;
    double perPoint = 0.0;         // bytes per grid point ...
    double pointCap = std::numeric_limits<double>::infinity();  // ... up to this many points
    double perPointAndStep = 0.0;  // bytes per grid point and Newton step
    double perStep = 0.0;          // bytes per Newton step
    double perRun = 0.0;           // bytes of every run that has this buffer
    double fromPoints = 0.0;       // only runs of at least this many grid points have it
    // From this many grid points on, the buffer takes `perPointFromThere` bytes per
    // grid point instead of perPoint, and at least `atLeast` (besides perRun): a ring
    // of chunks that long runs write through.
    double atLeastFromPoints = std::numeric_limits<double>::infinity();
    double atLeast = 0.0;
    double perPointFromThere = 0.0;

    double Bytes(double points, double steps) const;
};

// The Newton steps a step log's room is counted for. A run that takes more grows
// its log with the steps while the memory holds it (else it ends there, and says
// so), so that a larger ITMAX does not lower the largest N.
inline constexpr long long kStepLogCountedSteps = 10;

// What a run is, as far as its memory goes.
struct RunShape {
    long long steps = 1;  // the Newton steps it may take (|ITMAX|, at least 1 counted)
    int decimals = 0;     // of the step log
    double largestValue = 0.0;     // the largest magnitude the step log starts with
    bool typed = false;            // a typed equation
    bool extrapolation = false;    // Start: three runs and the table
    bool continuation = false;     // Fortsetzung: the curve's arrays, a log line per point
    bool turningPointLimits = false;  // Fortsetzung: a turning point's grids of N, 2N and 4N steps
    bool eigenvalue = false;       // Eigenwert: its grids of N, 2N and 4N steps, its file
    std::size_t baseLength = 0;    // characters of the output base, named in the log's last lines
    int unknowns = 0;              // a system's unknowns; 0: the one unknown y
};
RunShape ShapeOf(const RunSettings& settings, bool extrapolation);
// Fortsetzung: its start solved as Compute's run (no step log), then the curve.
// `turningPointLimits`: with the arrays that locate a turning point on N, 2N and 4N
// steps (N >= 2).
RunShape ContinuationShapeOf(const RunSettings& settings, bool turningPointLimits = true);
// Eigenwert: two of its grids at a time, of 2N and 4N steps, and its file on N steps.
RunShape EigenvalueShapeOf(const RunSettings& settings);

class RunLedger {
public:
    explicit RunLedger(const RunShape& shape);

    const std::array<LedgerRow, kKeptBufferCount>& Rows() const { return rows_; }
    // The bytes of one buffer, and of all, for a run whose (finest) grid has
    // `points` points.
    double Bytes(KeptBuffer buffer, double points) const;
    double Total(double points) const;
    // The bytes of a buffer with every step the run may take counted (the rows
    // count at most kStepLogCountedSteps): what a log of all steps would need.
    double AllStepsBytes(KeptBuffer buffer, double points) const;
    // The largest grid (at most 2^31 + 1 points) whose total fits `bytes`; 0 when
    // none does, or when the lines of all the steps the run may take do not fit
    // beside a grid of one interior point.
    long long LargestGridPoints(double bytes) const;

private:
    // The steps the rows count: at most kStepLogCountedSteps.
    double CountedSteps() const;

    RunShape shape_;
    std::array<LedgerRow, kKeptBufferCount> rows_;
};

// The largest number of interior points of a Compute of a built-in problem with
// at most `steps` Newton steps (more than kStepLogCountedSteps count as that many) and `decimals` decimals in its step log within
// `budgets` (0 when not even one fits). `largestValue`: the largest magnitude the
// step log starts with (the boundary values), whose digits widen every number.
long long MaximumInteriorPoints(long long steps, int decimals, double largestValue = 0.0,
                                const RunBudgets& budgets = RunBudgets());

// The same for Start: the largest N whose finest run (4N - 1 interior points)
// fits beside the table (0 when not even N = 1 fits).
long long MaximumExtrapolationSteps(long long steps, int decimals, double largestValue = 0.0,
                                    const RunBudgets& budgets = RunBudgets());

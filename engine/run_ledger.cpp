#include "run_ledger.h"

#include <algorithm>
#include <cmath>

#include "eigenvalue.h"
#include "finite_difference_newton.h"
#include "parallel_text.h"
#include "result_files.h"
#include "solution_curve.h"
#include "system_newton.h"
#include "step_log.h"

namespace {
// The fixed text of one Newton step: its headings, the norm and the length.
constexpr double kStepTextBytes = 150.0;
// The lines after the steps (tolerance, file, time, a note), which name the base
// twice at most: room for bases of up to 1024 characters, and a longer one counted.
constexpr double kLogLastLinesBytes = 600.0 + 2.0 * 1024.0;
constexpr double kBaseCharactersInTheLines = 1024.0;
// A row of the single-run file: four numbers of 12 decimals below 10^4.
constexpr double kResultFileRowBytes = 80.0;
}  // namespace

double LedgerRow::Bytes(double points, double steps) const
{
    if (points < fromPoints || points <= 0.0)
        return 0.0;
    const double grown = points >= atLeastFromPoints ? std::max(atLeast, perPointFromThere * points)
                                                     : perPoint * std::min(points, pointCap);
    return grown + perPointAndStep * points * steps + perStep * steps + perRun;
}

RunShape ShapeOf(const RunSettings& settings, bool extrapolation)
{
    RunShape shape;
    shape.steps = std::max(settings.Steps(), 1LL);
    shape.decimals = settings.decimals;
    shape.largestValue = settings.LargestBoundaryValue();
    shape.typed = settings.problem == kOwnEquationProblem;
    shape.extrapolation = extrapolation;
    shape.baseLength = settings.outputBase.size() + settings.outputFolder.size();
    shape.unknowns = settings.system ? settings.system->Unknowns() : 0;
    return shape;
}

RunShape ContinuationShapeOf(const RunSettings& settings, bool turningPointLimits)
{
    RunShape shape = ShapeOf(settings, false);
    shape.continuation = true;
    shape.turningPointLimits = turningPointLimits && settings.n >= 2;
    return shape;
}

RunShape EigenvalueShapeOf(const RunSettings& settings)
{
    RunShape shape = ShapeOf(settings, false);
    shape.eigenvalue = true;
    return shape;
}

RunLedger::RunLedger(const RunShape& shape) : shape_(shape)
{
    const double numberBytes = StepLogNumberBytes(shape.decimals, shape.largestValue);
    const double threads = static_cast<double>(SharedThreadPoolThreads());
    auto row = [](KeptBuffer buffer) {
        LedgerRow r;
        r.buffer = buffer;
        return r;
    };
    LedgerRow solver = row(KeptBuffer::SolverArrays);
    solver.perPoint = static_cast<double>(FiniteDifferenceNewton::kDoublesPerPoint * sizeof(double));
    LedgerRow typed = row(KeptBuffer::TypedRows);
    if (shape.typed) {
        typed.perPoint = 3.0 * sizeof(double);
        typed.pointCap = static_cast<double>(kTypedEquationRowsPerPass);
    }
    LedgerRow points = row(KeptBuffer::ResultPoints);
    points.perPoint = sizeof(ResultPoint);
    LedgerRow file = row(KeptBuffer::FileText);
    file.perPoint = kResultFileRowBytes;
    file.perRun = 100.0;
    // Two vectors of numbers per step, each number with its blank.
    LedgerRow log = row(KeptBuffer::StepLog);
    log.perPointAndStep = 2.0 * numberBytes;
    log.perStep = kStepTextBytes;
    log.perRun =
        kLogLastLinesBytes + 2.0 * std::max(0.0, static_cast<double>(shape.baseLength) - kBaseCharactersInTheLines);
    // The threads format a text once it has enough items (a vector's numbers, the
    // file's rows); their buffers stay with the pool.
    LedgerRow pool = row(KeptBuffer::PoolBuffers);
    if (threads > 1) {
        pool.perRun = ChunkBufferBytes(static_cast<std::size_t>(threads), std::max(numberBytes, kResultFileRowBytes));
        pool.fromPoints = static_cast<double>(kParallelTextThreshold) - 2.0;
    }
    // Start's table: eight columns at the N + 1 points of its coarsest grid, a
    // quarter of the finest grid's points and one.
    LedgerRow table = row(KeptBuffer::ExtrapolationTable);
    if (shape.extrapolation) {
        table.perPoint = 8.0 * sizeof(double) / 4.0;
        table.perRun = 8.0 * sizeof(double) * 2.0;
    }
    // Fortsetzung: the curve's arrays (and the derivative by the parameter beside
    // the typed rows of its start); its log and file hold a line per point, which
    // replace the step log's vectors. A point's log line holds two numbers with the
    // log's decimals (Komma). The solution at its last point is kept in the result
    // points throughout and written as the single-run file is.
    LedgerRow curve = row(KeptBuffer::CurveArrays);
    if (shape.continuation) {
        constexpr double kLineBytes = 200.0;
        const double curvePoints = static_cast<double>(kCurvePointLimit);
        curve.perPoint = static_cast<double>((SolutionCurve::kDoublesPerPoint + 1) * sizeof(double));
        // Two grids of a turning point at a time, of 2N and 4N steps (n + 2 points
        // are N + 2 here).
        if (shape.turningPointLimits)
            curve.perPoint += static_cast<double>(kTurningPointLimitDoublesPerStep * sizeof(double));
        curve.perRun = curvePoints * (kLineBytes + 64.0);
        log.perPointAndStep = log.perStep = 0.0;
        log.perRun += curvePoints * std::max(kLineBytes, 100.0 + 2.0 * numberBytes);
        // The solution's text is formed after the turning points' grids are given
        // back, in the room they had (larger than its rows).
        if (shape.turningPointLimits)
            file.perPoint = 0.0;
    }
    if (shape.unknowns > 0) {
        // A system: the block solver's arrays, the values, exact values and errors
        // of every unknown, their file rows and log lines (both vectors of every
        // unknown); Start's seven columns per unknown.
        const double m = static_cast<double>(shape.unknowns);
        solver.perPoint = static_cast<double>(SystemNewton::DoublesPerPoint(shape.unknowns) * sizeof(double));
        typed.perPoint = 0.0;
        points.perPoint = (1.0 + 3.0 * m) * sizeof(double) + sizeof(ResultPoint) + 3.0 * sizeof(std::vector<double>);
        file.perPoint = kResultFileRowBytes * (1.0 + 3.0 * m) / 4.0;
        log.perPointAndStep = 2.0 * m * numberBytes + m * sizeof(double);
        if (shape.extrapolation)
            table.perPoint = (1.0 + 7.0 * m) * sizeof(double) / 4.0;
    }
    // Eigenwert: its grids in the curve's row (at the N + 2 points counted, two
    // grids of 2N and 4N steps), its points and file on N steps; a few log lines.
    if (shape.eigenvalue) {
        curve.perPoint = static_cast<double>((6 * EigenvalueSolve::kDoublesPerPoint + 4) * sizeof(double));
        log.perPointAndStep = log.perStep = 0.0;
        log.perRun += 2000.0;
    }
    // A long single-run file goes through a ring of chunk buffers on the pool, not
    // room for all its rows; Start's three files after its runs take room for all
    // theirs: eleven numbers a row of the coarsest grid, a quarter of the points.
    if (threads > 1 && !shape.continuation && !shape.eigenvalue && shape.unknowns == 0) {
        file.atLeastFromPoints = static_cast<double>(kParallelTextThreshold);
        file.atLeast =
            static_cast<double>(SingleRunFileTextInWork::RingBytes(static_cast<std::size_t>(kResultFileRowBytes)));
        if (shape.extrapolation)
            file.perPointFromThere = kResultFileRowBytes / 4.0 * 11.0 / 4.0;
    }
    rows_ = {solver, typed, points, file, log, pool, table, curve};
}

double RunLedger::CountedSteps() const
{
    return static_cast<double>(std::min(shape_.steps, kStepLogCountedSteps));
}

double RunLedger::Bytes(KeptBuffer buffer, double points) const
{
    return rows_[static_cast<std::size_t>(buffer)].Bytes(points, CountedSteps());
}

double RunLedger::AllStepsBytes(KeptBuffer buffer, double points) const
{
    return rows_[static_cast<std::size_t>(buffer)].Bytes(points, static_cast<double>(shape_.steps));
}

double RunLedger::Total(double points) const
{
    double total = 0.0;
    for (const LedgerRow& row : rows_)
        total += row.Bytes(points, CountedSteps());
    return total;
}

long long RunLedger::LargestGridPoints(double bytes) const
{
    // A log of all steps of the smallest grid that cannot be had refuses the
    // steps, whatever N (an ITMAX too large).
    constexpr double kSmallestGrid = 3.0;
    double allSteps = 0.0;
    for (const LedgerRow& row : rows_)
        allSteps += AllStepsBytes(row.buffer, kSmallestGrid);
    if (allSteps > bytes)
        return 0;
    // The total grows with the points (by steps where a buffer joins), so the
    // largest grid that fits is found by halving.
    long long low = 0, high = (1LL << 31) + 1;
    if (Total(static_cast<double>(high)) <= bytes)
        return high;
    while (high - low > 1) {
        const long long middle = low + (high - low) / 2;
        (Total(static_cast<double>(middle)) <= bytes ? low : high) = middle;
    }
    return low;
}

namespace {
long long LargestInteriorPoints(long long steps, int decimals, double largestValue, bool extrapolation,
                                const RunBudgets& budgets)
{
    RunShape shape;
    shape.steps = std::max(steps, 1LL);
    shape.decimals = decimals;
    shape.largestValue = largestValue;
    shape.extrapolation = extrapolation;
    const long long points = RunLedger(shape).LargestGridPoints(budgets.memoryBytes) - 2;
    return std::clamp(points, 0LL, 2147483647LL);
}
}  // namespace

long long MaximumInteriorPoints(long long steps, int decimals, double largestValue, const RunBudgets& budgets)
{
    return LargestInteriorPoints(steps, decimals, largestValue, false, budgets);
}

long long MaximumExtrapolationSteps(long long steps, int decimals, double largestValue, const RunBudgets& budgets)
{
    const long long finest = LargestInteriorPoints(steps, decimals, largestValue, true, budgets);
    return finest < 3 ? 0 : (finest + 1) / 4;
}

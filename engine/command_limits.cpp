#include "command_limits.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "command_texts.h"
#include "continuation_texts.h"
#include "parallel_text.h"

namespace {
// The largest N of a Compute and the finest grid's interior points of Start.
long long LargestInteriorPoints(const RunShape& shape, const RunBudgets& budgets)
{
    const long long points = RunLedger(shape).LargestGridPoints(budgets.memoryBytes) - 2;
    return std::clamp(points, 0LL, 2147483647LL);
}
long long LargestInteriorPoints(const RunSettings& settings, bool extrapolation, const RunBudgets& budgets)
{
    return LargestInteriorPoints(ShapeOf(settings, extrapolation), budgets);
}
}  // namespace

ComputeLimits CheckComputeLimits(const RunSettings& settings, const RunBudgets& budgets)
{
    ComputeLimits limits;
    limits.maximum = LargestInteriorPoints(settings, false, budgets);
    if (settings.n < 1 || settings.n > limits.maximum)
        limits.refusal = ComputeLimitMessage(limits.maximum, settings.decimals, settings.Steps());
    return limits;
}

ExtrapolationLimits CheckExtrapolationLimits(const RunSettings& settings, const RunBudgets& budgets)
{
    // The finest run has 4N - 1 interior points and must fit with the table; the
    // coarsest needs at least one interior point.
    ExtrapolationLimits limits;
    limits.finest = LargestInteriorPoints(settings, true, budgets);
    limits.largestSteps = limits.finest < 3 ? 0 : (limits.finest + 1) / 4;
    if (settings.n < 2 || static_cast<long long>(settings.n) > limits.largestSteps)
        limits.refusal =
            ExtrapolationLimitMessage(limits.finest, limits.largestSteps, settings.decimals, settings.Steps());
    return limits;
}

namespace {
constexpr long long kPoolPoints = static_cast<long long>(kParallelTextThreshold);

// A refusal names the N that fit this much less memory than the check had, so
// that the range it names still holds after the process has mapped a little more
// in between (a thread's cached stack, the message box itself).
constexpr double kNamedRangeMargin = 32.0 * (1 << 20);

// One check for Compute and Start. `largestFor(budgets)`: the command's largest N
// within budgets; `lowest`: its smallest N; `program`: its refusal within the cap
// alone and the largest N it allows; `finestPoints`: the points of its finest grid
// for settings.n; `belowThePool`: the largest N whose finest grid stays below the
// formatting pool's threshold, so that its run starts none of the pool's threads
// and its budget keeps no room for their stacks; `rangeMessage(largest)`: the
// refusal of an N below `lowest`.
template <class LargestFor, class RangeMessage>
LimitsNow CheckNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings, double released,
                   long long lowest, const std::optional<std::string>& programRefusal, long long programLargest,
                   long long finestPoints, long long belowThePool, const LargestFor& largestFor,
                   const RangeMessage& rangeMessage)
{
    const auto largestWith = [&](double freed) {
        const long long pooled = largestFor(BudgetsWithin(cap, readings, freed, FormattingPoolThreads()));
        const long long alone = std::min(belowThePool, largestFor(BudgetsWithin(cap, readings, freed, 0)));
        return std::max(pooled, alone);
    };
    LimitsNow limits;
    if (programRefusal || settings.n > largestWith(released)) {
        // A range that holds now: the program's own while the memory allows it,
        // else the one the memory leaves.
        const long long named = largestWith(released - kNamedRangeMargin);
        if (programRefusal && named >= programLargest)
            limits.refusal = *programRefusal;
        else if (settings.n < lowest && named >= lowest)
            limits.refusal = rangeMessage(named);
        else
            limits.refusal = MemoryShortRefusal(settings.n, lowest, named);
        return limits;
    }
    limits.budgets =
        BudgetsWithin(cap, readings, released, finestPoints >= kPoolPoints ? FormattingPoolThreads() : 0);
    return limits;
}

// An end whose condition names y' has a difference row at the end itself, with f
// evaluated there. Where f is not finite at that abscissa for every y and y' tried
// (the start's values among them), every run would meet nan or inf in its first
// step; it is refused before it starts. Ends whose value is given, or whose
// condition names y alone, form no row with f at the end and are not looked at.
std::optional<std::string> NonFiniteEndOf(const RunSettings& settings)
{
    if (settings.problem != kOwnEquationProblem || !settings.formulas)
        return std::nullopt;
    const EquationFormulas& formulas = *settings.formulas;
    for (const IntervalEnd end : {IntervalEnd::Left, IntervalEnd::Right}) {
        const EndCondition* condition = formulas.Condition(end);
        if (!condition || !condition->NamesSlope())
            continue;
        const double x = end == IntervalEnd::Left ? settings.x0 : settings.xn;
        std::vector<double> ys{end == IntervalEnd::Left ? settings.y0 : settings.yn, 0.0, 1.0, -1.0, 2.0, -2.0};
        if (formulas.HasStart()) {
            double start = 0.0;
            formulas.StartValues(1, &x, &start);
            ys.push_back(start);
        }
        if (formulas.HasExact())
            ys.push_back(formulas.Exact(x));
        const double line = (settings.yn - settings.y0) / (settings.xn - settings.x0);
        bool anyFinite = false;
        for (const double y : ys)
            for (const double yp : {line, 0.0, 1.0, -1.0, 2.0, -2.0}) {
                double f = 0.0, fy = 0.0, fyp = 0.0;
                formulas.Evaluate(1, &x, &y, &yp, &f, &fy, &fyp);
                anyFinite = anyFinite || std::isfinite(f);
            }
        if (!anyFinite)
            return NonFiniteEndRefusal(end, x);
    }
    return std::nullopt;
}

// The limits of Compute or Start, and where they admit the run, its ends.
LimitsNow WithFiniteEnds(const RunSettings& settings, LimitsNow limits)
{
    if (!limits.refusal)
        if (std::optional<std::string> refusal = NonFiniteEndOf(settings))
            return {std::move(refusal), {}};
    return limits;
}
}  // namespace

std::optional<std::string> RefusedForEveryN(const RunSettings& settings, const RunShape& shape, const RunBudgets& cap)
{
    if (settings.outputBase.find('\0') != std::string::npos)
        return OutputBaseNulMessage();
    // The log and the files of the smallest run (one interior point) from Komma and
    // ITMAX alone: a number of a million digits is formatted in one piece, so no
    // room may be found for it only once it is being written.
    const RunLedger ledger(shape);
    constexpr double kSmallestGrid = 3.0;
    if (ledger.AllStepsBytes(KeptBuffer::StepLog, kSmallestGrid) + ledger.Bytes(KeptBuffer::FileText, kSmallestGrid) >
        cap.memoryBytes)
        return shape.continuation ? ContinuationDecimalsRefusal(settings.decimals)
                                  : ComputeLimitMessage(0, settings.decimals, settings.Steps());
    return std::nullopt;
}

LimitsNow CheckComputeNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                          double released)
{
    if (std::optional<std::string> refusal = RefusedForEveryN(settings, ShapeOf(settings, false), cap))
        return {std::move(refusal), {}};
    const ComputeLimits limits = CheckComputeLimits(settings, cap);
    return WithFiniteEnds(settings, CheckNow(
        settings, cap, readings, released, 1, limits.refusal, limits.maximum, settings.n + 2LL, kPoolPoints - 3,
        [&](const RunBudgets& budgets) { return CheckComputeLimits(settings, budgets).maximum; },
        [&](long long largest) { return ComputeLimitMessage(largest, settings.decimals, settings.Steps()); }));
}

namespace {
// Fortsetzung and Eigenwert: N from 1 up to what the ledger of `shape` allows.
LimitsNow CheckWithShape(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                         double released, const RunShape& shape)
{
    if (std::optional<std::string> refusal = RefusedForEveryN(settings, shape, cap))
        return {std::move(refusal), {}};
    const auto largestFor = [&](const RunBudgets& budgets) { return LargestInteriorPoints(shape, budgets); };
    const auto message = [&](long long largest) {
        return ComputeLimitMessage(largest, settings.decimals, settings.Steps());
    };
    const long long maximum = largestFor(cap);
    std::optional<std::string> refusal;
    if (settings.n < 1 || settings.n > maximum)
        refusal = message(maximum);
    return CheckNow(settings, cap, readings, released, 1, refusal, maximum, settings.n + 2LL, kPoolPoints - 3,
                    largestFor, message);
}
}  // namespace

LimitsNow CheckEigenvalueNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                             double released)
{
    return CheckWithShape(settings, cap, readings, released, EigenvalueShapeOf(settings));
}

LimitsNow CheckContinuationNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                               double released)
{
    return CheckWithShape(settings, cap, readings, released, ContinuationShapeOf(settings, true));
}

LimitsNow CheckContinuationWithoutLimitsNow(const RunSettings& settings, const RunBudgets& cap,
                                            const MemoryReadings& readings, double released)
{
    return CheckWithShape(settings, cap, readings, released, ContinuationShapeOf(settings, false));
}

LimitsNow CheckExtrapolationNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                                double released)
{
    if (std::optional<std::string> refusal = RefusedForEveryN(settings, ShapeOf(settings, true), cap))
        return {std::move(refusal), {}};
    const ExtrapolationLimits limits = CheckExtrapolationLimits(settings, cap);
    return WithFiniteEnds(settings, CheckNow(
        settings, cap, readings, released, 2, limits.refusal, limits.largestSteps, 4LL * settings.n + 1,
        (kPoolPoints - 2) / 4,
        [&](const RunBudgets& budgets) { return CheckExtrapolationLimits(settings, budgets).largestSteps; },
        [&](long long largest) {
            return ExtrapolationLimitMessage(4 * largest - 1, largest, settings.decimals, settings.Steps());
        }));
}


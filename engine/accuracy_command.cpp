// Genauigkeit: the study of Starts on N, 2N, 4N, ... and its file.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

#include "accuracy_texts.h"
#include "command_texts.h"
#include "system_texts.h"
#include "number_format.h"
#include "result_files.h"
#include "run_engine.h"
#include "solution_curve.h"

namespace {
double LargestDifference(const std::vector<double>& coarse, const std::vector<double>& fine, std::size_t stride)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < coarse.size(); ++i) {
        const double d = std::fabs(coarse[i] - fine[i * stride]);
        // A NaN difference makes the whole estimate NaN: never trusted as small.
        if (std::isnan(d))
            return d;
        largest = std::max(largest, d);
    }
    return largest;
}

double LargestError(const std::vector<double>& values, const RichardsonTable& table)
{
    if (!table.HasExactValues())
        return AccuracyLevel::kNone;
    return LargestDifference(table.exact, values, 1);
}

template <class T>
double Bytes(const std::vector<T>& v)
{
    return static_cast<double>(v.capacity() * sizeof(T));
}

// ---- When the estimates may be believed ----------------------------------------
// A Start's estimate is the difference of its EXT3 to the next Start's at its
// points. It describes its own values once the errors follow the series in even
// powers of h; the finer Start's values (which have points between) only where the
// orders of that series are seen: the runs' Y with order 2 in both Starts, the
// once extrapolated values with order 4 over the four runs, and, with a Start
// before, the estimates of EXT3 falling by at least the factor of order 4.5.
// The windows of the orders for the finer Start's values, and the wider ones for
// a Start's own values.
constexpr double kRunOrderLow = 1.9, kRunOrderHigh = 2.15;
constexpr double kExt1OrderLow = 3.8, kExt1OrderHigh = 4.4;
constexpr double kExt3OrderLow = 4.5;
constexpr double kOwnRunOrderLow = 1.5, kOwnRunOrderHigh = 2.6;
constexpr double kOwnExt1OrderLow = 3.2, kOwnExt1OrderHigh = 5.6;
// A difference within this many rounding levels is rounding noise: its order
// says nothing and is not asked for.
constexpr double kNoiseLevels = 10.0;
// A Start's own values may also be believed where a difference whose order is off
// lies this far below the request: it cannot carry the error up to it.
constexpr double kNegligibleShare = 1e-3;
// The study's runs iterate until their Newton error is this share of the request.
constexpr double kNewtonShare = 1e-3;
// Near the rounding level: the estimate within this many rounding levels.
constexpr double kRoundingNear = 100.0;
// A first Start whose run failed is tried again on twice the steps this often.
constexpr int kRetries = 3;

bool Within(double value, double low, double high) { return value >= low && value <= high; }

enum class Belief { None, OwnValues, FinerValues };

Belief Believe(const AccuracyLevel* before, const AccuracyLevel& coarse, const AccuracyLevel& fine, double request)
{
    const auto noise = [](double difference, const AccuracyLevel& level) {
        return difference <= kNoiseLevels * level.roundingLevel;
    };
    const auto negligible = [&](double difference, const AccuracyLevel& level) {
        return noise(difference, level) || difference <= kNegligibleShare * request;
    };
    const double ext2 = coarse.estimates[static_cast<int>(AccuracyColumn::Ext2)];
    const double ext3 = coarse.estimates[static_cast<int>(AccuracyColumn::Ext3)];
    const auto runs = [&](const AccuracyLevel& level, double low, double high) {
        return Within(level.runOrder, low, high) || noise(level.runDifference, level);
    };
    const bool ext1 = Within(coarse.ext1Order, kExt1OrderLow, kExt1OrderHigh) || noise(ext2, coarse);
    const bool ext3Falls = before == nullptr || coarse.ext3Order >= kExt3OrderLow || noise(ext3, coarse);
    if (runs(coarse, kRunOrderLow, kRunOrderHigh) && runs(fine, kRunOrderLow, kRunOrderHigh) && ext1 && ext3Falls)
        return Belief::FinerValues;
    const auto ownRuns = [&](const AccuracyLevel& level) {
        return runs(level, kOwnRunOrderLow, kOwnRunOrderHigh) || negligible(level.runDifference, level);
    };
    const bool ownExt1 = Within(coarse.ext1Order, kOwnExt1OrderLow, kOwnExt1OrderHigh) || negligible(ext2, coarse);
    if (ownRuns(coarse) && ownRuns(fine) && ownExt1)
        return Belief::OwnValues;
    return Belief::None;
}

// The N of the Start whose estimate would reach the request, from the estimate of
// the Start on `steps` and the order 6 of the series (each doubling divides it by
// 64); 0 where that does not fit a long long.
long long NeededSteps(long long steps, double estimate, double request)
{
    long long needed = steps;
    for (double e = estimate; e > request; e /= 64.0) {
        if (needed > LLONG_MAX / 2)
            return 0;
        needed *= 2;
    }
    return needed;
}

// Decimals of the file: one more than the estimate's first decimal place, at
// least Komma, at most 17 (beyond it a double has no digits to show).
int FileDecimals(double estimate, int komma)
{
    int decimals = 12;
    if (std::isfinite(estimate) && estimate > 0.0)
        decimals = static_cast<int>(std::ceil(-std::log10(estimate))) + 1;
    return std::max(std::clamp(decimals, 0, 17), komma);
}
}  // namespace

AccuracyAdmission RunEngine::AdmitAccuracy(const RunSettings& settings, double request) const
{
    if (settings.system)
        return {settings, SystemCommandNotAvailableMessage("Genauigkeit"), RunBudgets(), request};
    if (!(request > 0.0) || !std::isfinite(request))
        return {settings, AccuracyRequestRefusal(), RunBudgets(), request};
    LimitsNow limits = LimitsWithMemoryNow(settings, CheckExtrapolationNow, ReleasedBeforeAccuracy());
    return {settings, std::move(limits.refusal), limits.budgets, request};
}

const AccuracyOutcome& RunEngine::Accuracy(const AccuracyAdmission& admission, LogListener& listener)
{
    if (admission.refusal)
        return lastAccuracy_;
    const RunSettings& settings = admission.settings;
    lastAccuracy_ = AccuracyOutcome();
    AccuracyOutcome& outcome = lastAccuracy_;
    outcome.request = admission.request;
    outcome.ownEquation = settings.problem == kOwnEquationProblem;
    // The study's later Starts are admitted as if the workspace were given back, so
    // it keeps nothing beyond the rows of its first.
    Prepare(RunLedger(ShapeOf(settings, true)), 4 * static_cast<std::size_t>(settings.n) + 1, admission.budgets,
            listener, false);
    const std::int64_t frequency = clock_.CounterFrequency();
    const std::int64_t start = clock_.CounterValue();
    // Whatever TOL says, the runs' Newton error stays far below the request.
    const double newtonTarget = kNewtonShare * outcome.request;

    // Y of the runs on N and 2N steps of the coming Start, at all their points
    // (the last Start's two finer runs) with their Newton errors, and the columns
    // Y, EXT1, EXT2, EXT3 of the last Start, which the next one estimates.
    std::vector<double> coarse, middle;
    double coarseNewton = 0.0, middleNewton = 0.0;
    std::vector<double> previous[kAccuracyColumns];
    // The values delivered and how far they are believed.
    std::vector<ResultPoint> best;
    double bestMaxError = AccuracyLevel::kNone;
    Belief bestBelief = Belief::None;
    double largestMagnitude = 0.0;
    RichardsonTable table;
    RunBudgets budgets = admission.budgets;
    long long steps = settings.n;
    int retries = 0;
    // The solution the parameter's walk reached, where Newton found none from the
    // start approximation (the study then begins again from it).
    std::vector<ResultPoint> walked;
    const auto startOfRuns = [&]() { return walked.empty() ? NewestSolution(settings) : &walked; };
    for (bool begin = true; begin;) {
        begin = false;
        for (int level = 0;; ++level) {
            RunSettings levelSettings = settings;
            levelSettings.n = static_cast<int>(steps);
            if (level > 0 || retries > 0) {
                // The next Start as Start admits it, in the memory the study leaves.
                double held = Bytes(coarse) + Bytes(middle) + Bytes(best);
                if (const std::vector<ResultPoint>* from = startOfRuns())
                    held += Bytes(*from);
                for (const std::vector<double>& column : previous)
                    held += Bytes(column);
                RunBudgets left = cap;
                left.memoryBytes -= held;
                const MemoryReadings readings = readMemory();
                const bool fits = steps <= INT_MAX / 4 &&
                                  !CheckExtrapolationNow(levelSettings, left, readings, ReleasedBeforeAccuracy()).refusal;
                if (!fits) {
                    outcome.end = level == 0 ? AccuracyOutcome::End::RunFailed : AccuracyOutcome::End::MemoryShort;
                    if (level == 0 && !outcome.failedRuns.empty())
                        outcome.failedRuns.back().retrySteps = 0;
                    else
                        outcome.stopSteps = steps;
                    break;
                }
                budgets = CheckExtrapolationNow(levelSettings, left, readings, ReleasedBeforeAccuracy()).budgets;
            }
            const RunLedger ledger(ShapeOf(levelSettings, true));
            const double ledgerPoints = 4.0 * static_cast<double>(steps) + 1.0;

            // The first Start solves on N, 2N and 4N steps, every later one on 4N only.
            RunOutcome finest;
            bool failed = false;
            for (int factor = level == 0 ? 1 : 4; factor <= 4; factor *= 2) {
                // Every run starts from the newest solution where the command continues one.
                startFrom_ = startOfRuns();
                RunOutcome run = Solve(levelSettings, static_cast<int>(steps * factor - 1), budgets, ledger, ledgerPoints,
                                       listener, false, newtonTarget);
                startFrom_ = nullptr;
                if (!run.Converged()) {
                    outcome.stopSteps = steps * factor;
                    outcome.failedRuns.push_back({steps * factor, run.failure, 0});
                    failed = true;
                    break;
                }
                if (factor == 4) {
                    finest = std::move(run);
                    break;
                }
                std::vector<double>& column = factor == 1 ? coarse : middle;
                (factor == 1 ? coarseNewton : middleNewton) = run.newtonError;
                column.resize(run.points.size());
                for (std::size_t i = 0; i < run.points.size(); ++i)
                    column[i] = run.points[i].computed;
                workspace_.GiveBackPoints(run.points);
            }
            if (failed) {
                // A first Start whose run failed on its grid (a difference matrix made
                // singular there, Newton wandering from the start) is tried again on
                // twice its steps; too few steps or a TOL below the rounding level fail
                // on every grid, and a later Start's failure ends the study with the
                // best values made.
                const NewtonFailureKind kind = outcome.failedRuns.back().failure.kind;
                const bool gridMayCure = kind == NewtonFailureKind::Wandered || kind == NewtonFailureKind::NotFinite ||
                                         kind == NewtonFailureKind::IllConditioned;
                if (level == 0 && gridMayCure && retries < kRetries && steps <= INT_MAX / 8) {
                    ++retries;
                    steps *= 2;
                    outcome.failedRuns.back().retrySteps = steps;
                    --level;
                    continue;
                }
                outcome.end = AccuracyOutcome::End::RunFailed;
                break;
            }

            if (!table.Resize(levelSettings.n))
                throw std::bad_alloc();
            for (std::size_t i = 0; i < table.Size(); ++i) {
                const ResultPoint& point = finest.points[4 * i];
                table.x[i] = point.x;
                table.yN[i] = coarse[i];
                table.y2N[i] = middle[2 * i];
                table.y4N[i] = point.computed;
            }
            table.Complete(settings.problem, settings.formulas.get());
            AccuracyLevel record;
            record.steps = levelSettings.n;
            std::vector<double>* columns[kAccuracyColumns] = {&table.yN, &table.ext1, &table.ext2, &table.ext3};
            for (int c = 0; c < kAccuracyColumns; ++c)
                record.errors[c] = LargestError(*columns[c], table);
            const double firstDifference = LargestDifference(table.yN, table.y2N, 1);
            const double secondDifference = LargestDifference(table.y2N, table.y4N, 1);
            record.runOrder = std::log2(firstDifference / secondDifference);
            record.runDifference = std::min(firstDifference, secondDifference);
            record.newtonError = std::max({coarseNewton, middleNewton, finest.newtonError});
            double magnitude = 0.0;
            for (const ResultPoint& point : finest.points)
                magnitude = std::max(magnitude, std::fabs(point.computed));
            largestMagnitude = std::max(largestMagnitude, magnitude);
            record.roundingLevel = 4.0 * DBL_EPSILON * magnitude * std::sqrt(4.0 * static_cast<double>(steps));
            outcome.levels.push_back(record);
            outcome.reachable = 2.0 * DBL_EPSILON * largestMagnitude;

            // The previous Start's columns against this one's at their common points.
            bool stop = false;
            if (level > 0) {
                const std::size_t k = static_cast<std::size_t>(level) - 1;
                AccuracyLevel& last = outcome.levels[k];
                const AccuracyLevel& fine = outcome.levels.back();
                for (int c = 0; c < kAccuracyColumns; ++c)
                    last.estimates[c] = LargestDifference(previous[c], *columns[c], 2);
                last.ext1Order = std::log2(last.estimates[static_cast<int>(AccuracyColumn::Ext1)] /
                                           last.estimates[static_cast<int>(AccuracyColumn::Ext2)]);
                const AccuracyLevel* before = k > 0 ? &outcome.levels[k - 1] : nullptr;
                const double discretisation = last.estimates[static_cast<int>(AccuracyColumn::Ext3)];
                if (before)
                    last.ext3Order = std::log2(before->estimates[static_cast<int>(AccuracyColumn::Ext3)] / discretisation);
                // Both Starts' runs enter the difference: their Newton errors count.
                const double estimate = discretisation + std::max(last.newtonError, fine.newtonError);
                const Belief belief = Believe(before, last, fine, outcome.request);

                // The values this pair delivers: the finer Start's where the series is
                // seen, else the coarser Start's own, which the estimate describes.
                const bool finer = belief == Belief::FinerValues;
                const double trueError = finer ? record.errors[static_cast<int>(AccuracyColumn::Ext3)] : last.errors[3];
                // Never a claim whose printed true error lies above the request, nor one
                // below what the arithmetic can give.
                const bool claim = belief != Belief::None && estimate <= outcome.request &&
                                   !(trueError > outcome.request) && outcome.request >= outcome.reachable;
                // Otherwise the best values made: those of the smallest estimate.
                const bool better = claim || best.empty() || std::isnan(outcome.estimate) || estimate < outcome.estimate;
                if (better) {
                    const std::size_t size = finer ? table.Size() : previous[0].size();
                    best.resize(size);
                    for (std::size_t i = 0; i < size; ++i) {
                        const std::size_t at = finer ? i : 2 * i;
                        const double value = finer ? table.ext3[i] : previous[static_cast<int>(AccuracyColumn::Ext3)][i];
                        best[i] = {table.x[at], value, table.exact[at], std::fabs(value - table.exact[at])};
                    }
                    outcome.chosenSteps = finer ? levelSettings.n : last.steps;
                    outcome.estimate = estimate;
                    outcome.trueError = trueError;
                    bestMaxError = trueError;
                    bestBelief = belief;
                }
                if (claim) {
                    outcome.end = AccuracyOutcome::End::Reached;
                    stop = true;
                } else if (discretisation <= kRoundingNear * last.roundingLevel && before &&
                           !(discretisation < before->estimates[static_cast<int>(AccuracyColumn::Ext3)])) {
                    outcome.end = AccuracyOutcome::End::RoundingLevel;
                    stop = true;
                }
            }
            if (stop) {
                workspace_.GiveBackPoints(finest.points);
                break;
            }
            // Hand over to the next Start: this Start's columns, its two finer runs.
            for (int c = 0; c < kAccuracyColumns; ++c)
                previous[c].swap(*columns[c]);
            table = RichardsonTable();
            coarse.swap(middle);
            coarseNewton = middleNewton;
            middle.resize(finest.points.size());
            for (std::size_t i = 0; i < finest.points.size(); ++i)
                middle[i] = finest.points[i].computed;
            middleNewton = finest.newtonError;
            workspace_.GiveBackPoints(finest.points);
            steps *= 2;
        }
        // Newton found no solution from the start approximation at any N: with a
        // parameter and its Fortsetzung range, the parameter is walked from A to the
        // value asked, and the study begins again from the solution there.
        const ParametrisedFormulas* parametrised = settings.formulas ? settings.formulas->Parametrised() : nullptr;
        if (outcome.end == AccuracyOutcome::End::RunFailed && outcome.levels.empty() && walked.empty() && parametrised &&
            !settings.parameterName.empty() && settings.continuation && settings.n >= 2 &&
            settings.continuation->from != settings.parameterValue) {
            const RunLedger ledger(ShapeOf(settings, true));
            const double ledgerPoints = 4.0 * static_cast<double>(settings.n) + 1.0;
            outcome.walk.tried = true;
            outcome.walk.from = settings.continuation->from;
            outcome.walk.to = settings.parameterValue;
            outcome.walk.reached = WalkParameter(settings, settings.n - 1, admission.budgets, ledger, ledgerPoints,
                                                 listener, walked, outcome.walk.last, outcome.walk.values);
            if (outcome.walk.reached) {
                outcome.end = AccuracyOutcome::End::NotRun;
                outcome.stopSteps = 0;
                coarse.clear(), middle.clear(), best.clear();
                for (std::vector<double>& column : previous)
                    column.clear();
                bestMaxError = AccuracyLevel::kNone;
                bestBelief = Belief::None;
                largestMagnitude = 0.0;
                budgets = admission.budgets;
                steps = settings.n;
                retries = 0;
                begin = true;
            } else {
                workspace_.GiveBackPoints(walked);
            }
        }
    }
    workspace_.GiveBackPoints(walked);
    // The N the series needs, where the Starts show it (beyond the one that did not fit).
    if (outcome.end == AccuracyOutcome::End::MemoryShort && bestBelief == Belief::FinerValues &&
        outcome.request >= outcome.reachable) {
        outcome.neededSteps = NeededSteps(outcome.chosenSteps, outcome.estimate, outcome.request);
        if (outcome.neededSteps <= outcome.stopSteps)
            outcome.neededSteps = 0;
    }

    // The file of the best values made, in the single-run file's layout, with the
    // decimals their accuracy needs.
    const std::string name = AccuracyFileName(settings.outputBase);
    FileWriteResult written;
    if (outcome.chosenSteps > 0) {
        const int decimals = FileDecimals(outcome.estimate, settings.decimals);
        double largest = 0.0;
        for (const ResultPoint& point : best) {
            const double values[] = {point.x, point.computed, point.exact, point.error};
            largest = std::max(largest, LargestMagnitude(values, 4));
        }
        const double bytes = static_cast<double>(best.size()) * 4.0 *
                                 static_cast<double>(FixedTextBound(largest, decimals) + 1) +
                             100.0;
        std::string& text = workspace_.FileText(static_cast<std::size_t>(bytes));
        AppendSingleRunFileText(text, best, bestMaxError, outcome.chosenSteps, decimals);
        written = WriteFiles(settings, {{name, text}}, listener);
        outcome.fileWritten = written.ok;
        if (!written.ok)
            outcome.messages.push_back(WriteFailure(written, name, WriteFailedMessage(name)));
    }
    // Its values are the solution the next command continues from.
    if (settings.continueFromLast && outcome.chosenSteps > 0)
        LeaveSolution(best, settings.problem);
    const std::int64_t end = clock_.CounterValue();
    outcome.milliseconds = static_cast<double>(end - start) / static_cast<double>(frequency) * 1000.0;

    // The summary replaces the runs' step logs.
    log_.clear();
    for (const AccuracyFailedRun& run : outcome.failedRuns)
        if (run.retrySteps > 0)
            AppendAccuracyRetry(log_, run.steps, FailureReason(run.failure, outcome.ownEquation), run.retrySteps);
    if (outcome.walk.tried)
        AppendAccuracyParameterWalk(log_, settings.parameterName, outcome.walk.from, outcome.walk.to,
                                    outcome.walk.last, outcome.walk.values, outcome.walk.reached);
    for (const AccuracyLevel& level : outcome.levels)
        AppendAccuracyStartLine(log_, level.steps, level.estimates[static_cast<int>(AccuracyColumn::Ext3)],
                                level.errors[static_cast<int>(AccuracyColumn::Ext3)]);
    if (outcome.fileWritten)
        AppendAccuracyFileWritten(log_, settings.outputBase, outcome.chosenSteps);
    AppendWriteNotes(log_, written, {name});
    AppendAccuracyTime(log_, outcome.milliseconds);
    switch (outcome.end) {
    case AccuracyOutcome::End::Reached:
        AppendAccuracyReached(log_, outcome.chosenSteps, outcome.estimate, outcome.trueError);
        break;
    case AccuracyOutcome::End::MemoryShort:
        AppendAccuracyNotReached(log_, AccuracyMemoryReason(outcome.stopSteps, outcome.neededSteps,
                                                            outcome.chosenSteps, outcome.estimate));
        break;
    case AccuracyOutcome::End::RoundingLevel:
        AppendAccuracyNotReached(log_, AccuracyRoundingReason(outcome.request, outcome.reachable,
                                                              outcome.chosenSteps, outcome.estimate));
        break;
    case AccuracyOutcome::End::RunFailed: {
        const AccuracyFailedRun& run = outcome.failedRuns.back();
        AppendAccuracyNotReached(log_, AccuracyRunFailedReason(run.steps, FailureReason(run.failure, outcome.ownEquation),
                                                               outcome.chosenSteps, outcome.estimate));
        break;
    }
    case AccuracyOutcome::End::NotRun: break;
    }
    if (outcome.fileWritten)
        AppendOutputFolder(settings);
    listener.LogChanged(log_, true);
    return outcome;
}

bool RunEngine::WalkParameter(const RunSettings& settings, int n, const RunBudgets& budgets, const RunLedger& ledger,
                              double ledgerPoints, LogListener& listener, std::vector<ResultPoint>& solution,
                              double& reached, int& values)
{
    const ParametrisedFormulas& formulas = *settings.formulas->Parametrised();
    const double from = settings.continuation->from, to = settings.parameterValue;
    // Geometric steps between values of one sign a decade or more apart (an eps
    // from 0.1 to 1e-4), equal ones otherwise.
    const bool geometric = from * to > 0.0 && std::max(std::fabs(from), std::fabs(to)) >=
                                                   10.0 * std::min(std::fabs(from), std::fabs(to));
    const auto at = [&](double t) {
        if (t >= 1.0)
            return to;
        return geometric ? from * std::pow(to / from, t) : from + t * (to - from);
    };
    constexpr int kLargestValues = 200;
    constexpr double kLeastStep = 1.0 / 4096.0;
    double t = 0.0, step = 0.1;
    bool solved = false;
    values = 0;
    reached = from;
    for (int k = 0; k < kLargestValues; ++k) {
        const double next = solved ? std::min(1.0, t + step) : 0.0;
        RunSettings value = settings;
        value.formulas = std::make_shared<const FormulasAtParameter>(formulas, at(next));
        startFrom_ = solution.empty() ? nullptr : &solution;
        RunOutcome run = Solve(value, n, budgets, ledger, ledgerPoints, listener, false);
        startFrom_ = nullptr;
        if (run.Converged()) {
            solution.swap(run.points);
            workspace_.GiveBackPoints(run.points);
            ++values;
            reached = at(next);
            if (next >= 1.0)
                return true;
            t = next;
            if (solved)
                step = std::min(2.0 * step, 0.25);
            solved = true;
        } else {
            workspace_.GiveBackPoints(run.points);
            if (!solved || (step /= 2.0) < kLeastStep)
                return false;
        }
    }
    return false;
}

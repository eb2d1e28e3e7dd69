// Genauigkeit: the study of Starts on N, 2N, 4N, ... and its file.
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

#include "accuracy_texts.h"
#include "command_texts.h"
#include "number_format.h"
#include "result_files.h"
#include "run_engine.h"

namespace {
// A Start whose three runs show an order of Y below this is not yet where the
// series of the errors holds; its estimates are not trusted.
constexpr double kLowestRunOrder = 1.5;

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

bool Trusted(const AccuracyLevel& level) { return !(level.runOrder < kLowestRunOrder); }

template <class T>
double Bytes(const std::vector<T>& v)
{
    return static_cast<double>(v.capacity() * sizeof(T));
}
}  // namespace

AccuracyAdmission RunEngine::AdmitAccuracy(const RunSettings& settings, double request) const
{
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
    // The study's later Starts are admitted as if the workspace were given back, so
    // it keeps nothing beyond the rows of its first.
    Prepare(RunLedger(ShapeOf(settings, true)), 4 * static_cast<std::size_t>(settings.n) + 1, admission.budgets,
            listener, false);
    const std::int64_t frequency = clock_.CounterFrequency();
    const std::int64_t start = clock_.CounterValue();

    // Y of the runs on N and 2N steps of the coming Start, at all their points
    // (the last Start's two finer runs), and the columns Y, EXT1, EXT2, EXT3 of the
    // last Start, which the next one estimates.
    std::vector<double> coarse, middle;
    std::vector<double> previous[kAccuracyColumns];
    // The values delivered: the finer Start of the pair with the smallest estimate.
    std::vector<ResultPoint> best;
    double bestMaxError = AccuracyLevel::kNone;
    RichardsonTable table;
    RunBudgets budgets = admission.budgets;
    long long steps = settings.n;
    for (int level = 0;; ++level) {
        RunSettings levelSettings = settings;
        levelSettings.n = static_cast<int>(steps);
        if (level > 0) {
            // The next Start as Start admits it, in the memory the study leaves.
            double held = Bytes(coarse) + Bytes(middle) + Bytes(best);
            for (const std::vector<double>& column : previous)
                held += Bytes(column);
            RunBudgets left = cap;
            left.memoryBytes -= held;
            const MemoryReadings readings = readMemory();
            const bool fits = steps <= INT_MAX / 4 &&
                              !CheckExtrapolationNow(levelSettings, left, readings, ReleasedBeforeAccuracy()).refusal;
            if (!fits) {
                outcome.end = AccuracyOutcome::End::MemoryShort;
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
            RunOutcome run = Solve(levelSettings, static_cast<int>(steps * factor - 1), budgets, ledger, ledgerPoints,
                                   listener, false);
            if (!run.Converged()) {
                outcome.stopSteps = steps * factor;
                failed = true;
                break;
            }
            if (factor == 4) {
                finest = std::move(run);
                break;
            }
            std::vector<double>& column = factor == 1 ? coarse : middle;
            column.resize(run.points.size());
            for (std::size_t i = 0; i < run.points.size(); ++i)
                column[i] = run.points[i].computed;
            workspace_.GiveBackPoints(run.points);
        }
        if (failed) {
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
        record.runOrder =
            std::log2(LargestDifference(table.yN, table.y2N, 1) / LargestDifference(table.y2N, table.y4N, 1));
        outcome.levels.push_back(record);

        // The previous Start's columns against this one's at their common points.
        bool stop = false;
        if (level > 0) {
            AccuracyLevel& last = outcome.levels[static_cast<std::size_t>(level) - 1];
            for (int c = 0; c < kAccuracyColumns; ++c)
                last.estimates[c] = LargestDifference(previous[c], *columns[c], 2);
            const double estimate = last.estimates[static_cast<int>(AccuracyColumn::Ext3)];
            if (best.empty() || estimate < outcome.estimate || std::isnan(outcome.estimate)) {
                best.resize(table.Size());
                for (std::size_t i = 0; i < table.Size(); ++i) {
                    const double error = std::fabs(table.ext3[i] - table.exact[i]);
                    best[i] = {table.x[i], table.ext3[i], table.exact[i], error};
                }
                outcome.chosenSteps = levelSettings.n;
                outcome.estimate = estimate;
                outcome.trueError = record.errors[static_cast<int>(AccuracyColumn::Ext3)];
                bestMaxError = outcome.trueError;
            }
            const bool trusted = Trusted(last) && Trusted(outcome.levels.back());
            if (trusted && estimate <= outcome.request) {
                outcome.end = AccuracyOutcome::End::Reached;
                stop = true;
            } else if (trusted && level >= 2 &&
                       !(estimate < outcome.levels[static_cast<std::size_t>(level) - 2]
                                        .estimates[static_cast<int>(AccuracyColumn::Ext3)])) {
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
        middle.resize(finest.points.size());
        for (std::size_t i = 0; i < finest.points.size(); ++i)
            middle[i] = finest.points[i].computed;
        workspace_.GiveBackPoints(finest.points);
        steps *= 2;
    }

    // The file of the best values made, in the single-run file's layout.
    const std::string name = AccuracyFileName(settings.outputBase);
    FileWriteResult written;
    if (outcome.chosenSteps > 0) {
        double largest = 0.0;
        for (const ResultPoint& point : best) {
            const double values[] = {point.x, point.computed, point.exact, point.error};
            largest = std::max(largest, LargestMagnitude(values, 4));
        }
        const double bytes =
            static_cast<double>(best.size()) * 4.0 * static_cast<double>(FixedTextBound(largest, 12) + 1) + 100.0;
        std::string& text = workspace_.FileText(static_cast<std::size_t>(bytes));
        AppendSingleRunFileText(text, best, bestMaxError, outcome.chosenSteps);
        written = WriteFiles(settings, {{name, text}}, listener);
        outcome.fileWritten = written.ok;
        if (!written.ok)
            outcome.messages.push_back(WriteFailedMessage(name));
    }
    const std::int64_t end = clock_.CounterValue();
    outcome.milliseconds = static_cast<double>(end - start) / static_cast<double>(frequency) * 1000.0;

    // The summary replaces the runs' step logs.
    log_.clear();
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
        AppendAccuracyNotReached(log_, AccuracyMemoryReason(outcome.stopSteps, outcome.chosenSteps, outcome.estimate));
        break;
    case AccuracyOutcome::End::RoundingLevel:
        AppendAccuracyNotReached(log_, AccuracyRoundingReason(outcome.chosenSteps, outcome.estimate));
        break;
    case AccuracyOutcome::End::RunFailed:
        AppendAccuracyNotReached(log_,
                                 AccuracyRunFailedReason(outcome.stopSteps, outcome.chosenSteps, outcome.estimate));
        break;
    case AccuracyOutcome::End::NotRun: break;
    }
    if (outcome.fileWritten)
        AppendOutputFolder(settings);
    listener.LogChanged(log_, true);
    return outcome;
}

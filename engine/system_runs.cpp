// Compute and Start of a system of equations (RunSettings::system): the block
// Newton runs, their step log and the files with the columns of every unknown.
#include <cmath>
#include <limits>

#include "command_texts.h"
#include "run_engine.h"
#include "system_newton.h"
#include "system_texts.h"

namespace {
// The frequency is in ticks per second and must not be 0: 25000 ticks at 10000000 per second give
// 2.5 ms.
double MillisecondsBetween(std::int64_t start, std::int64_t end, std::int64_t frequency)
{
    return static_cast<double>(end - start) / static_cast<double>(frequency) * 1000.0;
}

// Why a run missed TOL, from the norms of its steps.
NewtonFailure SystemFailure(const std::vector<double>& norms)
{
    NewtonFailure failure;
    for (std::size_t k = 0; k < norms.size(); ++k)
        if (!std::isfinite(norms[k])) {
            // The first norm that is infinite or NaN decides, whatever follows it; steps count
            // from 1, so index 0 is step 1.
            failure.kind = NewtonFailureKind::NotFinite;
            failure.step = static_cast<long long>(k) + 1;
            return failure;
        }
    const std::size_t count = norms.size();
    // Only the last two norms are compared: 0.5 then 0.2 is StillFalling, while 0.2 then 0.2, or a
    // single norm, is Wandered.
    failure.kind = count >= 2 && norms[count - 1] < norms[count - 2] ? NewtonFailureKind::StillFalling
                                                                     : NewtonFailureKind::Wandered;
    return failure;
}
}  // namespace

// Runs Newton steps on n interior points and leaves the result in three flat arrays, filled only
// when the run ends as Solved. Unknown c at point i lies at i * m + c in values and exact. The
// early returns before the loop leave the end as NotStarted and the log as it was; running out of
// memory is thrown as std::bad_alloc.
void RunEngine::SolveSystem(const RunSettings& settings, int n, double logRoom, LogListener& listener,
                            RunOutcome& outcome, std::vector<double>& x, std::vector<double>& values,
                            std::vector<double>& exact)
{
    outcome.interiorPoints = n;
    const SystemFormulas& formulas = *settings.system;
    SystemNewton solver;
    SystemProblem problem{n, settings.x0, settings.xn, &formulas};
    // A command after the first starts from the last solution of a system of as
    // many unknowns.
    if (settings.continueFromLast && lastSystemUnknowns_ == formulas.Unknowns()) {
        // The problem holds pointers to the engine's vectors, so these must not change while the
        // solver works; ComputeSystem replaces them only after this method has returned. Only the
        // number of unknowns is compared, not the equations or the grid.
        problem.previousX = &lastSystemX_;
        problem.previousValues = &lastSystemValues_;
    }
    // With n of at least 1 a failure is taken as lack of memory.
    if (!solver.Initialise(problem)) {
        if (n >= 1)
            throw std::bad_alloc();
        return;
    }
    const long long steps = settings.Steps();
    if (steps < 1)
        return;
    const int m = solver.Unknowns();
    const std::vector<std::string>& names = formulas.Names();
    log_.clear();
    bool reached = false;
    std::size_t stepBytes = 0;  // the text of the last step
    for (long long k = 1; k <= steps && !reached; ++k) {
        // A step whose text would not fit the log's room (beside the other rows
        // of the ledger) ends the run, as the step log of one unknown does.
        if (static_cast<double>(log_.size() + stepBytes + stepBytes / 8) > logRoom) {
            // Step k is named but not taken; outcome.steps stays at k - 1.
            AppendLogOutgrownRun(log_, k);
            listener.LogChanged(log_, false);
            outcome.end = RunEnd::LogOutgrown;
            outcome.messages.push_back(LogOutgrownRunMessage(k));
            return;
        }
        const std::size_t before = log_.size();
        // Written before Iterate, so the log shows the values the step starts from; the
        // corrections and the norm follow once it has run.
        AppendSystemStepValues(log_, k, names, solver.Approximation(), n, settings.decimals);
        listener.LogChanged(log_, false);
        const double norm = solver.Iterate();
        const std::size_t count = static_cast<std::size_t>(n + 2) * static_cast<std::size_t>(m);
        std::vector<double> corrections(count);
        // Point by point, the unknowns side by side: with m = 2, unknown 1 at point 3 goes to
        // index 7.
        for (int i = 0; i <= n + 1; ++i)
            for (int c = 0; c < m; ++c)
                corrections[static_cast<std::size_t>(i * m + c)] = solver.Correction(i, c);
        AppendSystemStepCorrection(log_, names, corrections.data(), n, settings.decimals, norm);
        stepBytes = log_.size() - before;
        listener.LogChanged(log_, false);
        outcome.steps = k;
        outcome.stepNorms.push_back(norm);
        if (ToleranceReached(norm, settings.tol)) {
            reached = true;
            AppendToleranceReached(log_, k);
        }
    }
    if (!reached) {
        outcome.end = RunEnd::NotConverged;
        outcome.failure = SystemFailure(outcome.stepNorms);
        return;
    }
    std::vector<SystemResultPoint> points;
    // The result pass runs only after TOL was reached; it fills the points and returns the largest
    // error.
    outcome.maxError = ComputeSystemResultPass(solver, points);
    const std::size_t count = points.size();
    x.resize(count);
    values.resize(count * static_cast<std::size_t>(m));
    exact.resize(count * static_cast<std::size_t>(m));
    outcome.points.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = points[i].x;
        for (int c = 0; c < m; ++c) {
            values[i * static_cast<std::size_t>(m) + static_cast<std::size_t>(c)] = points[i].computed[static_cast<std::size_t>(c)];
            exact[i * static_cast<std::size_t>(m) + static_cast<std::size_t>(c)] = points[i].exact[static_cast<std::size_t>(c)];
        }
        // The first unknown is what the sketch and the table show.
        outcome.points[i] = {points[i].x, points[i].computed[0], points[i].exact[0], points[i].error[0]};
    }
    // ComputeSystem turns this into Written or WriteFailed; ExtrapolateSystem leaves it, and
    // Converged() accepts it.
    outcome.end = RunEnd::Solved;
}

const ComputeOutcome& RunEngine::ComputeSystem(const ComputeAdmission& admission, LogListener& listener)
{
    const RunSettings& settings = admission.settings;
    // Both point buffers go back before lastCompute_ is reset, which would otherwise free its
    // points. The workspace keeps the larger and releases the other, so it must happen before
    // Prepare weighs the kept memory.
    workspace_.GiveBackPoints(lastSolution_);
    workspace_.GiveBackPoints(lastCompute_.run.points);
    lastCompute_ = ComputeOutcome();
    lastCompute_.problem = settings.problem;
    const RunLedger ledger(ShapeOf(settings, false));
    const double points = static_cast<double>(settings.n) + 2.0;
    const RunBudgets budgets =
        Prepare(ledger, static_cast<std::size_t>(settings.n) + 2, admission.budgets, listener);
    // The log may use whatever the other ledger rows leave: with a budget of 100 MB and a total of
    // 60 MB, 10 of them for the log, that is 50 MB.
    const double logRoom = budgets.memoryBytes - (ledger.Total(points) - ledger.Bytes(KeptBuffer::StepLog, points));
    ComputeOutcome& outcome = lastCompute_;
    const std::int64_t frequency = clock_.CounterFrequency();
    const std::int64_t start = clock_.CounterValue();
    std::vector<double> x, values, exact;
    SolveSystem(settings, settings.n, logRoom, listener, outcome.run, x, values, exact);
    if (outcome.run.end == RunEnd::Solved) {
        std::string text;
        AppendSystemSingleRunFileText(text, x, values, exact, settings.system->Unknowns(), outcome.run.maxError,
                                      settings.n);
        const std::string name = settings.outputBase + ".txt";
        const FileWriteResult written = WriteFiles(settings, {{name, text}}, listener);
        // The solution the next command may start from.
        lastSystemX_ = x;
        lastSystemValues_ = values;
        // Stored whether or not the file could be written, and together with the two vectors,
        // since SolveSystem uses this count to decide if they fit.
        lastSystemUnknowns_ = settings.system->Unknowns();
        if (written.ok) {
            outcome.run.end = RunEnd::Written;
            AppendFileWritten(log_, settings.outputBase);
        } else {
            outcome.run.end = RunEnd::WriteFailed;
            outcome.run.messages.push_back(WriteFailure(written, name, WriteFailedMessage(name)));
        }
        AppendWriteNotes(log_, written, {name});
    }
    // Taken after the file is written, so the time includes the writing, and before
    // FinishComputeLog, which receives the outcome with its time.
    const std::int64_t end = clock_.CounterValue();
    outcome.milliseconds = MillisecondsBetween(start, end, frequency);
    FinishComputeLog(settings, outcome, listener);
    return outcome;
}

const ExtrapolationOutcome& RunEngine::ExtrapolateSystem(const ExtrapolationAdmission& admission,
                                                         LogListener& listener)
{
    const RunSettings& settings = admission.settings;
    lastExtrapolation_ = ExtrapolationOutcome();
    ExtrapolationOutcome& outcome = lastExtrapolation_;
    const RunLedger ledger(ShapeOf(settings, true));
    // The ledger is asked for the finest of the three grids: 4N steps have 4N + 1 points, so N =
    // 10 gives 41.
    const double finest = 4.0 * static_cast<double>(settings.n) + 1.0;
    const RunBudgets budgets = Prepare(ledger, static_cast<std::size_t>(4) * static_cast<std::size_t>(settings.n) + 1,
                                       admission.budgets, listener);
    const double logRoom = budgets.memoryBytes - (ledger.Total(finest) - ledger.Bytes(KeptBuffer::StepLog, finest));
    const int steps = settings.n;
    const int m = settings.system->Unknowns();
    const std::size_t mm = static_cast<std::size_t>(m);
    const std::size_t coarse = static_cast<std::size_t>(steps) + 1;
    const std::int64_t frequency = clock_.CounterFrequency();
    const std::int64_t start = clock_.CounterValue();
    // The first three must stay in this order, because YN + r picks the column of run r.
    enum { YN, Y2N, Y4N, EXT1, EXT2, EXT3, EXACT };
    std::vector<double> columns[7];
    for (std::vector<double>& column : columns)
        column.assign(coarse * mm, 0.0);
    std::vector<double> coarseX(coarse);
    const char* const runNames[3] = {"N", "2N", "4N"};
    for (int r = 0; r < 3; ++r) {
        const int factor = r == 0 ? 1 : r == 1 ? 2 : 4;
        const int runSteps = steps * factor;
        RunOutcome& run = outcome.runs[r];
        std::vector<double> x, values, exact;
        // A grid of s steps has s - 1 interior points, so N = 10 solves with 9, 19 and 39. Each
        // call clears the log, which therefore holds only the current run. No run here stores its
        // solution, so when continuing, all three start from the one ComputeSystem kept.
        SolveSystem(settings, runSteps - 1, logRoom, listener, run, x, values, exact);
        // A failed run ends the command before any file is written; the time stays 0 and the later
        // runs keep NotStarted.
        if (!run.Converged()) {
            AppendExtrapolationAborted(log_, runNames[r], runSteps, FailureReason(run.failure, true));
            listener.LogChanged(log_, false);
            outcome.end = ExtrapolationOutcome::End::RunFailed;
            outcome.failedRun = r;
            return outcome;
        }
        for (std::size_t i = 0; i < coarse; ++i) {
            // Coarse point i is point i * factor of the finer grid: point 3 is found at 6 on 2N
            // steps and at 12 on 4N.
            const std::size_t at = i * static_cast<std::size_t>(factor);
            if (factor == 1)
                coarseX[i] = x[i];
            for (std::size_t k = 0; k < mm; ++k) {
                columns[YN + r][i * mm + k] = values[at * mm + k];
                if (factor == 1)
                    columns[EXACT][i * mm + k] = exact[at * mm + k];
            }
        }
    }
    // As the scalar table: the differences times the doubles nearest 1/3 and 1/15.
    for (std::size_t j = 0; j < coarse * mm; ++j) {
        // Cancels an error that falls to a quarter when the step is halved: 1.04 and 1.01 give
        // (4.04 - 1.04) / 3 = 1.
        columns[EXT1][j] = (4.0 * columns[Y2N][j] - columns[YN][j]) * 0.3333333333333333;
        columns[EXT2][j] = (4.0 * columns[Y4N][j] - columns[Y2N][j]) * 0.3333333333333333;
        // Combines the two extrapolated columns, so it must come after both; the weights 16 and 1
        // cancel an error that falls to a sixteenth.
        columns[EXT3][j] = (16.0 * columns[EXT2][j] - columns[EXT1][j]) * 0.06666666666666667;
    }
    std::string texts[3];
    AppendSystemExtrapolationFileTexts(texts, coarseX, columns, m);
    const std::string& base = settings.outputBase;
    const std::string names[3] = {base + "_1.txt", base + "_2.txt", base + "_3.txt"};
    const FileWriteResult written =
        WriteFiles(settings, {{names[0], texts[0]}, {names[1], texts[1]}, {names[2], texts[2]}}, listener);
    const std::int64_t end = clock_.CounterValue();
    outcome.milliseconds = MillisecondsBetween(start, end, frequency);
    // failedIndex counts in the order the files were passed to WriteFiles, so names must keep that
    // same order.
    if (!written.ok)
        outcome.messages.push_back(
            WriteFailure(written, names[written.failedIndex], WriteFailedMessage(names[written.failedIndex])));
    outcome.end = written.ok ? ExtrapolationOutcome::End::FilesWritten : ExtrapolationOutcome::End::FilesNotWritten;
    // The assignment replaces the step log of the last run by the summary; the notes must be
    // appended after it.
    log_ = SystemExtrapolationSummary(base, settings.system->Names(), steps, written.ok, outcome.milliseconds);
    AppendWriteNotes(log_, written, {names[0], names[1], names[2]});
    if (written.ok)
        AppendOutputFolder(settings);
    listener.LogChanged(log_, true);
    return outcome;
}

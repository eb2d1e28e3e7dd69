// Fortsetzung: the start at A solved by Berechne's Newton run, then the solution
// curve followed towards B; its log and its file.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "command_texts.h"
#include "system_texts.h"
#include "continuation_texts.h"
#include "newton_failure.h"
#include "newton_run.h"
#include "run_engine.h"
#include "number_format.h"
#include "parallel_text.h"
#include "result_files.h"
#include "solution_curve.h"

namespace {
// The norms of the start's Newton run, for the diagnosis when it misses TOL.
class StartSteps final : public NewtonObserver {
public:
    // Gathers what DiagnoseNewtonFailure needs should the run miss TOL. It always returns true, so
    // this observer never asks for the run to end.
    bool AfterStep(long long step, const double* correction, int length, double norm) override
    {
        // Only the first bad step is kept: with steps 3 and 5 not finite, firstNotFinite stays 3,
        // and after step 3 the corrections are no longer scanned. 0 means none so far, which
        // relies on steps being counted from 1.
        if (firstNotFinite == 0 &&
            !(std::isfinite(norm) && std::all_of(correction, correction + length, [](double v) { return std::isfinite(v); })))
            firstNotFinite = step;
        // A norm that is not finite goes in as well, so the vector has one entry for each step
        // reported.
        norms.push_back(norm);
        return true;
    }
    std::vector<double> norms;
    long long firstNotFinite = 0;
};

// Each point and turning point into the outcome and a log line, the log shown as
// it grows.
// A turning point located on the curve's grid is located again on N, 2N and 4N
// steps and extrapolated, where the admission holds those grids' arrays
// (`limitsAdmitted`).
class CurveLog final : public CurveObserver {
public:
    // `solution`: y of the last point at the grid points (sized for them).
    CurveLog(ContinuationOutcome& outcome, std::string& log, int decimals, LogListener& listener, double tol,
             bool limitsAdmitted, std::vector<ResultPoint>& solution)
        : outcome_(outcome), log_(log), decimals_(decimals), listener_(listener), tol_(tol),
          limitsAdmitted_(limitsAdmitted), solution_(solution)
    {
    }
    // Overwrites the values of the point before, so once Follow has returned, solution_ holds the
    // last point reported, and that is what Continue writes to the solution file.
    bool Point(const CurvePoint& point, const double* solution, int length) override
    {
        // Bounded by both lengths, as this method never resizes solution_: Continue must have
        // sized it for the grid before the curve starts.
        for (int i = 0; i < length && static_cast<std::size_t>(i) < solution_.size(); ++i)
            solution_[static_cast<std::size_t>(i)].computed = solution[i];
        outcome_.points.push_back(point);
        // Numbered by the size after the push, so the first point is 1.
        AppendCurvePointLine(log_, static_cast<long long>(outcome_.points.size()), outcome_.parameterName,
                             point.parameter, point.maxAbs, point.steps, decimals_);
        listener_.LogChanged(log_, false);
        return true;
    }
    // Inside this class the plain name TurningPoint means this method, hence ::TurningPoint for
    // the struct. `located` may be null; the turning point is then recorded without a limit being
    // computed for it.
    void TurningPoint(double parameter, double maxAbs, const TurningPointSystem* located) override
    {
        ::TurningPoint turn{parameter, maxAbs};
        AppendTurningPointLine(log_, outcome_.parameterName, parameter, maxAbs);
        // The located value is shown before the extrapolation starts, so the log does not wait for
        // the Newton runs on the finer grids.
        listener_.LogChanged(log_, false);
        const int steps = outcome_.interiorPoints;
        // Asked before the memory: AdmitContinuation also leaves the limits flag false for N = 1,
        // and with the tests swapped the log would blame the memory for a grid that is merely too
        // coarse.
        if (steps < 2) {
            AppendPointNotExtrapolatedTooFewSteps(log_, false);
        } else if (!limitsAdmitted_) {
            AppendPointNotExtrapolatedMemory(log_, steps, false);
        } else {
            // Without `located` a default TurningPointLimit takes the place of the result and
            // passes through the same test of limit.located below.
            const TurningPointLimit limit =
                located ? ExtrapolateTurningPoint(*located, steps, tol_, kTurningPointNewtonSteps) : TurningPointLimit();
            if (limit.located) {
                turn.extrapolated = true;
                turn.limit = limit.limit;
                turn.estimate = limit.estimate;
                AppendTurningPointLimitLine(log_, outcome_.parameterName, limit.limit, limit.estimate);
            } else {
                AppendTurningPointNotExtrapolated(log_, steps);
            }
        }
        // Stored in every case, extrapolated or not, and only now, because `turn` is copied into
        // the vector and later changes to it would be lost.
        outcome_.turningPoints.push_back(turn);
        listener_.LogChanged(log_, false);
    }
    // Same course as TurningPoint, but the position comes by reference, so there is no null case.
    // The third initialiser sets the `branch` flag, by which Continue later tells the two kinds
    // apart.
    void BranchPoint(double parameter, double maxAbs, const BranchPointAt& at, bool switched) override
    {
        ::TurningPoint branch{parameter, maxAbs, true};
        AppendBranchPointLine(log_, outcome_.parameterName, parameter, maxAbs);
        listener_.LogChanged(log_, false);
        const int steps = outcome_.interiorPoints;
        if (steps < 2) {
            AppendPointNotExtrapolatedTooFewSteps(log_, true);
        } else if (!limitsAdmitted_) {
            AppendPointNotExtrapolatedMemory(log_, steps, true);
        } else {
            const BranchPointLimit limit = ExtrapolateBranchPoint(at, steps, tol_, kTurningPointNewtonSteps);
            if (limit.located) {
                branch.extrapolated = true;
                branch.limit = limit.limit;
                branch.estimate = limit.estimate;
                AppendBranchPointLimitLine(log_, outcome_.parameterName, limit.limit, limit.estimate);
            } else {
                AppendBranchPointNotExtrapolated(log_, steps);
            }
        }
        // The switch is noted in the log only; the outcome keeps no mark of it.
        if (switched)
            AppendBranchSwitchLine(log_);
        // Branch points share the vector of the turning points, so both kinds stay in the order in
        // which the curve met them.
        outcome_.turningPoints.push_back(branch);
        listener_.LogChanged(log_, false);
    }

private:
    // The references belong to Continue's caller chain and locals, so the observer must not
    // outlive that call.
    ContinuationOutcome& outcome_;
    std::string& log_;
    int decimals_;
    LogListener& listener_;
    double tol_;
    bool limitsAdmitted_;
    std::vector<ResultPoint>& solution_;
};

// The engine's observer never stops a curve.
ContinuationOutcome::End EndOf(CurveEnd end)
{
    // Stopped leaves the switch together with CorrectorFailed and gets the same result. There is
    // no default label, so a compiler that checks enum switches can point out a new CurveEnd
    // value.
    switch (end) {
    case CurveEnd::LeftRange: return ContinuationOutcome::End::LeftRange;
    case CurveEnd::StepLimit: return ContinuationOutcome::End::StepLimit;
    case CurveEnd::CorrectorFailed:
    case CurveEnd::Stopped: break;
    }
    return ContinuationOutcome::End::CorrectorFailed;
}
}  // namespace

// The checks run from the settings to the memory, and each refusal carries empty budgets. Their
// order matters: later checks dereference what earlier ones have established, and Continue
// dereferences settings.formulas, Parametrised() and settings.continuation without testing them
// again.
ContinuationAdmission RunEngine::AdmitContinuation(const RunSettings& settings) const
{
    if (settings.system)
        return {settings, SystemCommandNotAvailableMessage("Fortsetzung"), RunBudgets()};
    if (settings.problem != kOwnEquationProblem || settings.parameterName.empty() || !settings.formulas ||
        !settings.formulas->Parametrised())
        return {settings, ContinuationNoParameterRefusal(), RunBudgets()};
    if (!settings.continuation)
        return {settings, ContinuationNoRangeRefusal(), RunBudgets()};
    const ContinuationRange& range = *settings.continuation;
    // Finiteness has to be tested by itself, since a NaN end compares unequal to everything and
    // would pass from == to. A range with from > to is not refused here: the curve may run
    // downwards.
    if (!std::isfinite(range.from) || !std::isfinite(range.to) || range.from == range.to)
        return {settings, ContinuationRangeRefusal(), RunBudgets()};
    // Ends that are finite and different can still lie too close together to be followed; the
    // refusal names both least widths.
    if (!CurveRangeCanBeFollowed(range.from, range.to))
        return {settings,
                ContinuationRangeWidthRefusal(range.from, range.to, kLeastRangeWidth, kLeastRelativeRangeWidth),
                RunBudgets()};
    // With a turning point's finer grids where the memory holds them, else
    // without: the curve runs, and its turning points say why they are not
    // extrapolated.
    LimitsNow limits = LimitsWithMemoryNow(settings, CheckContinuationNow, ReleasedBeforeAccuracy());
    // N = 1 is admitted with the flag false, so Continue then sets up its ledger without the finer
    // grids.
    if (!limits.refusal)
        return {settings, std::nullopt, limits.budgets, settings.n >= 2};
    // The refusal of this second, smaller check is the one that counts; turningPointLimits keeps
    // its default, false.
    limits = LimitsWithMemoryNow(settings, CheckContinuationWithoutLimitsNow, ReleasedBeforeAccuracy());
    return {settings, std::move(limits.refusal), limits.budgets};
}

// Solves the start at A, hands that solution to the curve, lets CurveLog collect the points, then
// writes both files and closes the log. The reference returned is to lastContinuation_, which the
// next admitted call replaces.
const ContinuationOutcome& RunEngine::Continue(const ContinuationAdmission& admission, LogListener& listener)
{
    // A refused admission leaves log and outcome untouched; the caller gets the outcome of the run
    // before.
    if (admission.refusal)
        return lastContinuation_;
    // Named, so that it lives to the end of the function. As the first local it is destroyed last,
    // after the curve, the observer and the solution.
    const FreeMemoryGivenBackAtTheEnd giveBack;
    const RunSettings& settings = admission.settings;
    const ContinuationRange range = *settings.continuation;
    const ParametrisedFormulas& formulas = *settings.formulas->Parametrised();
    lastContinuation_ = ContinuationOutcome();
    ContinuationOutcome& outcome = lastContinuation_;
    outcome.parameterName = settings.parameterName;
    outcome.range = range;
    // Must be set before the curve is followed: CurveLog takes its N for the extrapolations from
    // here.
    outcome.interiorPoints = settings.n;
    // The last Compute's points stay: the window shows them, and a Berechne may
    // continue from them.
    Prepare(RunLedger(ContinuationShapeOf(settings, admission.turningPointLimits)),
            static_cast<std::size_t>(settings.n) + 2, admission.budgets, listener);
    const std::int64_t frequency = clock_.CounterFrequency();
    const std::int64_t start = clock_.CounterValue();
    // Closes the log on both ways out, the failed start and the followed curve. It reads
    // outcome.fileWritten, so the files must have been dealt with before it is called. With a
    // frequency of 10,000,000, a difference of 25,000,000 counts gives 2500 ms.
    const auto finish = [&](const std::string& last) {
        outcome.milliseconds =
            static_cast<double>(clock_.CounterValue() - start) / static_cast<double>(frequency) * 1000.0;
        AppendContinuationTime(log_, outcome.milliseconds);
        AppendContinuationEnd(log_, last);
        if (outcome.fileWritten)
            AppendOutputFolder(settings);
        listener.LogChanged(log_, false);
    };
    AppendContinuationHeading(log_, settings.parameterName, range.from, range.to, settings.n);
    listener.LogChanged(log_, false);

    // The start: Newton at A from the first iterate, as Berechne's run would take it.
    const FormulasAtParameter atStart(formulas, range.from);
    // The problem keeps the address of atStart, which therefore has to stay alive while the solver
    // runs.
    BoundaryValueProblem bvp = OnTheGrid<BoundaryValueProblem>(settings);
    bvp.problem = kOwnEquationProblem;
    bvp.formulas = &atStart;
    bvp.previous = NewestSolution(settings);
    if (!workspace_.InitialiseSolver(bvp))
        throw std::bad_alloc();
    FiniteDifferenceNewton& solver = workspace_.Solver();
    StartSteps steps;
    const NewtonRunEnd run = RunNewton(solver, settings.Steps(), settings.tol, steps);
    // Without a solution at A there is no curve: this path writes no file, and the reason goes to
    // both the messages and the log.
    if (run.end != NewtonEnd::ToleranceReached) {
        outcome.end = ContinuationOutcome::End::StartFailed;
        const NewtonFailure failure = DiagnoseNewtonFailure(solver, steps.norms, steps.firstNotFinite, settings.tol);
        const std::string text = ContinuationStartFailedText(settings.parameterName, range.from, settings.tol,
                                                             settings.Steps(), FailureReason(failure, true));
        outcome.messages.push_back(text);
        finish(text);
        return outcome;
    }

    CurveProblem problem = OnTheGrid<CurveProblem>(settings);
    problem.formulas = &formulas;
    problem.from = range.from;
    problem.to = range.to;
    problem.tol = settings.tol;
    problem.switchBranch = settings.switchBranch;
    SolutionCurve curve;
    // The curve starts from the converged solver's values and its slopes at both ends, so this
    // must come after RunNewton and before the solver is set up anew.
    if (!curve.Initialise(problem, solver.Approximation(), solver.EndSlope(IntervalEnd::Left),
                          solver.EndSlope(IntervalEnd::Right), run.steps))
        throw std::bad_alloc();
    // The solution at the curve's last point, in the single-run file's layout; the
    // solver keeps the grid of the start.
    std::vector<ResultPoint> solution = workspace_.TakePoints(static_cast<std::size_t>(settings.n) + 2);
    // N interior points and the two ends: N = 9 gives 11 entries, 0 to 10.
    solution.resize(static_cast<std::size_t>(settings.n) + 2);
    // The abscissas are filled in once, as the grid stays the same along the curve;
    // CurveLog::Point then changes `computed` alone.
    for (std::size_t i = 0; i < solution.size(); ++i)
        solution[i] = {solver.GridAbscissa(static_cast<int>(i)), 0.0, NAN, NAN};
    CurveLog observer(outcome, log_, settings.decimals, listener, settings.tol, admission.turningPointLimits,
                      solution);
    const CurveEnd end = curve.Follow(observer);
    outcome.end = EndOf(end);

    // The file of the curve and the file of its last solution, written as a set.
    const double largest = LargestOverSlices(solution.size(), [&solution](std::size_t begin, std::size_t end) {
        // With `part` first in the list, a NaN never replaces it, because std::max moves on only
        // when a comparison holds. One bad value thus cannot spoil the bound for the text size.
        double part = 0.0;
        for (std::size_t i = begin; i < end; ++i)
            part = std::max({part, std::fabs(solution[i].x), std::fabs(solution[i].computed)});
        return part;
    });
    // Room for both files in one buffer: 80 characters a curve point, 200 a turning or branch
    // point, 200 more, and four numbers with a separator each per grid point. For 50 points, 2
    // turning points, 101 grid points and a bound of 20 that is 4000 + 400 + 200 + 8484 = 13084.
    std::string& text = workspace_.FileText(outcome.points.size() * 80 + outcome.turningPoints.size() * 200 + 200 +
                                            solution.size() * 4 * (FixedTextBound(largest, 12) + 1));
    AppendContinuationFileText(text, settings.parameterName, outcome.points, outcome.turningPoints);
    // Taken between the two appends, as it marks where the curve's file ends and the solution's
    // begins.
    const std::size_t curveLength = text.size();
    AppendSingleRunFileText(text, solution, NAN, settings.n);
    // A view only after the last append, since growing the string could move its characters. The
    // two parts written below are slices of it, not copies.
    const std::string_view texts = text;
    const std::string name = ContinuationFileName(settings.outputBase);
    const std::string solutionName = ContinuationSolutionFileName(settings.outputBase);
    const FileWriteResult written = WriteFiles(
        settings, {{name, texts.substr(0, curveLength)}, {solutionName, texts.substr(curveLength)}}, listener);
    // Where the runner carries solutions on, the next command starts from it.
    if (settings.continueFromLast)
        LeaveSolution(solution, kOwnEquationProblem);
    else
        workspace_.GiveBackPoints(solution);
    // A failed write does not change outcome.end: the curve's points stay valid in the outcome and
    // only a message is added. Index 1 is the solution file, after its place in the list given to
    // WriteFiles.
    outcome.fileWritten = written.ok;
    if (written.ok)
        AppendContinuationFileWritten(log_, settings.outputBase, settings.parameterName);
    else
        outcome.messages.push_back(WriteFailure(written, written.failedIndex == 1 ? solutionName : name,
                                                WriteFailedMessage(written.failedIndex == 1 ? solutionName : name)));
    AppendWriteNotes(log_, written, {name, solutionName});

    const long long points = static_cast<long long>(outcome.points.size());
    // Splits the shared vector by its flag: 5 entries with 2 branch points leave 3 turning points.
    const long long branchCount = std::count_if(outcome.turningPoints.begin(), outcome.turningPoints.end(),
                                                [](const TurningPoint& turn) { return turn.branch; });
    const long long turnCount = static_cast<long long>(outcome.turningPoints.size()) - branchCount;
    std::string last;
    switch (outcome.end) {
    case ContinuationOutcome::End::LeftRange:
        last = ContinuationLeftRangeText(settings.parameterName, range.from, range.to, points, turnCount,
                                         branchCount);
        break;
    case ContinuationOutcome::End::StepLimit: last = ContinuationStepLimitText(points, turnCount, branchCount); break;
    // Only this ending is also put into the messages; leaving the range or reaching the step limit
    // is told in the log alone.
    default:
        last = ContinuationCorrectorFailedText(settings.parameterName, outcome.points.back().parameter, points,
                                               curve.FailedOnValuesNotFinite());
        outcome.messages.push_back(last);
        break;
    }
    finish(last);
    return outcome;
}

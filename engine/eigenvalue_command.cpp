// Eigenwert: the problem checked to be linear and homogeneous in y and y', the k-th
// eigenvalue on N, 2N and 4N steps, extrapolated; its log and its file.
#include <cmath>
#include <new>

#include "command_texts.h"
#include "eigenvalue.h"
#include "eigenvalue_texts.h"
#include "result_files.h"
#include "richardson_extrapolation.h"
#include "run_engine.h"
#include "system_texts.h"

namespace {
// Newton steps on one grid: the start is of a different problem (or grid), so more
// than a Berechne needs from the straight line.
constexpr long long kEigenvalueNewtonSteps = 50;

// Turns the verdict of the problem check into the sentence shown to the user. None falls out of
// the switch and gives an empty string, which is why Eigenvalue asks for a reason only after
// ruling None out.
std::string FaultReason(EigenvalueFault fault, const std::string& name)
{
    switch (fault) {
    case EigenvalueFault::NotLinear: return EigenvalueNotLinearReason(name);
    case EigenvalueFault::NotHomogeneous: return EigenvalueNotHomogeneousReason();
    case EigenvalueFault::NoParameter: return EigenvalueNoParameterReason(name);
    case EigenvalueFault::EndNotHomogeneous: return EigenvalueEndNotHomogeneousReason();
    case EigenvalueFault::None: break;
    }
    return {};
}
}  // namespace

// Goes through the refusals in order and returns the first that applies, with default budgets. The
// memory limits are read last, so only settings that passed the other checks reach them.
EigenvalueAdmission RunEngine::AdmitEigenvalue(const RunSettings& settings) const
{
    if (settings.system)
        return {settings, SystemCommandNotAvailableMessage("Eigenwert"), RunBudgets()};
    // The order matters: settings.formulas is tested before it is dereferenced. Eigenvalue later
    // dereferences both it and Parametrised() without a test and relies on this refusal.
    if (settings.problem != kOwnEquationProblem || settings.parameterName.empty() || !settings.formulas ||
        !settings.formulas->Parametrised())
        return {settings, EigenvalueNoParameterRefusal(), RunBudgets()};
    if (settings.eigenvalueIndex < 1)
        return {settings, EigenvalueNoIndexRefusal(), RunBudgets()};
    // One step has no grid point between the two ends; two steps have one.
    if (settings.n < 2)
        return {settings, EigenvalueTooFewStepsRefusal(), RunBudgets()};
    LimitsNow limits = LimitsWithMemoryNow(settings, CheckEigenvalueNow, ReleasedBeforeAccuracy());
    return {settings, std::move(limits.refusal), limits.budgets};
}

// Runs an admitted command: checks the problem, solves on the three grids, logs, writes the file.
// The returned reference is to lastEigenvalue_, which the next admitted call overwrites.
const EigenvalueOutcome& RunEngine::Eigenvalue(const EigenvalueAdmission& admission, LogListener& listener)
{
    // A refusal leaves the stored outcome as it was, so what comes back here may belong to an
    // earlier run.
    if (admission.refusal)
        return lastEigenvalue_;
    // Declared before the run's other locals, so it is destroyed after them: their vectors are
    // already freed when the heap is trimmed.
    const FreeMemoryGivenBackAtTheEnd giveBack;
    const RunSettings& settings = admission.settings;
    const ParametrisedFormulas& formulas = *settings.formulas->Parametrised();
    // Clears the previous run's values; end then stays NotRun until the check or the solver
    // decides.
    lastEigenvalue_ = EigenvalueOutcome();
    EigenvalueOutcome& outcome = lastEigenvalue_;
    outcome.k = settings.eigenvalueIndex;
    outcome.parameterName = settings.parameterName;
    outcome.steps = settings.n;
    Prepare(RunLedger(EigenvalueShapeOf(settings)), static_cast<std::size_t>(settings.n) + 2, admission.budgets,
            listener);
    const std::int64_t frequency = clock_.CounterFrequency();
    const std::int64_t start = clock_.CounterValue();
    const std::string& name = settings.parameterName;
    // The common ending of all three ways out below. It reads outcome.fileWritten, so it must come
    // after the file has been written, and the time it takes then includes that writing.
    const auto finish = [&](const std::string& last, bool failed) {
        // Ticks over ticks per second, times 1000: 5,000,000 ticks at 10,000,000 per second are
        // 500 ms.
        outcome.milliseconds =
            static_cast<double>(clock_.CounterValue() - start) / static_cast<double>(frequency) * 1000.0;
        AppendEigenvalueTime(log_, outcome.milliseconds);
        log_ += "\r\n" + last;
        if (failed)
            outcome.messages.push_back(last);
        if (outcome.fileWritten)
            AppendOutputFolder(settings);
        listener.LogChanged(log_, false);
    };
    AppendEigenvalueHeading(log_, outcome.k, name, settings.n);
    listener.LogChanged(log_, false);

    // The parameter's value as typed (Parameter = NAME = WERT) is where the
    // checks sample it; the start's parameter comes from the residual.
    const double typed = settings.parameterValue;
    const EigenvalueFault fault = EigenvalueProblemFault(formulas, settings.x0, settings.xn, settings.y0,
                                                         settings.yn, typed);
    if (fault != EigenvalueFault::None) {
        outcome.end = EigenvalueOutcome::End::NotFound;
        finish(EigenvalueNotFoundText(FaultReason(fault, name)), true);
        return outcome;
    }
    // The larger step limit wins: 20 from the settings becomes 50, while 200 stays 200.
    const EigenvalueLimit limit = SolveEigenvalue(formulas, settings.x0, settings.xn, outcome.k, typed,
                                                  formulas.HasStart(), settings.n, settings.tol,
                                                  std::max<long long>(settings.Steps(), kEigenvalueNewtonSteps));
    // On a failure the failed grid keeps its Newton count but gets no value or log line. With
    // failedGrid 1, values[0] is logged, newtonSteps[1] is set, and values[1] and the third grid
    // stay 0.
    for (int g = 0; g < 3; ++g) {
        outcome.newtonSteps[g] = limit.steps[g];
        if (limit.end != EigenvalueLimit::End::Found && g == limit.failedGrid)
            break;
        outcome.values[g] = limit.values[g];
        AppendEigenvalueGridLine(log_, settings.n << g, name, limit.values[g], limit.steps[g]);
        listener.LogChanged(log_, false);
    }
    if (limit.end != EigenvalueLimit::End::Found) {
        outcome.end = EigenvalueOutcome::End::NotFound;
        // The shift doubles N per grid: N = 100 gives 100, 200 or 400 steps.
        const int steps = settings.n << limit.failedGrid;
        finish(EigenvalueNotFoundText(limit.end == EigenvalueLimit::End::WrongEigenfunction
                                          ? EigenvalueWrongFunctionReason(outcome.k, steps, limit.signChanges)
                                          : EigenvalueNotConvergedReason(steps, limit.steps[limit.failedGrid])),
               true);
        return outcome;
    }
    // The leading :: picks the free function even if the class has a member of that name. These
    // three values only feed the log line; the outcome takes its limit and estimate from the
    // solver.
    const ExtrapolationValues e = ::Extrapolate(limit.values[0], limit.values[1], limit.values[2]);
    AppendEigenvalueExtrapolationLine(log_, name, e.ext1, e.ext2, e.ext3);
    outcome.end = EigenvalueOutcome::End::Found;
    outcome.limit = limit.limit;
    outcome.estimate = limit.estimate;
    outcome.x = limit.x;
    outcome.eigenfunction = limit.eigenfunction;

    // The eigenfunction on N steps in the single-run file's layout.
    std::vector<ResultPoint> points(outcome.x.size());
    double maxError = std::nan("");
    const EquationFormulas& typedFormulas = *settings.formulas;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double exact = typedFormulas.HasExact() ? typedFormulas.Exact(outcome.x[i]) : std::nan("");
        points[i] = {outcome.x[i], outcome.eigenfunction[i], exact, std::fabs(outcome.eigenfunction[i] - exact)};
        // maxError starts as NaN, and a comparison with NaN is false, so the negated test accepts
        // the first finite error. Errors 0.1, 0.3, 0.2 give 0.1, then 0.3, which stays. Without an
        // exact solution every error is NaN and so is the maximum.
        if (std::isfinite(points[i].error) && !(points[i].error <= maxError))
            maxError = points[i].error;
    }
    std::string& text = workspace_.FileText(points.size() * 80 + 100);
    AppendSingleRunFileText(text, points, maxError, settings.n - 1);
    const std::string fileName = EigenvalueFileName(settings.outputBase);
    const FileWriteResult written = WriteFiles(settings, {{fileName, text}}, listener);
    // A failed write adds a message but leaves end at Found, since the eigenvalue itself stands.
    outcome.fileWritten = written.ok;
    if (written.ok)
        AppendEigenvalueFileWritten(log_, settings.outputBase, settings.n);
    else
        outcome.messages.push_back(WriteFailedMessage(fileName));
    AppendWriteNotes(log_, written, {fileName});
    finish(EigenvalueFoundText(outcome.k, name, outcome.limit, outcome.estimate), false);
    return outcome;
}

#include "solver_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <new>
#include <string_view>

#include "command_texts.h"
#include "number_format.h"
#include "parallel_text.h"
#include "plot_script.h"
#include "result_files.h"

namespace {
double LargestMagnitude(const double* values, std::size_t count)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        if (std::isfinite(values[i]) && std::fabs(values[i]) > largest)
            largest = std::fabs(values[i]);
    return largest;
}

// Bytes of a text of `rows` rows of `numbersPerRow` numbers with 12 decimals, none
// larger than `largest` in magnitude, each with its separator.
double ResultTextBytes(std::size_t rows, int numbersPerRow, double largest)
{
    return static_cast<double>(rows) * numbersPerRow * static_cast<double>(FixedTextBound(largest, 12) + 1) + 100.0;
}

double Milliseconds(std::int64_t start, std::int64_t end, std::int64_t frequency)
{
    return static_cast<double>(end - start) / static_cast<double>(frequency) * 1000.0;
}

// A typed equation whose files show nan for the exact values and errors: none was
// given, or the one given is nowhere finite on the grid (`exactValues` false).
bool WithoutExactSolution(const RunSettings& settings, bool exactValues)
{
    return settings.problem == kOwnEquationProblem && settings.formulas &&
           (!settings.formulas->HasExact() || !exactValues);
}

// The step log of one run: the first publication replaces what the log held.
class RunLog {
public:
    explicit RunLog(LogSink& sink) : sink_(sink), text_(sink.Text()) {}
    std::string& Text()
    {
        if (fresh_ && !cleared_) {
            text_.clear();
            cleared_ = true;
        }
        return text_;
    }
    void Publish()
    {
        Text();
        sink_.Publish(fresh_);
        fresh_ = false;
    }

private:
    LogSink& sink_;
    std::string& text_;
    bool fresh_ = true;    // nothing published yet
    bool cleared_ = false; // the text of before is gone
};

// Writes the single-run file of a converged run; the outcome says how it ended.
void WriteSingleRunFile(const RunSettings& settings, int n, const RunBudgets& budgets, double logBytes,
                        CommandServices& services, RunWorkspace& workspace, RunOutcome& outcome)
{
    // A file whose numbers are too long for the memory is not built.
    double largest = 0.0;
    for (const ResultPoint& point : outcome.points) {
        const double values[] = {point.x, point.computed, point.exact, point.error};
        largest = std::max(largest, LargestMagnitude(values, 4));
    }
    const double fileBytes = ResultTextBytes(outcome.points.size(), 4, largest);
    if (!TextFits(fileBytes, logBytes, budgets)) {
        outcome.end = RunEnd::FileTooLarge;
        outcome.messages.push_back(SingleRunWriteFailedMessage(settings.outputBase));
        return;
    }
    std::string& fileText = workspace.FileText(static_cast<std::size_t>(fileBytes));
    AppendSingleRunFileText(fileText, outcome.points, outcome.maxError, n);
    if (!services.files.ReplaceFiles({{settings.outputBase + ".txt", fileText}}).ok) {
        outcome.end = RunEnd::WriteFailed;
        outcome.messages.push_back(SingleRunWriteFailedMessage(settings.outputBase));
        return;
    }
    outcome.end = RunEnd::Written;
}
}  // namespace

ComputeLimits CheckComputeLimits(const RunSettings& settings, const RunBudgets& budgets)
{
    ComputeLimits limits;
    limits.maximum =
        MaximumInteriorPoints(settings.Steps(), settings.decimals, settings.LargestBoundaryValue(), budgets);
    if (settings.n < 1 || settings.n > limits.maximum)
        limits.refusal = ComputeLimitMessage(limits.maximum, settings.decimals, settings.Steps());
    return limits;
}

RunOutcome SolveRun(const RunSettings& settings, int n, const RunBudgets& budgets, CommandServices& services)
{
    RunOutcome outcome;
    outcome.interiorPoints = n;
    BoundaryValueProblem bvp;
    bvp.problem = settings.problem;
    bvp.n = n;
    bvp.x0 = settings.x0;
    bvp.y0 = settings.y0;
    bvp.xn = settings.xn;
    bvp.yn = settings.yn;
    bvp.formulas = settings.formulas.get();

    RunWorkspace ownWorkspace;
    RunWorkspace& workspace = services.workspace ? *services.workspace : ownWorkspace;
    if (!workspace.InitialiseSolver(bvp)) {
        // No room for the grid: as every other allocation of a run that fails,
        // that ends the command (the caller reports it).
        if (n >= 1)
            throw std::bad_alloc();
        return outcome;
    }
    FiniteDifferenceNewton& solver = workspace.Solver();
    const long long steps = settings.Steps();
    if (steps < 1)
        return outcome;

    RunLog log(services.log);
    const int rowLength = n + 2;
    const int decimals = settings.decimals;
    // The limits checked before the run count the numbers as wide as the boundary
    // values make them; Newton's method can reach far larger values (with huge
    // abscissae, say), whose texts would let the step log outgrow the memory.
    // Each vector is measured before it is written, and such a run ends in time.
    double vectorBytes = 0.0;  // of the vector measured last
    auto vectorFits = [&](const double* values) {
        vectorBytes = static_cast<double>(rowLength) *
                      StepLogNumberBytes(decimals, LargestMagnitude(values, static_cast<std::size_t>(rowLength)));
        return StepLogFits(static_cast<double>(log.Text().size()) + vectorBytes + 200.0, budgets);
    };
    auto endOversized = [&](long long k) {
        AppendOversizedRun(log.Text(), k);
        log.Publish();
        outcome.end = RunEnd::Oversized;
        outcome.messages.push_back(OversizedRunMessage(k));
        return outcome;
    };
    // Room for this step and the next three (or the steps left), from the width of
    // the approximation's numbers just measured, when the log has not kept enough
    // from earlier runs: one move per four steps instead of one per doubling, and
    // no room beyond what the limits count.
    auto reserveSteps = [&](long long k) {
        std::string& text = log.Text();
        const double stepBytes = 2.0 * vectorBytes + 300.0;
        if (static_cast<double>(text.size()) + stepBytes <= static_cast<double>(text.capacity()))
            return;
        const double ahead = static_cast<double>(std::min<long long>(4, steps - k + 1));
        const double room = std::min(static_cast<double>(text.size()) + ahead * stepBytes,
                                     budgets.memoryBytes / kLogGrowthFactor);
        try {
            text.reserve(static_cast<std::size_t>(room));
        } catch (const std::exception&) {
            // Only advice: the log grows as it must.
        }
    };
    outcome.end = RunEnd::NotConverged;
    for (long long k = 1;; ++k) {
        if (!vectorFits(solver.Approximation()))
            return endOversized(k);
        reserveSteps(k);
        AppendStepHeading(log.Text(), k);
        AppendVector(log.Text(), solver.Approximation(), n, decimals);
        log.Text() += "\r\n";
        log.Publish();

        const double norm = solver.Iterate();
        outcome.steps = k;
        outcome.stepNorms.push_back(norm);

        if (!vectorFits(solver.Correction()))
            return endOversized(k);
        AppendCorrectionHeading(log.Text());
        AppendVector(log.Text(), solver.Correction(), n, decimals);
        AppendStepEnd(log.Text(), norm, decimals, rowLength);
        log.Publish();

        if (ToleranceReached(norm, settings.tol)) {
            AppendToleranceReached(log.Text(), k);
            log.Publish();
            break;
        }
        if (k >= steps)
            return outcome;
    }

    // Result pass, then the single-run file written as a whole.
    outcome.points = workspace.TakePoints(static_cast<std::size_t>(rowLength));
    outcome.maxError = ComputeResultPass(solver, outcome.points);
    WriteSingleRunFile(settings, n, budgets, static_cast<double>(log.Text().size()), services, workspace, outcome);
    if (outcome.FileWritten()) {
        AppendFileWritten(log.Text(), settings.outputBase);
        if (WithoutExactSolution(settings, !std::isnan(outcome.maxError)))
            AppendNoExactSolution(log.Text());
        log.Publish();
    }
    return outcome;
}

ComputeOutcome Compute(const RunSettings& settings, const RunBudgets& budgets, CommandServices& services)
{
    ComputeOutcome outcome;
    const std::int64_t frequency = services.clock.CounterFrequency();
    const std::int64_t start = services.clock.CounterValue();
    outcome.run = SolveRun(settings, settings.n, budgets, services);
    const std::int64_t end = services.clock.CounterValue();
    outcome.milliseconds = Milliseconds(start, end, frequency);
    // A run that stopped short of the tolerance says so, and that it wrote no file,
    // so that a file of an earlier run is not taken for this one's. (Start's runs
    // come through SolveRun too and end in Start's own line.)
    if (outcome.run.end == RunEnd::NotConverged)
        AppendToleranceNotReached(services.log.Text(), settings.tol, settings.Steps(), settings.itmax,
                                  settings.outputBase);
    else if (outcome.run.end == RunEnd::NotStarted && settings.Steps() < 1)
        AppendNoNewtonStep(services.log.Text(), settings.itmax, settings.outputBase);
    AppendComputeTime(services.log.Text(), outcome.milliseconds);
    services.log.Publish(false);
    return outcome;
}

ExtrapolationLimits CheckExtrapolationLimits(const RunSettings& settings, const RunBudgets& budgets)
{
    // The finest run has 4N - 1 interior points and must fit as a Compute does; the
    // coarsest needs at least one interior point.
    ExtrapolationLimits limits;
    limits.finest = MaximumInteriorPoints(settings.Steps(), settings.decimals, settings.LargestBoundaryValue(), budgets);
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
}  // namespace

LimitsNow CheckComputeNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                          double released)
{
    if (settings.outputBase.find('\0') != std::string::npos)
        return {OutputBaseNulMessage(), {}};
    const ComputeLimits limits = CheckComputeLimits(settings, cap);
    return CheckNow(
        settings, cap, readings, released, 1, limits.refusal, limits.maximum, settings.n + 2LL, kPoolPoints - 3,
        [&](const RunBudgets& budgets) { return CheckComputeLimits(settings, budgets).maximum; },
        [&](long long largest) { return ComputeLimitMessage(largest, settings.decimals, settings.Steps()); });
}

LimitsNow CheckExtrapolationNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                                double released)
{
    if (settings.outputBase.find('\0') != std::string::npos)
        return {OutputBaseNulMessage(), {}};
    const ExtrapolationLimits limits = CheckExtrapolationLimits(settings, cap);
    return CheckNow(
        settings, cap, readings, released, 2, limits.refusal, limits.largestSteps, 4LL * settings.n + 1,
        (kPoolPoints - 2) / 4,
        [&](const RunBudgets& budgets) { return CheckExtrapolationLimits(settings, budgets).largestSteps; },
        [&](long long largest) {
            return ExtrapolationLimitMessage(4 * largest - 1, largest, settings.decimals, settings.Steps());
        });
}

ExtrapolationOutcome Extrapolate(const RunSettings& settings, const RunBudgets& budgets, CommandServices& services)
{
    ExtrapolationOutcome outcome;
    const int steps = settings.n;
    RichardsonTable& table = outcome.table;
    if (!table.Resize(steps)) {
        outcome.messages.push_back(RunMemoryShortMessage(settings.n));
        return outcome;
    }
    const std::int64_t frequency = services.clock.CounterFrequency();
    const std::int64_t start = services.clock.CounterValue();

    // Three runs on N, 2N and 4N steps; each hands over its own points.
    struct Run {
        int factor;
        std::vector<double>* column;
        const char* name;
    };
    const Run runs[] = {{1, &table.yN, "N"}, {2, &table.y2N, "2N"}, {4, &table.y4N, "4N"}};
    for (int r = 0; r < 3; ++r) {
        const Run& run = runs[r];
        const int runSteps = steps * run.factor;
        RunOutcome& runOutcome = outcome.runs[r];
        runOutcome = SolveRun(settings, runSteps - 1, budgets, services);
        if (!runOutcome.Converged()) {
            AppendExtrapolationAborted(services.log.Text(), run.name, runSteps);
            services.log.Publish(false);
            outcome.end = ExtrapolationOutcome::End::RunFailed;
            outcome.failedRun = r;
            return outcome;
        }
        for (int i = 0; i <= steps; ++i) {
            const ResultPoint& point = runOutcome.points[static_cast<std::size_t>(i) * run.factor];
            if (run.factor == 1)
                table.x[static_cast<std::size_t>(i)] = point.x;
            (*run.column)[static_cast<std::size_t>(i)] = point.computed;
        }
        // The table holds what the series needs of the run's points; their room
        // goes to the next run.
        if (services.workspace)
            services.workspace->GiveBackPoints(runOutcome.points);
        else
            std::vector<ResultPoint>().swap(runOutcome.points);
    }
    table.Complete(settings.problem, settings.formulas.get());

    const std::string& base = settings.outputBase;
    const std::string names[3] = {base + "_1.txt", base + "_2.txt", base + "_3.txt"};
    // Files whose numbers are too long for the memory are not built (an error can
    // be as large as the sum of its two values).
    double largest = 0.0;
    for (const std::vector<double>* column : {&table.x, &table.yN, &table.y2N, &table.y4N, &table.ext1, &table.ext2,
                                              &table.ext3, &table.exact})
        largest = std::max(largest, LargestMagnitude(column->data(), column->size()));
    const double fileBytes = ResultTextBytes(table.Size(), 3 + 4 + 4, 2.0 * largest);
    FileWriteResult written{false, 0};
    if (TextFits(fileBytes, 0.0, budgets)) {
        // The three texts one after the other in the room of the runs' file text:
        // memory already in use, and no more of it than the limits count.
        std::string ownText;
        std::string& text = services.workspace ? services.workspace->FileText(static_cast<std::size_t>(fileBytes))
                                               : ownText;
        const std::array<std::size_t, 3> lengths = AppendExtrapolationFileTexts(text, table);
        const std::string_view all = text;
        written = services.files.ReplaceFiles({{names[0], all.substr(0, lengths[0])},
                                               {names[1], all.substr(lengths[0], lengths[1])},
                                               {names[2], all.substr(lengths[0] + lengths[1], lengths[2])}});
    }
    const std::int64_t end = services.clock.CounterValue();
    outcome.milliseconds = Milliseconds(start, end, frequency);
    if (!written.ok)
        outcome.messages.push_back(WriteFailedMessage(names[written.failedIndex]));
    outcome.end = written.ok ? ExtrapolationOutcome::End::FilesWritten : ExtrapolationOutcome::End::FilesNotWritten;

    services.log.Text() = ExtrapolationSummary(base, steps, written.ok, outcome.milliseconds);
    if (written.ok && WithoutExactSolution(settings, table.HasExactValues()))
        AppendExtrapolationNoExactSolution(services.log.Text());
    services.log.Publish(true);
    return outcome;
}

PlotScriptOutcome WritePlotScript(const RunSettings& settings, CommandServices& services)
{
    PlotScriptOutcome outcome;
    if (HoldsControlCharacter(settings.outputBase)) {
        outcome.messages.push_back(PlotScriptControlCharacterMessage());
        return outcome;
    }
    const std::string script = PlotScriptText(settings.outputBase);
    const std::string name = settings.outputBase + "_skript.plt";
    if (!services.files.ReplaceFiles({{name, script}}).ok) {
        outcome.messages.push_back(WriteFailedMessage(name));
        return outcome;
    }
    outcome.written = true;
    AppendPlotScriptSaved(services.log.Text(), settings.outputBase);
    services.log.Publish(false);
    return outcome;
}

#include "run_engine.h"

#include "system_texts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <new>
#include <string_view>
#include <utility>

#include "command_texts.h"
#include "newton_run.h"
#include "number_format.h"
#include "parallel_text.h"
#include "plot_script.h"
#include "analysis_texts.h"
#include "result_files.h"

namespace {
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

// Bytes a block gives back to the system when it is freed (process_memory.h).
double Releasable(std::size_t bytes) { return ReturnedWhenFreed(bytes); }

// The grid points of a Compute's run and of Start's finest run.
std::size_t ComputePoints(const RunSettings& settings) { return static_cast<std::size_t>(settings.n) + 2; }
std::size_t FinestPoints(const RunSettings& settings) { return 4 * static_cast<std::size_t>(settings.n) + 1; }

// The bytes of the ledger beside the log and the file text: what a file's text
// may not take.
double BesideTheTexts(const RunLedger& ledger, double points)
{
    return ledger.Total(points) - ledger.Bytes(KeptBuffer::StepLog, points) - ledger.Bytes(KeptBuffer::FileText, points);
}

// Whether every value is finite.
bool AllFinite(const double* values, std::size_t count)
{
    return LargestOverSlices(count, [values](std::size_t begin, std::size_t end) {
               return std::all_of(values + begin, values + end, [](double v) { return std::isfinite(v); }) ? 0.0
                                                                                                           : 1.0;
           }) == 0.0;
}

// The result pass (ComputeResultPass) of a built-in problem in parts on the
// program's pool for a long grid, each part's points written by the thread that
// computes them. A typed equation's exact values are evaluated in bulk on the pool
// by the formulas themselves, from one thread.
double ResultPassOnThePool(const FiniteDifferenceNewton& solver, std::vector<ResultPoint>& points)
{
    const std::size_t count = static_cast<std::size_t>(solver.InteriorPoints()) + 2;
    const std::size_t threads = SharedThreadPoolThreads();
    if (solver.Problem().problem != kOwnEquationProblem && count >= kParallelTextThreshold && threads > 1) {
        ThreadPool& pool = SharedThreadPool();
        const ThreadPool::Lease lease(pool);
        if (lease.Held()) {
            struct alignas(64) Part {
                ResultPassPart pass;
            };
            points.resize(count);
            const std::size_t parts = std::min(threads * kChunksPerThread, count / kParallelTextChunkItems);
            std::vector<Part> done(parts);
            pool.Run(parts, [&](std::size_t part) {
                done[part].pass =
                    ComputeResultPoints(solver, points.data(), count * part / parts, count * (part + 1) / parts);
            });
            ResultPassPart all;
            for (const Part& part : done)
                all = Combined(all, part.pass);
            return FinishResultPass(solver, points, all);
        }
    }
    return ComputeResultPass(solver, points);
}

// The observer of one run: the step log, and the norm of every step for the
// outcome.
class RunSteps final : public NewtonObserver {
public:
    RunSteps(StepLog& log, RunOutcome& outcome) : log_(log), outcome_(outcome) {}
    bool BeforeStep(long long step, const double* approximation, int length) override
    {
        return log_.BeforeStep(step, approximation, length);
    }
    bool AfterStep(long long step, const double* correction, int length, double norm) override
    {
        outcome_.steps = step;
        outcome_.stepNorms.push_back(norm);
        // After the log's part, which frees the pool from the text written during
        // the step.
        const bool goOn = log_.AfterStep(step, correction, length, norm);
        if (firstNotFinite_ == 0 && !(std::isfinite(norm) && AllFinite(correction, static_cast<std::size_t>(length))))
            firstNotFinite_ = step;
        return goOn;
    }
    void End(NewtonEnd end, long long steps) override { log_.End(end, steps); }
    // The first step whose correction held nan or inf (0: none).
    long long FirstNotFinite() const { return firstNotFinite_; }

private:
    StepLog& log_;
    RunOutcome& outcome_;
    long long firstNotFinite_ = 0;
};
}  // namespace

ComputeAdmission RunEngine::AdmitCompute(const RunSettings& settings) const
{
    LimitsNow limits = LimitsWithMemoryNow(settings, CheckComputeNow, ReleasedBeforeARun(false));
    return {settings, std::move(limits.refusal), limits.budgets};
}

ExtrapolationAdmission RunEngine::AdmitExtrapolation(const RunSettings& settings) const
{
    LimitsNow limits = LimitsWithMemoryNow(settings, CheckExtrapolationNow, ReleasedBeforeARun(true));
    return {settings, std::move(limits.refusal), limits.budgets};
}

LimitsNow RunEngine::LimitsWithMemoryNow(const RunSettings& settings, LimitsCheck check, double released) const
{
    const MemoryReadings readings = readMemory();
    ShareArenasUnderALimit(readings);
    return check(settings, cap, readings, released);
}

// What a command frees or hands to its runs before they allocate: the log and the
// workspace (kept room serves the run, room beyond it is freed), and for Compute
// the last points, for Start the last table.
double RunEngine::ReleasedBeforeARun(bool extrapolation) const
{
    // The formatting pool's chunk buffers serve the run too (or are released
    // before it, with the workspace's room beyond the ledger).
    const TextPool* pool = SharedTextPoolIfStarted();
    double released = Releasable(log_.capacity()) + Releasable(workspace_.KeptBytes()) +
                      (pool ? Releasable(pool->KeptBytes()) : 0.0);
    if (!extrapolation)
        return released + Releasable(lastCompute_.run.points.capacity() * sizeof(ResultPoint));
    const RichardsonTable& table = lastExtrapolation_.table;
    for (const std::vector<double>* column :
         {&table.x, &table.yN, &table.y2N, &table.y4N, &table.ext1, &table.ext2, &table.ext3, &table.exact})
        released += Releasable(column->capacity() * sizeof(double));
    return released;
}

RunBudgets RunEngine::Prepare(const RunLedger& ledger, std::size_t gridPoints, const RunBudgets& budgets,
                             LogListener& listener, bool keepBeyondRows)
{
    workspace_.TakeLogRoom(log_);
    const double points = static_cast<double>(gridPoints);
    // The pool's buffers belong with the workspace's kept room; until the pool is
    // part of the ledger's workspace, they are counted beside it here.
    TextPool* pool = SharedTextPoolIfStarted();
    const double poolBeyond =
        pool ? std::max(0.0, static_cast<double>(pool->KeptBytes()) - ledger.Bytes(KeptBuffer::PoolBuffers, points))
             : 0.0;
    const double logBeyond =
        std::max(0.0, static_cast<double>(log_.capacity()) - ledger.Bytes(KeptBuffer::StepLog, points));
    // Room beyond the run's rows (a smaller run than the last) stays while it fits
    // the budget beside them: the run at the next N then finds its pages in use.
    // Otherwise it goes, and the run has the memory the admission counted on.
    double beyond = workspace_.RoomBeyondRows(ledger, gridPoints) + poolBeyond;
    if (!keepBeyondRows || ledger.Total(points) + beyond + logBeyond > budgets.memoryBytes) {
        workspace_.ReleaseBeyondRows(ledger, gridPoints, log_);
        if (pool && poolBeyond > 0.0)
            pool->ReleaseBuffers();
        beyond = 0.0;
    }
    log_.clear();
    listener.LogChanged(log_, true);
    // The log's room is counted where the log is; the rest is taken from the run.
    RunBudgets run = budgets;
    run.memoryBytes -= beyond;
    return run;
}

namespace {
// The formatting pool's buffers, unless a text is being formatted with them now.
void ReleasePoolBuffers()
{
    if (TextPool* pool = SharedTextPoolIfStarted()) {
        const TextPool::Lease lease(*pool);
        if (lease.Held())
            pool->ReleaseBuffers();
    }
}
}  // namespace

void RunEngine::ReleaseIdle()
{
    workspace_.Release();
    ReleasePoolBuffers();
    GiveBackFreeMemory();
}

void RunEngine::ReleaseAll()
{
    lastCompute_ = ComputeOutcome();
    lastExtrapolation_ = ExtrapolationOutcome();
    lastAccuracy_ = AccuracyOutcome();
    lastContinuation_ = ContinuationOutcome();
    std::vector<double>().swap(lastSystemX_);
    std::vector<double>().swap(lastSystemValues_);
    lastSystemUnknowns_ = 0;
    workspace_.Release();
    std::string().swap(log_);
    ReleasePoolBuffers();
}

std::string WriteFailure(const FileWriteResult& written, const std::string& name, std::string message)
{
    return written.keptIntact ? ExerciseKeptIntactMessage(name) : message;
}

void AppendWriteNotes(std::string& log, const FileWriteResult& written, const std::vector<std::string>& names)
{
    for (const RecoveredSet& set : written.recovered)
        AppendInterruptedSetRecovered(log, set.paths, set.completed);
    if (written.inPlace)
        AppendWrittenInPlace(log, names, written.ok, written.ok ? std::string() : names.at(written.failedIndex));
    if (written.keptIntact)
        AppendExerciseKeptIntact(log, names.at(written.failedIndex));
}

double RunEngine::ReleasedBeforeAccuracy() const
{
    return Releasable(log_.capacity()) + Releasable(workspace_.KeptBytes());
}

FileWriteResult RunEngine::WriteFiles(const RunSettings& settings, std::vector<FileContent> files,
                                      LogListener& listener)
{
    for (FileContent& file : files)
        file.path = OutputPath(settings.outputFolder, file.path);
    // A result file never replaces the exercise it was computed from (the base
    // named the exercise itself, through any link or folder).
    if (!settings.exerciseFile.empty())
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::error_code error;
            if (std::filesystem::equivalent(files[i].path, settings.exerciseFile, error)) {
                FileWriteResult refused;
                refused.ok = false;
                refused.failedIndex = i;
                refused.keptIntact = true;
                return refused;
            }
        }
    files_.WhileWaiting([&](const std::string& path, bool first) {
        if (!first)
            return;
        AppendOtherWriterWaiting(log_, path);
        listener.LogChanged(log_, false);
    });
    const FileWriteResult written = files_.ReplaceFiles(files);
    files_.WhileWaiting({});
    return written;
}

void RunEngine::AppendOutputFolder(const RunSettings& settings)
{
    if (!settings.outputFolder.empty() && IsRelativeFileName(settings.outputBase))
        AppendFilesFolder(log_, settings.outputFolder);
}

// Writes the single-run file of a converged run; the outcome says how it ended,
// `written` how the file was written.
void RunEngine::WriteSingleRunFile(const RunSettings& settings, int n, const RunBudgets& budgets,
                                   const RunLedger& ledger, double ledgerPoints, RunOutcome& outcome,
                                   LogListener& listener, FileWriteResult& written)
{
    // A file whose numbers are too long for the memory beside the log is not built.
    const std::vector<ResultPoint>& points = outcome.points;
    const double largest = LargestOverSlices(points.size(), [&points](std::size_t begin, std::size_t end) {
        double part = 0.0;
        for (std::size_t i = begin; i < end; ++i) {
            const double values[] = {points[i].x, points[i].computed, points[i].exact, points[i].error};
            part = std::max(part, LargestMagnitude(values, 4));
        }
        return part;
    });
    const double fileBytes = ResultTextBytes(outcome.points.size(), 4, largest);
    const std::size_t rowBytes = 4 * (FixedTextBound(largest, 12) + 1);
    // A long file goes through a ring of chunk buffers, a short one is built whole.
    const bool inWork = outcome.points.size() >= kParallelTextThreshold && SharedThreadPoolThreads() > 1;
    const double textBytes = inWork ? static_cast<double>(SingleRunFileTextInWork::RingBytes(rowBytes)) : fileBytes;
    const double room =
        budgets.memoryBytes - BesideTheTexts(ledger, ledgerPoints) - static_cast<double>(log_.capacity());
    if (textBytes > room) {
        outcome.end = RunEnd::FileTooLarge;
        outcome.messages.push_back(SingleRunWriteFailedMessage(settings.outputBase));
        return;
    }
    const std::string path = settings.outputBase + ".txt";
    if (inWork) {
        // Long files: each chunk of rows formatted on the pool into the ring's
        // next free slot, and written to the file as soon as it is complete, with
        // no copy between.
        SingleRunFileTextInWork text(workspace_.FileRoom(static_cast<std::size_t>(textBytes)), rowBytes,
                                     outcome.points, outcome.maxError, n);
        FileContent file{path, {}};
        file.laterPieces = text.Pieces();
        file.laterPiece = [&text](std::size_t i) { return text.Piece(i); };
        written = WriteFiles(settings, {file}, listener);
        text.Finish();
    } else {
        std::string& fileText = workspace_.FileText(static_cast<std::size_t>(fileBytes));
        AppendSingleRunFileText(fileText, outcome.points, outcome.maxError, n);
        written = WriteFiles(settings, {{path, fileText}}, listener);
    }
    if (!written.ok) {
        outcome.end = RunEnd::WriteFailed;
        outcome.messages.push_back(WriteFailure(written, path, SingleRunWriteFailedMessage(settings.outputBase)));
        return;
    }
    outcome.end = RunEnd::Written;
}

RunOutcome RunEngine::SolveBvp(const RunSettings& settings, int n, const RunBudgets& budgets, LogListener& listener)
{
    return Solve(settings, n, budgets, RunLedger(ShapeOf(settings, false)), static_cast<double>(n) + 2.0, listener);
}

RunOutcome RunEngine::Solve(const RunSettings& settings, int n, const RunBudgets& budgets, const RunLedger& ledger,
                            double ledgerPoints, LogListener& listener, bool singleRunFile, double newtonTarget)
{
    RunOutcome outcome;
    outcome.interiorPoints = n;
    BoundaryValueProblem bvp = OnTheGrid<BoundaryValueProblem>(settings);
    bvp.problem = settings.problem;
    bvp.n = n;
    bvp.formulas = settings.formulas.get();
    bvp.previous = startFrom_;
    if (!workspace_.InitialiseSolver(bvp)) {
        // No room for the grid: as every other allocation of a run that fails,
        // that ends the command (the caller reports it).
        if (n >= 1)
            throw std::bad_alloc();
        return outcome;
    }
    const long long steps = settings.Steps();
    if (steps < 1)
        return outcome;

    // The log reserves its row of the ledger at once (Start: the row of its finest
    // run, for all three) and may grow only into what the budget leaves beside the
    // other rows.
    const double logRoom = ledger.Bytes(KeptBuffer::StepLog, ledgerPoints);
    StepLog log(log_, settings.decimals, logRoom, budgets.memoryBytes - (ledger.Total(ledgerPoints) - logRoom),
                listener);
    // The log's vectors are written on the pool beside the numerics (a typed
    // equation's rows take the pool's main job meanwhile) while the next step is
    // computed, copied into room the pool keeps within its row of the ledger (a
    // pool that short vectors never start).
    if (SharedThreadPoolThreads() > 1 && static_cast<std::size_t>(n) + 2 >= kParallelTextThreshold)
        log.WriteAlongside(SharedTextPool(), ledger.Bytes(KeptBuffer::PoolBuffers, ledgerPoints));
    RunSteps observer(log, outcome);
    FiniteDifferenceNewton& solver = workspace_.Solver();
    const NewtonRunEnd run = RunNewton(solver, steps, settings.tol, observer);
    if (run.end == NewtonEnd::Stopped) {
        outcome.end = log.OversizedByValues() ? RunEnd::Oversized : RunEnd::LogOutgrown;
        outcome.messages.push_back(log.OversizedByValues() ? OversizedRunMessage(log.OversizedStep())
                                                           : LogOutgrownRunMessage(log.OversizedStep()));
        return outcome;
    }
    if (run.end == NewtonEnd::StepsExhausted) {
        outcome.end = RunEnd::NotConverged;
        outcome.failure = DiagnoseNewtonFailure(solver, outcome.stepNorms, observer.FirstNotFinite(), settings.tol);
        return outcome;
    }

    // Corrections from a matrix too near to singular for TOL are no solution.
    if (CorrectionsUntrustworthy(solver.Pivots().conditioning, settings.tol)) {
        log.Finish();
        outcome.end = RunEnd::Untrustworthy;
        outcome.failure.kind = NewtonFailureKind::IllConditioned;
        outcome.failure.conditioning = solver.Pivots().conditioning;
        return outcome;
    }
    outcome.newtonError = NewtonErrorLeft(outcome.stepNorms);
    if (newtonTarget > 0.0 && outcome.newtonError > newtonTarget) {
        // The log's text of the last correction is complete before the correction
        // changes.
        log.Finish();
        if (!IterateBelow(solver, newtonTarget, outcome.newtonError)) {
            outcome.end = RunEnd::NotConverged;
            outcome.failure.kind = NewtonFailureKind::NotFinite;
            outcome.failure.step = outcome.steps + 1;
            return outcome;
        }
    }
    // Result pass, on the pool's main job while the last correction's text is
    // written beside it; then the single-run file.
    outcome.points = workspace_.TakePoints(static_cast<std::size_t>(n) + 2);
    outcome.maxError = ResultPassOnThePool(solver, outcome.points);
    log.Finish();
    if (!singleRunFile) {
        outcome.end = RunEnd::Solved;
        return outcome;
    }
    FileWriteResult written;
    WriteSingleRunFile(settings, n, budgets, ledger, ledgerPoints, outcome, listener, written);
    const std::size_t logged = log.Text().size();
    if (outcome.FileWritten()) {
        AppendFileWritten(log.Text(), settings.outputBase);
        if (WithoutExactSolution(settings, !std::isnan(outcome.maxError)))
            AppendNoExactSolution(log.Text());
    }
    AppendWriteNotes(log.Text(), written, {settings.outputBase + ".txt"});
    if (log.Text().size() != logged)
        log.Publish();
    return outcome;
}

const std::vector<ResultPoint>* RunEngine::NewestSolution(const RunSettings& settings) const
{
    if (!settings.continueFromLast)
        return nullptr;
    if (lastSolutionNewer_)
        return lastSolutionProblem_ == settings.problem && !lastSolution_.empty() ? &lastSolution_ : nullptr;
    if (lastCompute_.run.Converged() && lastCompute_.problem == settings.problem && !lastCompute_.run.points.empty())
        return &lastCompute_.run.points;
    if (lastSolutionProblem_ == settings.problem && !lastSolution_.empty())
        return &lastSolution_;
    return nullptr;
}

void RunEngine::LeaveSolution(std::vector<ResultPoint>& points, int problem)
{
    lastSolution_.swap(points);
    workspace_.GiveBackPoints(points);
    lastSolutionProblem_ = problem;
    lastSolutionNewer_ = true;
}

const ComputeOutcome& RunEngine::Compute(const ComputeAdmission& admission, LogListener& listener)
{
    if (admission.refusal)
        return lastCompute_;
    if (admission.settings.system)
        return ComputeSystem(admission, listener);
    const FreeMemoryGivenBackAtTheEnd giveBack;
    const RunSettings& settings = admission.settings;
    // A run that continues keeps the last converged solution to start from; any
    // other gives its room back.
    if (settings.continueFromLast && lastCompute_.run.Converged() && !lastSolutionNewer_) {
        lastSolution_.swap(lastCompute_.run.points);
        lastSolutionProblem_ = lastCompute_.problem;
    }
    lastSolutionNewer_ = false;
    if (!settings.continueFromLast || lastSolutionProblem_ != settings.problem)
        workspace_.GiveBackPoints(lastSolution_);
    workspace_.GiveBackPoints(lastCompute_.run.points);
    lastCompute_ = ComputeOutcome();
    lastCompute_.problem = settings.problem;
    const RunBudgets budgets = Prepare(RunLedger(ShapeOf(settings, false)), ComputePoints(settings),
                                       admission.budgets, listener);

    ComputeOutcome& outcome = lastCompute_;
    const std::int64_t frequency = clock_.CounterFrequency();
    const std::int64_t start = clock_.CounterValue();
    startFrom_ = lastSolution_.empty() ? nullptr : &lastSolution_;
    outcome.run = SolveBvp(settings, settings.n, budgets, listener);
    startFrom_ = nullptr;
    const std::int64_t end = clock_.CounterValue();
    outcome.milliseconds = Milliseconds(start, end, frequency);
    FinishComputeLog(settings, outcome, listener);
    return outcome;
}

void RunEngine::FinishComputeLog(const RunSettings& settings, const ComputeOutcome& outcome, LogListener& listener)
{
    // A run that stopped short of the tolerance says so, and that it wrote no file,
    // so that a file of an earlier run is not taken for this one's. (Start's runs
    // end in Start's own line.)
    if (outcome.run.end == RunEnd::Untrustworthy)
        AppendCorrectionsUntrustworthy(log_, outcome.run.steps, IllConditionedReason(outcome.run.failure.conditioning),
                                       settings.outputBase);
    else if (outcome.run.end == RunEnd::NotConverged)
        AppendToleranceNotReached(log_, settings.tol, settings.Steps(), settings.itmax, settings.outputBase,
                                  FailureReason(outcome.run.failure, settings.problem == kOwnEquationProblem));
    else if (outcome.run.end == RunEnd::NotStarted && settings.Steps() < 1)
        AppendNoNewtonStep(log_, settings.itmax, settings.outputBase);
    AppendComputeTime(log_, outcome.milliseconds);
    if (outcome.run.FileWritten())
        AppendOutputFolder(settings);
    listener.LogChanged(log_, false);
}

const ExtrapolationOutcome& RunEngine::Extrapolate(const ExtrapolationAdmission& admission, LogListener& listener)
{
    if (admission.refusal)
        return lastExtrapolation_;
    if (admission.settings.system)
        return ExtrapolateSystem(admission, listener);
    const FreeMemoryGivenBackAtTheEnd giveBack;
    const RunSettings& settings = admission.settings;
    // The last table's room serves this Start's table.
    workspace_.KeepTable(lastExtrapolation_.table);
    lastExtrapolation_ = ExtrapolationOutcome();
    const RunLedger ledger(ShapeOf(settings, true));
    const RunBudgets budgets = Prepare(ledger, FinestPoints(settings), admission.budgets, listener);

    ExtrapolationOutcome& outcome = lastExtrapolation_;
    const int steps = settings.n;
    RichardsonTable& table = outcome.table;
    workspace_.TakeTable(table, steps);
    if (!table.Resize(steps)) {
        outcome.messages.push_back(RunMemoryShortMessage(settings.n));
        return outcome;
    }
    const std::int64_t frequency = clock_.CounterFrequency();
    const std::int64_t start = clock_.CounterValue();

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
        startFrom_ = NewestSolution(settings);
        runOutcome = Solve(settings, runSteps - 1, budgets, ledger, static_cast<double>(FinestPoints(settings)), listener);
        startFrom_ = nullptr;
        if (!runOutcome.Converged()) {
            AppendExtrapolationAborted(log_, run.name, runSteps,
                                       FailureReason(runOutcome.failure, settings.problem == kOwnEquationProblem));
            listener.LogChanged(log_, false);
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
        workspace_.GiveBackPoints(runOutcome.points);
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
    const double points = static_cast<double>(FinestPoints(settings));
    const double room =
        budgets.memoryBytes - BesideTheTexts(ledger, points) - static_cast<double>(log_.capacity());
    FileWriteResult written;
    written.ok = false;
    if (fileBytes <= room) {
        // The three texts one after the other in the room of the runs' file text:
        // memory already in use, and no more of it than the ledger counts.
        if (table.Size() >= kParallelTextThreshold && SharedThreadPoolThreads() > 1) {
            // Each file's chunks of rows in their own regions, written together.
            std::array<std::vector<std::string_view>, 3> pieces;
            PlaceExtrapolationFileTexts(workspace_.FileRoom(static_cast<std::size_t>(fileBytes)),
                                        FixedTextBound(2.0 * largest, 12) + 1, table, pieces);
            written = WriteFiles(
                settings, {{names[0], {}, pieces[0]}, {names[1], {}, pieces[1]}, {names[2], {}, pieces[2]}}, listener);
        } else {
            std::string& text = workspace_.FileText(static_cast<std::size_t>(fileBytes));
            const std::array<std::size_t, 3> lengths = AppendExtrapolationFileTexts(text, table);
            const std::string_view all = text;
            written = WriteFiles(settings, {{names[0], all.substr(0, lengths[0])},
                                  {names[1], all.substr(lengths[0], lengths[1])},
                                  {names[2], all.substr(lengths[0] + lengths[1], lengths[2])}},
                                 listener);
        }
    }
    const std::int64_t end = clock_.CounterValue();
    outcome.milliseconds = Milliseconds(start, end, frequency);
    if (!written.ok)
        outcome.messages.push_back(
            WriteFailure(written, names[written.failedIndex], WriteFailedMessage(names[written.failedIndex])));
    outcome.end = written.ok ? ExtrapolationOutcome::End::FilesWritten : ExtrapolationOutcome::End::FilesNotWritten;

    // The summary shows in a room of its own; the runs' log room waits for the next run.
    workspace_.ParkLogRoom(log_);
    log_ = ExtrapolationSummary(base, steps, written.ok, outcome.milliseconds, !(written.inPlace && !written.ok));
    if (written.ok && WithoutExactSolution(settings, table.HasExactValues()))
        AppendExtrapolationNoExactSolution(log_);
    // The summary replaced the log, and with it the line said while the set waited.
    if (written.waited)
        AppendOtherWriterWaited(log_, names[0]);
    AppendWriteNotes(log_, written, {names[0], names[1], names[2]});
    if (written.ok)
        AppendOutputFolder(settings);
    listener.LogChanged(log_, true);
    return outcome;
}

PlotScriptOutcome RunEngine::WriteSolutionCsv(const RunSettings& settings, LogListener& listener)
{
    PlotScriptOutcome outcome;
    if (settings.system) {
        outcome.messages.push_back(SystemCommandNotAvailableMessage("CSV"));
        return outcome;
    }
    // The last solution: Berechne's, or the one a later command left (Genauigkeit's
    // values, Fortsetzung's last point) where solutions are carried on.
    const bool left = lastSolutionNewer_ && !lastSolution_.empty();
    if (!left && !lastCompute_.run.FileWritten()) {
        outcome.messages.push_back(SolutionCsvWithoutSolutionMessage());
        return outcome;
    }
    if (settings.outputBase.find('\0') != std::string::npos) {
        outcome.messages.push_back(OutputBaseNulMessage());
        return outcome;
    }
    const std::string text = SolutionCsvText(left ? lastSolution_ : lastCompute_.run.points, TableDialect::Csv);
    const std::string name = SolutionCsvFileName(settings.outputBase);
    const FileWriteResult written = WriteFiles(settings, {{name, text}}, listener);
    if (!written.ok) {
        outcome.messages.push_back(WriteFailedMessage(name));
        const std::size_t logged = log_.size();
        AppendWriteNotes(log_, written, {name});
        if (log_.size() != logged)
            listener.LogChanged(log_, false);
        return outcome;
    }
    outcome.written = true;
    AppendSolutionCsvSaved(log_, name);
    AppendWriteNotes(log_, written, {name});
    AppendOutputFolder(settings);
    listener.LogChanged(log_, false);
    return outcome;
}

PlotScriptOutcome RunEngine::WritePlotScript(const RunSettings& settings, LogListener& listener)
{
    PlotScriptOutcome outcome;
    if (HoldsControlCharacter(settings.outputBase)) {
        outcome.messages.push_back(PlotScriptControlCharacterMessage());
        return outcome;
    }
    if (!GnuplotCanQuote(settings.outputBase)) {
        outcome.messages.push_back(PlotScriptQuoteMessage());
        return outcome;
    }
    const std::string script = settings.system ? SystemPlotScriptText(settings.outputBase, settings.system->Names())
                                               : PlotScriptText(settings.outputBase);
    const std::string name = settings.outputBase + "_skript.plt";
    const FileWriteResult written = WriteFiles(settings, {{name, script}}, listener);
    if (!written.ok) {
        outcome.messages.push_back(WriteFailure(written, name, WriteFailedMessage(name)));
        const std::size_t logged = log_.size();
        AppendWriteNotes(log_, written, {name});
        if (log_.size() != logged)
            listener.LogChanged(log_, false);
        return outcome;
    }
    outcome.written = true;
    AppendPlotScriptSaved(log_, settings.outputBase);
    AppendWriteNotes(log_, written, {name});
    AppendOutputFolder(settings);
    listener.LogChanged(log_, false);
    return outcome;
}

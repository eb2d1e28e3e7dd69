// The run engine: what a run keeps between runs (the step log, the solver's
// arrays, the result points, the file text, the last outcomes) and the commands
// over it. A caller admits a run against the memory ledger and then runs it with
// one call; a LogListener hears every change of the log. No window: the dialog,
// the command-line runner, the tests and the benchmarks are its clients.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "accuracy_outcome.h"
#include "command_admissions.h"
#include "command_limits.h"
#include "compute_outcome.h"
#include "continuation_outcome.h"
#include "dialog_services.h"
#include "eigenvalue_outcome.h"
#include "extrapolation_outcome.h"
#include "plot_script_outcome.h"
#include "process_memory.h"
#include "run_ledger.h"
#include "run_settings.h"
#include "run_workspace.h"
#include "step_log.h"

class RunEngine {
public:
    RunEngine(FileSetWriter& files, const Clock& clock) : files_(files), clock_(clock) {}

    // The memory a run may take (a setting; tests make it small). A run takes less
    // when the process cannot have that much now (readMemory tells).
    RunBudgets cap;
    std::function<MemoryReadings()> readMemory = ReadProcessMemory;

    // Checks the settings against the ledger with the memory the process can have
    // now, counting what the engine frees before the run. Nothing changes.
    ComputeAdmission AdmitCompute(const RunSettings& settings) const;
    ExtrapolationAdmission AdmitExtrapolation(const RunSettings& settings) const;
    // Genauigkeit: its first Start on settings.n admitted as Start is; a request
    // that is no positive finite number is refused.
    AccuracyAdmission AdmitAccuracy(const RunSettings& settings, double request) const;
    // Fortsetzung: refused without a parameter of entry 6 (settings.parameterName
    // and formulas->Parametrised()), without settings.continuation, with A = B or
    // an end that is not finite; then against its ledger as Compute is.
    ContinuationAdmission AdmitContinuation(const RunSettings& settings) const;
    // Eigenwert: refused without a parameter of entry 6, without settings.
    // eigenvalueIndex, with N < 2; then against its ledger (EigenvalueShapeOf).
    EigenvalueAdmission AdmitEigenvalue(const RunSettings& settings) const;

    // Runs an admitted Compute or Start (an admission refused runs nothing): the
    // kept room beyond the run's ledger is released, the log emptied (the listener
    // hears it), the run made. The outcome stays until the next run of its kind.
    const ComputeOutcome& Compute(const ComputeAdmission& admission, LogListener& listener = NoLogListener());
    const ExtrapolationOutcome& Extrapolate(const ExtrapolationAdmission& admission, LogListener& listener = NoLogListener());
    // Genauigkeit (accuracy_command.cpp): each further Start is admitted with what
    // the study holds counted; writes settings.outputBase + "_genau.txt".
    const AccuracyOutcome& Accuracy(const AccuracyAdmission& admission, LogListener& listener = NoLogListener());
    // Fortsetzung (continuation_command.cpp): Newton at A from the first iterate
    // (as Berechne's run, without its step log), then the curve towards B; a log
    // line per point, writes settings.outputBase + "_fortsetzung.txt".
    const ContinuationOutcome& Continue(const ContinuationAdmission& admission, LogListener& listener = NoLogListener());
    // Eigenwert (eigenvalue_command.cpp): the problem checked to be linear and
    // homogeneous in y and y', then the eigenvalue on N, 2N and 4N steps; writes
    // settings.outputBase + "_eigen.txt".
    const EigenvalueOutcome& Eigenvalue(const EigenvalueAdmission& admission, LogListener& listener = NoLogListener());
    // GnuPG: the plot script and its log line.
    PlotScriptOutcome WritePlotScript(const RunSettings& settings, LogListener& listener = NoLogListener());
    // CSV: the last Compute's solution as settings.outputBase + ".csv" (RFC 4180)
    // and its log line; refused when no Compute has written its file since.
    PlotScriptOutcome WriteSolutionCsv(const RunSettings& settings, LogListener& listener = NoLogListener());

    // One run with `n` interior points within `budgets`: its step log and, when it
    // converges, the single-run file settings.outputBase + ".txt". Compute and
    // Start make their runs through it.
    RunOutcome SolveBvp(const RunSettings& settings, int n, const RunBudgets& budgets, LogListener& listener);

    const std::string& Log() const { return log_; }
    const ComputeOutcome& LastCompute() const { return lastCompute_; }
    const ExtrapolationOutcome& LastExtrapolation() const { return lastExtrapolation_; }
    const AccuracyOutcome& LastAccuracy() const { return lastAccuracy_; }
    const ContinuationOutcome& LastContinuation() const { return lastContinuation_; }
    const EigenvalueOutcome& LastEigenvalue() const { return lastEigenvalue_; }
    // The bytes kept between runs: the workspace's buffers, the log's room and the
    // last Compute's points.
    std::size_t KeptBytes() const
    {
        const std::size_t logRoom = log_.capacity() > std::string().capacity() ? log_.capacity() : 0;  // not its own
        return workspace_.KeptBytes() + logRoom +
               (lastCompute_.run.points.capacity() + lastSolution_.capacity()) * sizeof(ResultPoint) +
               (lastSystemX_.capacity() + lastSystemValues_.capacity()) * sizeof(double);
    }

    // Gives back everything kept, the outcomes and the log's room (after a run
    // that could not have its memory).
    void ReleaseAll();
    // Gives back the room kept for the next run (the workspace's buffers and the
    // formatting pool's), and the free memory to the system, when the program has
    // been idle for a while. The log, the outcomes and the solution a run may
    // continue from stay: they are what the window shows and works with.
    void ReleaseIdle();

private:
    using LimitsCheck = LimitsNow (*)(const RunSettings&, const RunBudgets&, const MemoryReadings&, double);
    // Reads the memory the process can have now, shares the arenas under a limit
    // and checks the settings with `check` against the cap, counting `released`:
    // the refusal or the budgets of the admission.
    LimitsNow LimitsWithMemoryNow(const RunSettings& settings, LimitsCheck check, double released) const;
    double ReleasedBeforeARun(bool extrapolation) const;
    // What Genauigkeit frees or hands to its runs: the log and the workspace.
    double ReleasedBeforeAccuracy() const;
    // Before a run whose (finest) grid has `gridPoints` points: the log's room and
    // the workspace serve the run, room beyond its rows stays while it fits
    // `budgets` beside them (unless not `keepBeyondRows`), the log is emptied (the
    // listener hears it). Returns the budgets of the run beside the room kept.
    RunBudgets Prepare(const RunLedger& ledger, std::size_t gridPoints, const RunBudgets& budgets,
                       LogListener& listener, bool keepBeyondRows = true);
    // With `newtonTarget` > 0 a run that reached TOL takes further steps, unlogged,
    // until the Newton error it leaves (RunOutcome::newtonError) is at most that,
    // or stops falling.
    RunOutcome Solve(const RunSettings& settings, int n, const RunBudgets& budgets, const RunLedger& ledger,
                     double ledgerPoints, LogListener& listener, bool singleRunFile = true, double newtonTarget = 0.0);
    void WriteSingleRunFile(const RunSettings& settings, int n, const RunBudgets& budgets, const RunLedger& ledger,
                            double ledgerPoints, RunOutcome& outcome, LogListener& listener, FileWriteResult& written);
    // Writes a set of files, each named relative to the settings' output folder
    // (RunSettings::outputFolder); while the write waits for another writer of the
    // same files, the log says so at once.
    FileWriteResult WriteFiles(const RunSettings& settings, std::vector<FileContent> files, LogListener& listener);
    // The lines after Compute's run: why it wrote no file, the time, the folder.
    void FinishComputeLog(const RunSettings& settings, const ComputeOutcome& outcome, LogListener& listener);
    // A system of equations (settings.system): Compute and Start, and one run with
    // n interior points, its step log in the log; when it converges, the values
    // and exact values point by point (`values`, `exact`), the abscissae, and the
    // first unknown's points in outcome.points.
    const ComputeOutcome& ComputeSystem(const ComputeAdmission& admission, LogListener& listener);
    const ExtrapolationOutcome& ExtrapolateSystem(const ExtrapolationAdmission& admission, LogListener& listener);
    // `logRoom`: the bytes the step log may grow to; a step beyond it ends the run
    // (RunEnd::LogOutgrown).
    void SolveSystem(const RunSettings& settings, int n, double logRoom, LogListener& listener, RunOutcome& outcome,
                     std::vector<double>& x, std::vector<double>& values, std::vector<double>& exact);
    // After a command's own lines, when its files went into the output folder of
    // the settings: a line that names that folder.
    void AppendOutputFolder(const RunSettings& settings);

    FileSetWriter& files_;
    const Clock& clock_;
    RunWorkspace workspace_;
    std::string log_;
    ComputeOutcome lastCompute_;
    ExtrapolationOutcome lastExtrapolation_;
    AccuracyOutcome lastAccuracy_;
    ContinuationOutcome lastContinuation_;
    EigenvalueOutcome lastEigenvalue_;
    // The last converged Compute's points, kept while runs continue from them, and
    // the entry they solve; startFrom_ hands them to the run that continues.
    std::vector<ResultPoint> lastSolution_;
    int lastSolutionProblem_ = 0;
    const std::vector<ResultPoint>* startFrom_ = nullptr;
    // The last converged Compute of a system: its abscissae and values point by
    // point, and its number of unknowns (0: none).
    std::vector<double> lastSystemX_, lastSystemValues_;
    int lastSystemUnknowns_ = 0;
    // lastSolution_ was left by a command after the last Compute (Genauigkeit's
    // values, Fortsetzung's last point): it, not the Compute's, is the newest.
    bool lastSolutionNewer_ = false;
    // The newest solution of settings.problem, when settings.continueFromLast asks
    // a command to start from it; else null.
    const std::vector<ResultPoint>* NewestSolution(const RunSettings& settings) const;
    // Genauigkeit's walk of the parameter from A of its Fortsetzung range to the
    // value asked, on `n` interior points, each value from the solution before:
    // true with the solution at the value asked in `solution`; `reached` is the last
    // value solved, `values` their number.
    bool WalkParameter(const RunSettings& settings, int n, const RunBudgets& budgets, const RunLedger& ledger,
                       double ledgerPoints, LogListener& listener, std::vector<ResultPoint>& solution, double& reached,
                       int& values);
    // Keeps `points` (swapped in) as the newest solution of `problem`.
    void LeaveSolution(std::vector<ResultPoint>& points, int problem);
};

// The log's notes on how a set was written: sets of killed writes put right before
// it, and a write in place. (A wait for another writer is said while it lasts.)
// The message of a set that was not written: `message`, or why a file was kept
// intact (`name`, the file that failed).
std::string WriteFailure(const FileWriteResult& written, const std::string& name, std::string message);
void AppendWriteNotes(std::string& log, const FileWriteResult& written, const std::vector<std::string>& names);

#include "batch_run.h"

#include "system_texts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "accuracy_texts.h"
#include "exercise_settings.h"
#include "run_engine.h"
#include "exercise_file.h"
#include "exercise_texts.h"
#include "command_texts.h"
#include "ordered_tasks.h"

namespace {
// Bytes for a stream, written on a thread of their own: they are copied into a
// few chunk buffers, which that thread writes in order and hands back, so that a
// file or a pipe as the stream holds up the run no more than the copy does.
class StreamWriter {
public:
    explicit StreamWriter(std::FILE* out) : out_(out) {}
    ~StreamWriter() { Drain(); }
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    void Put(const char* data, std::size_t length)
    {
        while (length > 0) {
            if (current_.capacity() < kChunkBytes)
                current_ = TakeBuffer();
            const std::size_t part = std::min(length, kChunkBytes - current_.size());
            current_.append(data, part);
            data += part;
            length -= part;
            if (current_.size() == kChunkBytes)
                Post();
        }
    }
    // Hands what was put to the thread, which writes and flushes it.
    void Post()
    {
        if (current_.empty())
            return;
        tasks_.Post([this, chunk = std::move(current_)]() mutable {
            // After a failed write the rest is not tried: the stream has lost bytes.
            if (!failed_ && (std::fwrite(chunk.data(), 1, chunk.size(), out_) != chunk.size() ||
                             std::fflush(out_) != 0))
                failed_ = true;
            chunk.clear();
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                free_.push_back(std::move(chunk));
            }
            returned_.notify_one();
        });
        current_ = std::string();
    }
    // Waits until everything put is on the stream.
    void Drain()
    {
        Post();
        tasks_.Wait();
    }
    // Whether a write failed (after Drain: of all that was put).
    bool Failed() const { return failed_; }

private:
    // A chunk of the log's longest lines at a time; with this many in flight the
    // writer rarely holds up a run whose log outpaces it for a moment.
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
    static constexpr std::size_t kChunks = 16;

    std::string TakeBuffer()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (free_.empty() && buffers_ < kChunks) {
            ++buffers_;
            lock.unlock();
            std::string buffer;
            buffer.reserve(kChunkBytes);
            return buffer;
        }
        returned_.wait(lock, [this] { return !free_.empty(); });
        std::string buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }

    std::FILE* out_;
    std::string current_;
    std::mutex mutex_;  // for free_
    std::condition_variable returned_;
    std::vector<std::string> free_;
    std::size_t buffers_ = 0;  // taken so far, at most kChunks
    std::atomic<bool> failed_{false};
    OrderedTasks tasks_;       // last: its thread ends before the buffers go
};

// The log as the dialog shows it, written to a stream as the engine changes it:
// what was added since the last change, or the whole text when it was replaced.
// "\r\n" becomes "\n"; a new text starts on a line of its own, also one that
// begins empty and grows. The bytes go to the stream on a writer thread.
class StreamLog : public LogListener {
public:
    explicit StreamLog(std::FILE* out) : stream_(out) {}
    ~StreamLog() override { Finish(); }
    // Ends the last line and waits until the log is on the stream: true when every
    // byte of it reached the stream. After a failed write (a closed pipe, a full
    // device) nothing more is written; the runs and their files go on.
    bool Finish()
    {
        if (!atLineStart_)
            stream_.Put("\n", 1);
        atLineStart_ = true;
        stream_.Drain();
        return !stream_.Failed();
    }
    void LogChanged(const std::string& text, bool replaced) override
    {
        if (replaced || written_ > text.size())
            written_ = 0;
        // A "\r" at the end waits for the "\n" that may follow it.
        std::size_t end = text.size();
        if (end > written_ && text[end - 1] == '\r')
            --end;
        if (replaced && !atLineStart_)
            lineBreakDue_ = true;
        std::size_t from = written_;
        while (from < end) {
            std::size_t cr = text.find("\r\n", from);
            if (cr == std::string::npos || cr >= end)
                cr = end;
            Put(text.data() + from, cr - from);
            if (cr == end)
                break;
            Put("\n", 1);
            from = cr + 2;
        }
        written_ = end;
        stream_.Post();
    }
    // After a run that could not have its memory: the engine's log is gone.
    void Clear() { written_ = 0; }
    // Waits until the log so far is on the stream (before a message on another).
    void Drain() { stream_.Drain(); }

private:
    void Put(const char* data, std::size_t length)
    {
        if (length == 0)
            return;
        if (lineBreakDue_) {
            lineBreakDue_ = false;
            stream_.Put("\n", 1);
        }
        stream_.Put(data, length);
        atLineStart_ = data[length - 1] == '\n';
    }
    StreamWriter stream_;
    std::size_t written_ = 0;  // bytes of the log on the stream
    bool atLineStart_ = true;
    bool lineBreakDue_ = false;  // a new text began after a line left open
};

// Files through the dialog's writer, the steady clock; the runner opens nothing.
class BatchServices : public SystemFilesAndClock {
public:
    OpenResult OpenDocument(const std::string&) override { return OpenResult::Refused; }
};

// A message box's text: "\r\n" as "\n", one message a line.
void ShowMessage(std::FILE* err, const std::string& message)
{
    std::string text;
    // A log line's own line breaks around it are no part of the message.
    const std::size_t first = message.find_first_not_of("\r\n");
    const std::size_t last = message.find_last_not_of("\r\n");
    if (first == std::string::npos)
        return;
    for (std::size_t i = first; i <= last; ++i) {
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n')
            continue;
        text += message[i];
    }
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), err);
    std::fflush(err);
}

class BatchRun {
public:
    BatchRun(const Exercise& exercise, const RunSettings& settings, std::FILE* out, std::FILE* err,
             const RunBudgets& cap)
        : exercise_(exercise), settings_(Carrying(settings)), log_(out), engine_(services_, services_), err_(err)
    {
        engine_.cap = cap;
    }

    // True when the whole log reached the output stream.
    bool FinishLog() { return log_.Finish(); }

    // True when the command succeeded.
    bool Run(ExerciseCommand command)
    {
        try {
            switch (command) {
            case ExerciseCommand::Compute: return Compute();
            case ExerciseCommand::Extrapolate: return Extrapolate();
            case ExerciseCommand::PlotScript: return PlotScript();
            case ExerciseCommand::Accuracy: return Accuracy();
            case ExerciseCommand::Continuation: return Continuation();
            case ExerciseCommand::Eigenvalue: return Eigenvalue();
            case ExerciseCommand::SolutionCsv: return SolutionCsv();
            case ExerciseCommand::Check: return true;
            }
        } catch (const std::bad_alloc&) {
            engine_.ReleaseAll();
            log_.Clear();
            Show(RunMemoryShortMessage(settings_.n));
        }
        return false;
    }

private:
    void Show(const std::string& message)
    {
        log_.Drain();
        ShowMessage(err_, message);
    }
    bool ShowAll(const std::vector<std::string>& messages)
    {
        for (const std::string& message : messages)
            Show(message);
        return messages.empty();
    }

    // As the dialog admits a run: the refusal shown, or true.
    bool Admitted(const RunAdmission& admission)
    {
        if (admission.refusal)
            Show(*admission.refusal);
        return !admission.refusal;
    }

    bool Compute()
    {
        const ComputeAdmission admission = engine_.AdmitCompute(settings_);
        if (!Admitted(admission))
            return false;
        const ComputeOutcome& outcome = engine_.Compute(admission, log_);
        ShowAll(outcome.run.messages);
        // The log says why no file was written; so does standard error.
        std::string reason;
        if (outcome.run.end == RunEnd::Untrustworthy)
            AppendCorrectionsUntrustworthy(reason, outcome.run.steps,
                                           IllConditionedReason(outcome.run.failure.conditioning),
                                           settings_.outputBase);
        else if (outcome.run.end == RunEnd::NotConverged)
            AppendToleranceNotReached(reason, settings_.tol, settings_.Steps(), settings_.itmax, settings_.outputBase,
                                      FailureReason(outcome.run.failure, settings_.problem == kOwnEquationProblem));
        else if (outcome.run.end == RunEnd::NotStarted)
            AppendNoNewtonStep(reason, settings_.itmax, settings_.outputBase);
        if (!reason.empty())
            Show(reason);
        return outcome.run.FileWritten();
    }

    bool Extrapolate()
    {
        const ExtrapolationAdmission admission = engine_.AdmitExtrapolation(settings_);
        if (!Admitted(admission))
            return false;
        const ExtrapolationOutcome& outcome = engine_.Extrapolate(admission, log_);
        for (const RunOutcome& run : outcome.runs)
            ShowAll(run.messages);
        if (outcome.end == ExtrapolationOutcome::End::RunFailed) {
            const char* const names[] = {"N", "2N", "4N"};
            std::string reason;
            AppendExtrapolationAborted(reason, names[outcome.failedRun], settings_.n << outcome.failedRun,
                                       FailureReason(outcome.runs[outcome.failedRun].failure,
                                                     settings_.problem == kOwnEquationProblem));
            Show(reason);
        }
        ShowAll(outcome.messages);
        return outcome.end == ExtrapolationOutcome::End::FilesWritten;
    }

    bool Accuracy()
    {
        const std::optional<double> request = ExerciseAccuracyRequest(exercise_);
        if (!request) {
            Show(AccuracyRequestMissing());
            return false;
        }
        const AccuracyAdmission admission = engine_.AdmitAccuracy(settings_, *request);
        if (!Admitted(admission))
            return false;
        const AccuracyOutcome& outcome = engine_.Accuracy(admission, log_);
        ShowAll(outcome.messages);
        // Why it fell short: the log's line of it, on standard error too.
        if (outcome.end != AccuracyOutcome::End::Reached) {
            const std::string& log = engine_.Log();
            std::size_t line = log.rfind(AccuracyNotReachedStart());
            line = line == std::string::npos ? log.rfind("\r\n") : line;
            Show(log.substr(line + 2, log.find("\r\n", line + 2) - (line + 2)));
        }
        return outcome.end == AccuracyOutcome::End::Reached && outcome.fileWritten;
    }

    // Succeeds when the curve was followed to its end (the range left or its
    // largest number of points) and its file written.
    bool Continuation()
    {
        const ContinuationAdmission admission = engine_.AdmitContinuation(settings_);
        if (!Admitted(admission))
            return false;
        const ContinuationOutcome& outcome = engine_.Continue(admission, log_);
        ShowAll(outcome.messages);
        return (outcome.end == ContinuationOutcome::End::LeftRange ||
                outcome.end == ContinuationOutcome::End::StepLimit) &&
               outcome.fileWritten;
    }

    // Succeeds when the eigenvalue was found and its file written.
    bool Eigenvalue()
    {
        const EigenvalueAdmission admission = engine_.AdmitEigenvalue(settings_);
        if (!Admitted(admission))
            return false;
        const EigenvalueOutcome& outcome = engine_.Eigenvalue(admission, log_);
        ShowAll(outcome.messages);
        return outcome.end == EigenvalueOutcome::End::Found && outcome.fileWritten;
    }

    bool SolutionCsv()
    {
        const PlotScriptOutcome outcome = engine_.WriteSolutionCsv(settings_, log_);
        ShowAll(outcome.messages);
        return outcome.written;
    }

    bool PlotScript()
    {
        const PlotScriptOutcome outcome = engine_.WritePlotScript(settings_, log_);
        ShowAll(outcome.messages);
        return outcome.written;
    }

    const Exercise& exercise_;
    // Each command after the first starts from the solution the one before left
    // (the first finds none).
    static RunSettings Carrying(RunSettings settings)
    {
        settings.continueFromLast = true;
        return settings;
    }

    const RunSettings settings_;
    StreamLog log_;
    BatchServices services_;
    RunEngine engine_;
    std::FILE* err_;
};
}  // namespace

int RunBatch(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, const RunBudgets& cap)
{
    for (const std::string& argument : arguments)
        if (argument == "--version") {
            std::fputs(VersionText("kovrane-batch", KOVRANE_VERSION).c_str(), out);
            return kBatchSucceeded;
        }
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "-h") {
            if (std::fputs(BatchUsageText().c_str(), out) == EOF || std::fflush(out) != 0) {
                ShowMessage(err, BatchLogNotWrittenMessage());
                return kBatchCommandFailed;
            }
            return kBatchSucceeded;
        }
    if (arguments.empty()) {
        ShowMessage(err, BatchNoFileMessage());
        return kBatchBadInput;
    }
    // The whole command line and the whole file are checked before anything runs.
    std::vector<ExerciseCommand> commands;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::optional<ExerciseCommand> command = FindExerciseCommand(arguments[i]);
        if (!command) {
            ShowMessage(err, BatchUnknownCommandMessage(arguments[i]));
            return kBatchBadInput;
        }
        commands.push_back(*command);
    }
    if (commands.empty())
        commands.push_back(ExerciseCommand::Compute);
    const bool checkOnly = std::find(commands.begin(), commands.end(), ExerciseCommand::Check) != commands.end();

    const std::string& file = arguments[0];
    const ExerciseReading reading = ReadExerciseFile(file);
    if (!reading.exercise) {
        ShowMessage(err, ExerciseOpenRefusal(file, reading.refusal.line, reading.refusal.reason));
        return kBatchBadInput;
    }
    const ExerciseSettingsReading settings = ReadExerciseSettings(*reading.exercise);
    if (!settings.settings) {
        ShowMessage(err, ExerciseOpenRefusal(file, settings.refusal.line, settings.refusal.reason));
        return kBatchBadInput;
    }

    // Prüfe: the file and the command line are as they must be; nothing runs.
    if (checkOnly) {
        std::fputs((IsSystemExercise(*reading.exercise) ? SystemExerciseCheckedText(file) : ExerciseCheckedText(file))
                       .c_str(),
                   out);
        return kBatchSucceeded;
    }
    // A relative output base names files beside the exercise.
    RunSettings runSettings = *settings.settings;
    runSettings.outputFolder = ExerciseFolder(file);
    runSettings.exerciseFile = file;
    BatchRun run(*reading.exercise, runSettings, out, err, cap);
    bool succeeded = true;
    for (ExerciseCommand command : commands)
        succeeded = run.Run(command) && succeeded;
    if (!run.FinishLog()) {
        ShowMessage(err, BatchLogNotWrittenMessage());
        return kBatchCommandFailed;
    }
    return succeeded ? kBatchSucceeded : kBatchCommandFailed;
}

// The commands without a window: settings in, outcomes and files out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "solver_commands.h"
#include "dialog_test_support.h"

namespace {
// A log kept in a string, files written for real, a counter that advances by 1 ms.
struct Services : LogSink, Clock {
    std::string text;
    int replacements = 0;
    std::int64_t CounterFrequency() const override { return 1000; }
    // The counter goes up before it is returned, so each reading is one tick later than the last.
    // At 1000 ticks a second, two successive readings lie 1 ms apart. It is mutable because
    // reading a clock is const.
    std::int64_t CounterValue() const override { return ++counter; }
    std::string& Text() override { return text; }
    // A bool adds 1 or 0, so only publications that replace the log are counted, not those that
    // append to it.
    void Publish(bool replaced) override { replacements += replaced; }
    FileWriter writer;
    struct Writer : FileSetWriter {
        FileWriter& writer;
        explicit Writer(FileWriter& w) : writer(w) {}
        FileWriteResult ReplaceFiles(const std::vector<FileContent>& files) override { return writer.ReplaceFiles(files); }
    } files{writer};
    // The same object serves as log and as clock, so it must outlive the services handed out here.
    CommandServices Get() { return {files, *this, *this}; }
    mutable std::int64_t counter = 0;
};

// The boundary values fit the exact solution x² + 16/x: at x = 1 it is 1 + 16 = 17, at x = 3 it is
// 9 + 16/3 = 14.333. Only the grid size and the output base vary between tests.
RunSettings ProblemOne(const std::string& base, int n)
{
    return ReadRunSettings(1, {std::to_string(n), "1e-8", "1", "3", "17", "14.333333333333334", "10", "5", base}).settings;
}
}  // namespace

// A converged run returns its points, the norm of every step and its file.
TEST(Commands, ComputeReturnsTheRunAsData)
{
    ScratchFolder folder;
    Services services;
    CommandServices s = services.Get();
    const RunSettings settings = ProblemOne(folder.File("lauf"), 20);
    const ComputeOutcome outcome = Compute(settings, RunBudgets(), s);
    ASSERT_EQ(outcome.run.end, RunEnd::Written);
    // 20 interior points and the two ends.
    ASSERT_EQ(outcome.run.points.size(), 22u);
    EXPECT_EQ(outcome.run.stepNorms.size(), static_cast<std::size_t>(outcome.run.steps));
    EXPECT_LE(outcome.run.stepNorms.back(), 1e-8);
    // Each norm must be smaller than the one before, except the last, which is held only to the
    // tolerance above. With five norms, k runs from 1 to 3.
    for (std::size_t k = 1; k + 1 < outcome.run.stepNorms.size(); ++k)
        EXPECT_LT(outcome.run.stepNorms[k], outcome.run.stepNorms[k - 1]);
    const ResultPoint& middle = outcome.run.points[11];
    EXPECT_NEAR(middle.exact, middle.x * middle.x + 16 / middle.x, 1e-12);
    EXPECT_EQ(middle.error, std::fabs(middle.computed - middle.exact));
    // One tick lies between the start and the end reading. A further reading in between would make
    // this 2.
    EXPECT_EQ(outcome.milliseconds, 1.0);
    EXPECT_EQ(services.replacements, 1) << "one run replaces the log once";
    EXPECT_NE(services.text.find("Daten in Datei " + settings.outputBase + ".txt geschrieben.\r\n"),
              std::string::npos);
    EXPECT_FALSE(ScratchFolder::Read(settings.outputBase + ".txt").empty());
}

// A result file whose text would not fit beside the step log is not built: the run
// converged, its message names the base, and the old file stays.
TEST(Commands, AResultFileTooLargeForTheMemoryIsRefused)
{
    ScratchFolder folder;
    const RunSettings settings = ProblemOne(folder.File("lauf"), 100);
    Services measure;
    CommandServices m = measure.Get();
    // A run with the default budgets measures the real sizes of log and file, from which the tight
    // budgets below are built.
    const RunOutcome free = SolveRun(settings, 100, RunBudgets(), m);
    ASSERT_EQ(free.end, RunEnd::Written);
    const double logBytes = static_cast<double>(measure.text.size());
    const double fileBytes = static_cast<double>(ScratchFolder::Read(settings.outputBase + ".txt").size());
    // Keeps the two thirds of the file that are missing in the first case large beside the 300
    // bytes of slack in the budget.
    ASSERT_GT(fileBytes, 4000.0);

    // The order of the cases matters: the refused run must leave this text alone, and the run
    // after it replaces it.
    ScratchFolder::Write(settings.outputBase + ".txt", "frühere Datei");
    struct Case { double room; RunEnd end; } cases[] = {
        {fileBytes / 3, RunEnd::FileTooLarge},  // the log fits, the file does not
        {fileBytes * 2, RunEnd::Written},
    };
    for (const Case& c : cases) {
        Services services;
        CommandServices s = services.Get();
        // The budget covers the measured log plus 300 bytes, scaled by the growth factor, so
        // c.room alone decides whether the file fits.
        const RunOutcome run = SolveRun(settings, 100, {kLogGrowthFactor * (logBytes + 300.0) + c.room}, s);
        EXPECT_EQ(run.end, c.end) << c.room;
        // Converging and writing are separate results: this holds even where the file was refused.
        EXPECT_TRUE(run.Converged());
        if (c.end == RunEnd::FileTooLarge) {
            EXPECT_EQ(run.messages, std::vector<std::string>{"Konnte nicht in Datei " + settings.outputBase + "schreiben"});
            EXPECT_EQ(ScratchFolder::Read(settings.outputBase + ".txt"), "frühere Datei");
            EXPECT_EQ(services.text.find("Daten in Datei"), std::string::npos);
        } else {
            EXPECT_TRUE(run.messages.empty());
            EXPECT_EQ(ScratchFolder::Read(settings.outputBase + ".txt").size(), fileBytes);
        }
    }
}

// Start returns the table of the three runs and the state of each.
TEST(Commands, ExtrapolateReturnsTheTableAndTheRuns)
{
    ScratchFolder folder;
    Services services;
    CommandServices s = services.Get();
    const RunSettings settings = ProblemOne(folder.File("lauf"), 10);
    const ExtrapolationLimits limits = CheckExtrapolationLimits(settings, RunBudgets());
    ASSERT_FALSE(limits.refusal);
    const ExtrapolationOutcome outcome = Extrapolate(settings, RunBudgets(), s);
    ASSERT_EQ(outcome.end, ExtrapolationOutcome::End::FilesWritten);
    // N counts intervals here, so N = 10 gives 11 points from x = 1 to x = 3, at a distance of
    // 0.2.
    ASSERT_EQ(outcome.table.Size(), 11u);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(outcome.runs[r].end, RunEnd::Written) << r;
    // The third run has 40 intervals and therefore 39 interior points. Each run halves the
    // spacing, so the coarse grid's points occur in all three.
    EXPECT_EQ(outcome.runs[2].interiorPoints, 39);
    // The middle of the table, x = 2, where the exact value is 4 + 8 = 12.
    const std::size_t i = 5;
    EXPECT_LT(std::fabs(outcome.table.ext3[i] - outcome.table.exact[i]),
              std::fabs(outcome.table.yN[i] - outcome.table.exact[i]) / 100);
    // Searching backwards from position 0 can match only there, so this tests how the log begins.
    EXPECT_EQ(services.text.rfind("\r\n-->Richardson Extrapolation zu N=10, 20 und 40 abgeschlossen.", 0), 0u);

    // A run that does not converge ends the series: no table, no files.
    ScratchFolder other;
    RunSettings never = ProblemOne(other.File("lauf"), 10);
    // A norm is never negative, so no step can meet this tolerance and the run uses up its 10
    // steps.
    never.tol = -1;
    Services failing;
    CommandServices f = failing.Get();
    const ExtrapolationOutcome failed = Extrapolate(never, RunBudgets(), f);
    EXPECT_EQ(failed.end, ExtrapolationOutcome::End::RunFailed);
    EXPECT_EQ(failed.failedRun, 0);
    EXPECT_EQ(failed.runs[0].end, RunEnd::NotConverged);
    EXPECT_EQ(failed.runs[0].stepNorms.size(), 10u);
    EXPECT_TRUE(other.Contents().empty());
}

// Every command, with the log full of text: none reads the log control back.
TEST(Commands, NoCommandReadsTheLogBack)
{
    DialogFixture f;
    f.Type(IDC_OUTPUT, f.Base());
    f.Type(IDC_N, "5");
    // IDCANCEL and IDC_GNUPLOT come twice, so each is also tried after other commands have run.
    // The repaint after every click brings painting under the same check.
    for (int id : {IDCANCEL, IDC_DRAW, IDC_START, IDC_GNUPLOT, IDCANCEL, IDC_OPEN_PICTURE, IDC_GNUPLOT}) {
        f.window.Click(id);
        f.window.Repaint();
    }
    f.window.SelectListEntry(IDC_PROBLEM_LIST, 2);
    f.window.PressEnter();
    f.window.FocusButton(IDOK);
    f.window.PressEnter();
    ASSERT_TRUE(f.window.Ended());
    // This and the count of appends show that the log was really written to. Without them, zero
    // reads would prove nothing.
    EXPECT_NE(f.window.LogText().find("Benötigte Zeit"), std::string::npos);
    EXPECT_GT(f.window.logAppends, 10);
    EXPECT_EQ(f.window.logReads, 0);
}

// The workspace keeps no more than the limits count for the coming run: a run of
// the same size keeps all of it, a smaller one releases it, and a run in kept
// room returns what a run in fresh memory returns.
TEST(Commands, TheWorkspaceKeepsOnlyWhatTheNextRunMayUse)
{
    ScratchFolder folder;
    const RunSettings large = ProblemOne(folder.File("gross"), 40000), small = ProblemOne(folder.File("klein"), 500);
    auto logBytes = [](const RunSettings& settings) {
        const std::size_t points = static_cast<std::size_t>(settings.n) + 2;
        return StepLogBytes(settings.Steps(), settings.decimals, settings.LargestBoundaryValue(), points);
    };
    // The upper bound for what may stay: the solver's doubles and one ResultPoint for each of the
    // n + 2 points, plus the text of the result file. The log has its own bound above.
    auto countedBytes = [&](const RunSettings& settings) {
        const double points = settings.n + 2.0;
        return points * static_cast<double>(FiniteDifferenceNewton::kDoublesPerPoint * sizeof(double) +
                                            sizeof(ResultPoint)) +
               ResultFileBytes(static_cast<std::size_t>(settings.n) + 2);
    };

    RunWorkspace workspace;
    Services services;
    CommandServices s = services.Get();
    s.workspace = &workspace;
    RunOutcome run = SolveRun(large, large.n, RunBudgets(), s);
    ASSERT_EQ(run.end, RunEnd::Written);
    // The outcome carries the points out of the workspace. They go back before KeptBytes is read,
    // so that their memory counts as kept.
    workspace.GiveBackPoints(run.points);
    const std::size_t keptAfterLarge = workspace.KeptBytes();
    EXPECT_GT(keptAfterLarge, 40000u * 60u) << "the arrays, the points and the file text are kept";

    // Each case starts from what the one before left. The last keeps everything because the small
    // run's room is already below the large run's limit.
    struct Case {
        const RunSettings* next;
        bool keeps;
    } cases[] = {{&large, true}, {&small, false}, {&small, true}, {&large, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next->n);
        // Both sizes are taken before KeepAtMost, which empties the log text and may shrink its
        // memory.
        const std::size_t logRoom = services.text.capacity();
        const std::size_t kept = workspace.KeptBytes();
        workspace.KeepAtMost(static_cast<std::size_t>(c.next->n) + 2, logBytes(*c.next), services.text);
        EXPECT_TRUE(services.text.empty());
        EXPECT_LE(static_cast<double>(services.text.capacity()), logBytes(*c.next));
        EXPECT_LE(static_cast<double>(workspace.KeptBytes()), countedBytes(*c.next));
        if (c.keeps) {
            EXPECT_EQ(workspace.KeptBytes(), kept);
            EXPECT_EQ(services.text.capacity(), logRoom);
        } else {
            EXPECT_LT(workspace.KeptBytes(), kept);
        }

        const std::string file = c.next->outputBase + ".txt";
        RunOutcome reused = SolveRun(*c.next, c.next->n, RunBudgets(), s);
        // The file is copied now because the fresh run below writes to the same path.
        const std::string reusedLog = services.text, reusedFile = ScratchFolder::Read(file);
        Services freshServices;
        CommandServices fresh = freshServices.Get();
        const RunOutcome expected = SolveRun(*c.next, c.next->n, RunBudgets(), fresh);
        ASSERT_EQ(reused.end, RunEnd::Written);
        // Compared inside EXPECT_TRUE so that a failure does not print two very long texts.
        EXPECT_TRUE(reusedLog == freshServices.text);
        EXPECT_TRUE(reusedFile == ScratchFolder::Read(file));
        EXPECT_EQ(reused.stepNorms, expected.stepNorms);
        ASSERT_EQ(reused.points.size(), expected.points.size());
        // Comparing bytes is stricter than comparing values: even 0.0 against -0.0 would fail.
        EXPECT_EQ(std::memcmp(reused.points.data(), expected.points.data(),
                              expected.points.size() * sizeof(ResultPoint)), 0);
        // Returned at the end of the round, so that the next case finds this run's memory in the
        // workspace.
        workspace.GiveBackPoints(reused.points);
    }
    workspace.Release();
    EXPECT_EQ(workspace.KeptBytes(), 0u);
}

// The run engine without a window: settings in, one admission and one call,
// outcomes, the log and files out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "counting_services.h"
#include "result_files.h"
#include "run_engine.h"
#include "dialog_test_support.h"
#include "typed_equation.h"

namespace {
// A counter that advances by 1 ms, files written for real, a listener that counts.
struct Services : CountingServices, LogListener {
    void LogChanged(const std::string&, bool replaced) override { (replaced ? replacements : appends) += 1; }
    int replacements = 0, appends = 0;
};

RunSettings ProblemOne(const std::string& base, int n)
{
    return ReadRunSettings(1, {std::to_string(n), "1e-8", "1", "3", "17", "14.333333333333334", "10", "5", base}).settings;
}

const ComputeOutcome& AdmitAndCompute(RunEngine& engine, const RunSettings& settings, LogListener& listener = NoLogListener())
{
    const ComputeAdmission admission = engine.AdmitCompute(settings);
    EXPECT_FALSE(admission.refusal) << *admission.refusal;
    return engine.Compute(admission, listener);
}
const ExtrapolationOutcome& AdmitAndExtrapolate(RunEngine& engine, const RunSettings& settings, LogListener& listener)
{
    const ExtrapolationAdmission admission = engine.AdmitExtrapolation(settings);
    EXPECT_FALSE(admission.refusal) << *admission.refusal;
    return engine.Extrapolate(admission, listener);
}
}  // namespace

// A converged run returns its points, the norm of every step and its file; the
// log is emptied before it and replaced by its first step.
TEST(Engine, ComputeReturnsTheRunAsData)
{
    ScratchFolder folder;
    Services services;
    RunEngine engine(services, services);
    const RunSettings settings = ProblemOne(folder.File("lauf"), 20);
    const ComputeOutcome& outcome = AdmitAndCompute(engine, settings, services);
    ASSERT_EQ(outcome.run.end, RunEnd::Written);
    ASSERT_EQ(outcome.run.points.size(), 22u);
    EXPECT_EQ(outcome.run.stepNorms.size(), static_cast<std::size_t>(outcome.run.steps));
    EXPECT_LE(outcome.run.stepNorms.back(), 1e-8);
    for (std::size_t k = 1; k + 1 < outcome.run.stepNorms.size(); ++k)
        EXPECT_LT(outcome.run.stepNorms[k], outcome.run.stepNorms[k - 1]);
    const ResultPoint& middle = outcome.run.points[11];
    EXPECT_NEAR(middle.exact, middle.x * middle.x + 16 / middle.x, 1e-12);
    EXPECT_EQ(middle.error, std::fabs(middle.computed - middle.exact));
    EXPECT_EQ(outcome.milliseconds, 1.0);
    EXPECT_EQ(services.replacements, 2) << "emptied, then replaced by the run's first step";
    EXPECT_EQ(services.appends, 2 * outcome.run.steps + 2) << "every half step, the tolerance, the file and the time";
    EXPECT_NE(engine.Log().find("Daten in Datei " + settings.outputBase + ".txt geschrieben.\r\n"), std::string::npos);
    EXPECT_FALSE(ScratchFolder::Read(settings.outputBase + ".txt").empty());
    EXPECT_EQ(&engine.LastCompute(), &outcome);
}

// A refused admission runs nothing: no log, no file, the last outcome stays.
// Long runs write their file in chunks placed in the kept room: the file is the
// text of the run's points, also when the room holds a longer file of before. The
// points, computed in parts on the pool, are those of the result pass in one.
TEST(Engine, ALongRunsFileIsTheTextOfItsPoints)
{
    ScratchFolder folder;
    Services services;
    RunEngine engine(services, services);
    for (const int n : {60000, 60000, 40000}) {
        SCOPED_TRACE(n);
        const RunSettings settings = ProblemOne(folder.File("lauf"), n);
        const ComputeOutcome& outcome = AdmitAndCompute(engine, settings);
        ASSERT_EQ(outcome.run.end, RunEnd::Written);
        EXPECT_EQ(ScratchFolder::Read(settings.outputBase + ".txt") ==
                      SingleRunFileText(outcome.run.points, outcome.run.maxError, n),
                  true);
        FiniteDifferenceNewton solver;
        ASSERT_TRUE(solver.Initialise({1, n, 1, 17, 3, 14.333333333333334}));
        NewtonObserver none;
        ASSERT_EQ(RunNewton(solver, 10, 1e-8, none).steps, outcome.run.steps);
        std::vector<ResultPoint> inOne;
        EXPECT_EQ(ComputeResultPass(solver, inOne), outcome.run.maxError);
        ASSERT_EQ(inOne.size(), outcome.run.points.size());
        EXPECT_EQ(std::memcmp(inOne.data(), outcome.run.points.data(), inOne.size() * sizeof(ResultPoint)), 0);
        EXPECT_NE(engine.Log().find("Toleranz in Schritt " + std::to_string(outcome.run.steps) +
                                    " erreicht --> Abbruch\r\nDaten in Datei "),
                  std::string::npos);
    }
}

// The same for Start's three files of a long table.
TEST(Engine, ALongStartsFilesAreTheTextsOfItsTable)
{
    ScratchFolder folder;
    Services services;
    RunEngine engine(services, services);
    const RunSettings settings = ProblemOne(folder.File("lauf"), 40000);
    const ExtrapolationOutcome& outcome = AdmitAndExtrapolate(engine, settings, services);
    ASSERT_EQ(outcome.end, ExtrapolationOutcome::End::FilesWritten);
    const std::array<std::string, 3> texts = ExtrapolationFileTexts(outcome.table);
    for (int file = 0; file < 3; ++file)
        EXPECT_EQ(ScratchFolder::Read(settings.outputBase + "_" + std::to_string(file + 1) + ".txt") == texts[file],
                  true)
            << file;
}

TEST(Engine, ARefusedAdmissionRunsNothing)
{
    ScratchFolder folder;
    Services services;
    RunEngine engine(services, services);
    AdmitAndCompute(engine, ProblemOne(folder.File("erst"), 20));
    const std::string log = engine.Log();
    const ComputeAdmission refused = engine.AdmitCompute(ProblemOne(folder.File("lauf"), 0));
    ASSERT_TRUE(refused.refusal);
    EXPECT_EQ(refused.refusal->rfind("N muss eine ganze Zahl von 1 bis ", 0), 0u);
    EXPECT_EQ(engine.Compute(refused, services).run.points.size(), 22u);
    EXPECT_EQ(engine.Log(), log);
    EXPECT_EQ(services.replacements + services.appends, 0);
    EXPECT_EQ(folder.Contents().count("lauf.txt"), 0u);
}

// A result file whose text would not fit beside the ledger's other rows is not
// built: the run converged, its message names the base, and the old file stays.
TEST(Engine, AResultFileTooLargeForTheMemoryIsRefused)
{
    ScratchFolder folder;
    const RunSettings settings = ProblemOne(folder.File("lauf"), 100);
    Services measure;
    RunEngine free(measure, measure);
    ASSERT_EQ(free.SolveBvp(settings, 100, RunBudgets(), measure).end, RunEnd::Written);
    const double fileBytes = static_cast<double>(ScratchFolder::Read(settings.outputBase + ".txt").size());
    ASSERT_GT(fileBytes, 4000.0);

    const RunLedger ledger(ShapeOf(settings, false));
    const double beside = ledger.Total(102) - ledger.Bytes(KeptBuffer::FileText, 102);
    ScratchFolder::Write(settings.outputBase + ".txt", "frühere Datei");
    struct Case { double room; RunEnd end; } cases[] = {
        {fileBytes / 3, RunEnd::FileTooLarge},  // the log fits, the file does not
        {fileBytes * 2, RunEnd::Written},
    };
    for (const Case& c : cases) {
        Services services;
        RunEngine engine(services, services);
        const RunOutcome run = engine.SolveBvp(settings, 100, {beside + c.room}, services);
        EXPECT_EQ(run.end, c.end) << c.room;
        EXPECT_TRUE(run.Converged());
        if (c.end == RunEnd::FileTooLarge) {
            EXPECT_EQ(run.messages, std::vector<std::string>{"Konnte nicht in Datei " + settings.outputBase + "schreiben"});
            EXPECT_EQ(ScratchFolder::Read(settings.outputBase + ".txt"), "frühere Datei");
            EXPECT_EQ(engine.Log().find("Daten in Datei"), std::string::npos);
        } else {
            EXPECT_TRUE(run.messages.empty());
            EXPECT_EQ(ScratchFolder::Read(settings.outputBase + ".txt").size(), fileBytes);
        }
    }
}

// Start returns the table of the three runs and the state of each.
TEST(Engine, ExtrapolateReturnsTheTableAndTheRuns)
{
    ScratchFolder folder;
    Services services;
    RunEngine engine(services, services);
    const RunSettings settings = ProblemOne(folder.File("lauf"), 10);
    const ExtrapolationOutcome& outcome = AdmitAndExtrapolate(engine, settings, services);
    ASSERT_EQ(outcome.end, ExtrapolationOutcome::End::FilesWritten);
    ASSERT_EQ(outcome.table.Size(), 11u);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(outcome.runs[r].end, RunEnd::Written) << r;
    EXPECT_EQ(outcome.runs[2].interiorPoints, 39);
    const std::size_t i = 5;
    EXPECT_LT(std::fabs(outcome.table.ext3[i] - outcome.table.exact[i]),
              std::fabs(outcome.table.yN[i] - outcome.table.exact[i]) / 100);
    EXPECT_EQ(engine.Log().rfind("\r\n-->Richardson Extrapolation zu N=10, 20 und 40 abgeschlossen.", 0), 0u);

    // A run that does not converge ends the series: no table, no files.
    ScratchFolder other;
    RunSettings never = ProblemOne(other.File("lauf"), 10);
    never.tol = -1;
    const ExtrapolationOutcome& failed = engine.Extrapolate(engine.AdmitExtrapolation(never), services);
    EXPECT_EQ(failed.end, ExtrapolationOutcome::End::RunFailed);
    EXPECT_EQ(failed.failedRun, 0);
    EXPECT_EQ(failed.runs[0].end, RunEnd::NotConverged);
    EXPECT_EQ(failed.runs[0].stepNorms.size(), 10u);
    EXPECT_TRUE(other.Contents().empty());
}

// Every command, with the log full of text: none reads the log control back.
TEST(Engine, NoCommandReadsTheLogBack)
{
    DialogFixture f;
    f.Type(IDC_OUTPUT, f.Base());
    f.Type(IDC_N, "5");
    for (int id : {IDCANCEL, IDC_DRAW, IDC_START, IDC_GNUPLOT, IDCANCEL, IDC_OPEN_PICTURE, IDC_GNUPLOT}) {
        f.window.Click(id);
        f.window.Repaint();
    }
    f.window.SelectListEntry(IDC_PROBLEM_LIST, 2);
    f.window.PressEnter();
    f.window.FocusButton(IDOK);
    f.window.PressEnter();
    ASSERT_TRUE(f.window.Ended());
    EXPECT_NE(f.window.LogText().find("Benötigte Zeit"), std::string::npos);
    EXPECT_GT(f.window.logAppends, 10);
    EXPECT_EQ(f.window.logReads, 0);
}

// The engine keeps the room of its runs: a run of the same size or a smaller one
// writes into it (the log into the room it had), a larger one grows it, and a run
// whose budget cannot hold its rows beside the room beyond them has that room
// released first. A run in kept room returns what a run in fresh memory returns.
TEST(Engine, KeepsTheRoomOfItsRunsWhileTheBudgetHoldsIt)
{
    ScratchFolder folder;
    const RunSettings large = ProblemOne(folder.File("gross"), 40000), small = ProblemOne(folder.File("klein"), 500);
    Services services;
    RunEngine engine(services, services);
    ASSERT_EQ(AdmitAndCompute(engine, large).run.end, RunEnd::Written);
    EXPECT_GT(engine.KeptBytes(), 40000u * 60u) << "the arrays, the points and the file text are kept";

    const double ample = engine.cap.memoryBytes;
    const RunLedger smallLedger(ShapeOf(small, false));
    // The small run's rows fit, the room of the large one beside them does not.
    const double tight = 2.0 * smallLedger.Total(small.n + 2.0);
    ASSERT_LT(tight + static_cast<double>(engine.KeptBytes()) / 2, static_cast<double>(engine.KeptBytes()));
    enum class Kept { Same, Less, More };
    struct Case {
        const RunSettings* next;
        double cap;
        Kept kept;
    } cases[] = {{&large, ample, Kept::Same},
                 {&small, ample, Kept::Same},
                 {&small, tight, Kept::Less},
                 {&small, ample, Kept::Same},
                 {&large, ample, Kept::More}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.next->n << " within " << c.cap);
        engine.cap.memoryBytes = c.cap;
        const std::size_t kept = engine.KeptBytes();
        const char* logRoom = engine.Log().data();
        const ComputeOutcome& reused = AdmitAndCompute(engine, *c.next);
        ASSERT_EQ(reused.run.end, RunEnd::Written);
        EXPECT_LE(static_cast<double>(engine.KeptBytes()), c.cap);
        switch (c.kept) {
        case Kept::Same:
            EXPECT_EQ(engine.KeptBytes(), kept);
            EXPECT_EQ(engine.Log().data(), logRoom) << "the log is written into the room it had";
            break;
        case Kept::Less:
            EXPECT_LT(engine.KeptBytes(), kept);
            EXPECT_LE(static_cast<double>(engine.KeptBytes()), smallLedger.Total(small.n + 2.0));
            break;
        case Kept::More:
            EXPECT_GT(engine.KeptBytes(), kept);
            break;
        }
        const std::string file = c.next->outputBase + ".txt";
        const std::string reusedFile = ScratchFolder::Read(file);
        Services freshServices;
        RunEngine fresh(freshServices, freshServices);
        const ComputeOutcome& expected = AdmitAndCompute(fresh, *c.next);
        EXPECT_TRUE(engine.Log() == fresh.Log());
        EXPECT_TRUE(reusedFile == ScratchFolder::Read(file));
        EXPECT_EQ(reused.run.stepNorms, expected.run.stepNorms);
        ASSERT_EQ(reused.run.points.size(), expected.run.points.size());
        EXPECT_EQ(std::memcmp(reused.run.points.data(), expected.run.points.data(),
                              expected.run.points.size() * sizeof(ResultPoint)), 0);
    }
    engine.ReleaseAll();
    EXPECT_EQ(engine.KeptBytes(), 0u);
}

// Start keeps the room of its runs, of its table and of the runs' log (while its
// summary shows) for the next Start, at the same N or a smaller one, and its
// files and summary are those of a Start in fresh memory.
TEST(Engine, StartReusesItsRoomAcrossStarts)
{
    ScratchFolder folder;
    Services services;
    RunEngine engine(services, services);
    const RunSettings first = ProblemOne(folder.File("lauf"), 2000);
    ASSERT_EQ(engine.Extrapolate(engine.AdmitExtrapolation(first)).end, ExtrapolationOutcome::End::FilesWritten);
    const double logRow = RunLedger(ShapeOf(first, true)).Bytes(KeptBuffer::StepLog, 4 * 2000 + 1);
    EXPECT_GE(static_cast<double>(engine.KeptBytes()), logRow) << "the room of the finest run's log is kept";
    for (const int n : {2000, 1000}) {
        SCOPED_TRACE(n);
        const RunSettings settings = ProblemOne(folder.File("lauf"), n);
        const std::size_t kept = engine.KeptBytes();
        const double* tableRoom = engine.LastExtrapolation().table.y4N.data();
        const ExtrapolationOutcome& outcome = engine.Extrapolate(engine.AdmitExtrapolation(settings));
        ASSERT_EQ(outcome.end, ExtrapolationOutcome::End::FilesWritten);
        EXPECT_EQ(engine.KeptBytes(), kept);
        EXPECT_EQ(outcome.table.y4N.data(), tableRoom);
        std::string files[3];
        for (int k = 0; k < 3; ++k)
            files[k] = ScratchFolder::Read(settings.outputBase + "_" + std::to_string(k + 1) + ".txt");
        Services freshServices;
        RunEngine fresh(freshServices, freshServices);
        const ExtrapolationOutcome& expected = fresh.Extrapolate(fresh.AdmitExtrapolation(settings));
        ASSERT_EQ(expected.table.Size(), outcome.table.Size());
        EXPECT_EQ(std::memcmp(expected.table.ext3.data(), outcome.table.ext3.data(), outcome.table.Size() * sizeof(double)), 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(files[k] == ScratchFolder::Read(settings.outputBase + "_" + std::to_string(k + 1) + ".txt")) << k;
        // The summary names the time, which the two engines' counters give alike.
        EXPECT_EQ(engine.Log(), fresh.Log());
    }
}

// A Compute that continues starts from the last converged solution of its entry,
// interpolated onto its grid: Bratu's upper solution at lambda = 3.5 carries over
// to lambda = 3.4 on another N, past a run in between that failed, while a run that
// does not continue finds the lower one.
TEST(Engine, ContinuesFromTheLastConvergedSolution)
{
    ScratchFolder folder;
    Services services;
    RunEngine engine(services, services);
    const auto bratu = [&](double lambda, const char* start, int n, bool continuing) {
        RunSettings settings =
            ReadRunSettings(kOwnEquationProblem, {std::to_string(n), "1e-10", "0", "1", "0", "0", "30", "5",
                                                  folder.File("bratu")})
                .settings;
        formulas::TypedEquationTexts texts("-lambda*exp(y)", "");
        texts.start = start;
        texts.parameterName = "lambda";
        texts.parameterValue = lambda;
        settings.formulas = formulas::CompileTypedEquation(texts).formulas;
        settings.continueFromLast = continuing;
        const ComputeOutcome& outcome = AdmitAndCompute(engine, settings);
        double largest = 0.0;
        for (const ResultPoint& point : outcome.run.points)
            largest = std::max(largest, point.computed);
        return std::make_pair(outcome.run.Converged(), largest);
    };
    EXPECT_NEAR(bratu(3.5, "6*x*(1-x)", 100, false).second, 1.2937, 5e-5);
    EXPECT_FALSE(bratu(4.0, "", 100, true).first);
    const auto continued = bratu(3.4, "", 150, true);
    ASSERT_TRUE(continued.first);
    EXPECT_GT(continued.second, 1.4);
    const auto fresh = bratu(3.4, "", 150, false);
    ASSERT_TRUE(fresh.first);
    EXPECT_LT(fresh.second, 1.1);
    // Continuing from the lower solution stays on it.
    EXPECT_NEAR(bratu(3.4, "", 150, true).second, fresh.second, 1e-12);
}

namespace {
RunSettings ProblemOneSteps(const std::string& base, int n, const char* tol, const char* itmax)
{
    return ReadRunSettings(1, {std::to_string(n), tol, "1", "3", "17", "14.333333333333334", itmax, "5", base})
        .settings;
}

// The largest N that an admission of `itmax` names when it refuses one beyond it.
long long LargestAdmitted(const RunEngine& engine, const char* itmax)
{
    const ComputeAdmission refused = engine.AdmitCompute(ProblemOneSteps("lauf", 2147483647, "1e-8", itmax));
    if (!refused.refusal)
        return -1;
    const std::string prefix = "N muss eine ganze Zahl von 1 bis ";
    if (refused.refusal->rfind(prefix, 0) != 0)
        return -1;
    return std::stoll(refused.refusal->substr(prefix.size()));
}
}  // namespace

// The step log's room is counted for at most ten steps, whatever ITMAX allows, and
// grows with the steps a run takes: ITMAX 50 admits the N that ITMAX 10 admits; a
// run that takes more steps than its memory can log ends with a message that says
// so, and one whose memory holds them takes them all.
TEST(Engine, TheStepLogGrowsWithTheStepsTaken)
{
    ScratchFolder folder;
    Services services;
    RunEngine engine(services, services);
    // Room beside the result file's ring, which long runs take whatever their N.
    engine.cap.memoryBytes = 64.0 * 1024 * 1024 + static_cast<double>(SingleRunFileTextInWork::RingBytes(80));
    const long long largest = LargestAdmitted(engine, "10");
    ASSERT_GT(largest, 10000);
    EXPECT_EQ(LargestAdmitted(engine, "50"), largest);
    EXPECT_EQ(LargestAdmitted(engine, "1000"), largest);
    EXPECT_GT(LargestAdmitted(engine, "2"), largest) << "a run of fewer steps needs less";

    // A tolerance no step reaches: every run takes all the steps ITMAX allows.
    const RunSettings atLargest = ProblemOneSteps(folder.File("gross"), static_cast<int>(largest), "1e-300", "50");
    const ComputeOutcome& outgrown = AdmitAndCompute(engine, atLargest, services);
    EXPECT_EQ(outgrown.run.end, RunEnd::LogOutgrown);
    EXPECT_GT(outgrown.run.steps, kStepLogCountedSteps - 1);
    EXPECT_LT(outgrown.run.steps, 50);
    const std::string step = std::to_string(outgrown.run.steps);
    EXPECT_EQ(outgrown.run.messages,
              std::vector<std::string>{"Die Rechnung wurde in Schritt " + step +
                                       " abgebrochen: Für das Protokoll so vieler Newton-Schritte reicht der Speicher "
                                       "nicht. Ein kleineres N oder weniger Nachkommastellen (Komma) lassen Platz für "
                                       "mehr Schritte."});
    EXPECT_NE(engine.Log().find("Abbruch in Schritt " + step +
                                ": Für das Protokoll so vieler Newton-Schritte reicht der Speicher nicht.\r\n"),
              std::string::npos);
    EXPECT_EQ(folder.Contents().count("gross.txt"), 0u);

    const RunSettings smaller = ProblemOneSteps(folder.File("klein"), static_cast<int>(largest / 8), "1e-300", "50");
    const ComputeOutcome& allSteps = AdmitAndCompute(engine, smaller, services);
    EXPECT_EQ(allSteps.run.end, RunEnd::NotConverged);
    EXPECT_EQ(allSteps.run.steps, 50);
    EXPECT_TRUE(allSteps.run.messages.empty());
    EXPECT_LE(static_cast<double>(engine.Log().capacity()), engine.cap.memoryBytes);
}

// A long file goes through the ring of chunk buffers while it is written: a write
// that fails while the pool's threads wait for free slots ends the run at once
// (the chunks not written yet are dropped), says so, and leaves the earlier file;
// the next run writes it whole.
TEST(Engine, ALongFileWhoseWriteFailsLeavesTheEarlierFile)
{
    ScratchFolder folder;
    Services services;
    RunEngine engine(services, services);
    const int n = 400000;
    const RunSettings settings = ProblemOne(folder.File("lauf"), n);
    ScratchFolder::Write(settings.outputBase + ".txt", "frühere Datei");
    // The points of the set: its open, then its gathering write, which fails.
    services.writer.FailAtPoint(services.writer.PointsPassed() + 1);
    const ComputeOutcome& failed = AdmitAndCompute(engine, settings);
    EXPECT_EQ(failed.run.end, RunEnd::WriteFailed);
    EXPECT_EQ(failed.run.messages.size(), 1u);
    EXPECT_EQ(ScratchFolder::Read(settings.outputBase + ".txt"), "frühere Datei");
    EXPECT_EQ(folder.Contents().size(), 1u) << "no temporary file remains";

    services.writer.FailAtPoint(-1);
    const ComputeOutcome& written = AdmitAndCompute(engine, settings);
    ASSERT_EQ(written.run.end, RunEnd::Written);
    EXPECT_EQ(ScratchFolder::Read(settings.outputBase + ".txt") ==
                  SingleRunFileText(written.run.points, written.run.maxError, n),
              true);
}

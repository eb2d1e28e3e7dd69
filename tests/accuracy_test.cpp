// Genauigkeit on the run engine: the promise (the delivered values are at least as
// accurate as asked, the estimate is not far below the true error) and the ways
// it stops short.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "counting_services.h"
#include "entry_texts.h"
#include "run_engine.h"
#include "scratch_folder.h"
#include "typed_equation.h"
#include "file_writer.h"

namespace {
using Services = CountingServices;

// The entry's default fields with N steps, TOL 1e-13 so that Newton's error stays
// far below the requests; a typed equation for entry 6.
RunSettings EntrySettings(int entry, int n, const std::string& base, const char* dgl = nullptr,
                          const char* exact = nullptr, const char* const* interval = nullptr)
{
    const EntryTexts t = DefaultEntryTexts(entry);
    FieldTexts fields{std::to_string(n), "1e-13", t.x0, t.xn, t.y0, t.yn, "30", "5", base};
    if (interval) {
        fields.x0 = interval[0];
        fields.xn = interval[1];
        fields.y0 = interval[2];
        fields.yn = interval[3];
    }
    RunSettingsReading reading = ReadRunSettings(entry, fields);
    EXPECT_FALSE(reading.refusal);
    if (dgl) {
        const auto compiled = formulas::CompileTypedEquation(dgl, exact ? exact : "");
        EXPECT_TRUE(compiled.formulas);
        reading.settings.formulas = compiled.formulas;
    }
    return reading.settings;
}

// An independent solution of y'' = f(x, y, y'), y(x0) = y0, y(xn) = yn: shooting
// with the classic Runge-Kutta method (20000 steps, error far below 1e-12 on these
// smooth problems) and the secant method on the initial slope.
double ShootAt(const std::function<double(double, double, double)>& f, double x0, double xn, double y0, double yn,
               double x)
{
    auto shoot = [&](double slope, double until) {
        const int steps = 20000;
        const double h = (xn - x0) / steps;
        double y = y0, p = slope, t = x0;
        for (int i = 0; i < steps && t < until - 1e-15; ++i) {
            const double step = std::min(h, until - t);
            const double k1y = p, k1p = f(t, y, p);
            const double k2y = p + step / 2 * k1p, k2p = f(t + step / 2, y + step / 2 * k1y, p + step / 2 * k1p);
            const double k3y = p + step / 2 * k2p, k3p = f(t + step / 2, y + step / 2 * k2y, p + step / 2 * k2p);
            const double k4y = p + step * k3p, k4p = f(t + step, y + step * k3y, p + step * k3p);
            y += step / 6 * (k1y + 2 * k2y + 2 * k3y + k4y);
            p += step / 6 * (k1p + 2 * k2p + 2 * k3p + k4p);
            t += step;
        }
        return y;
    };
    double s0 = 0.0, s1 = 1.0;
    double r0 = shoot(s0, xn) - yn, r1 = shoot(s1, xn) - yn;
    for (int k = 0; k < 50 && std::fabs(r1) > 1e-15; ++k) {
        const double s2 = s1 - r1 * (s1 - s0) / (r1 - r0);
        s0 = s1, r0 = r1, s1 = s2, r1 = shoot(s1, xn) - yn;
    }
    return shoot(s1, x);
}

struct Problem {
    const char* name;
    int entry;
    const char* dgl = nullptr;
    const char* exact = nullptr;
    const char* interval[4] = {};
    std::function<double(double, double, double)> f = nullptr;  // for the one without an exact solution
};

const Problem kProblems[] = {
    {"entry 1", 1},
    {"entry 2", 2},
    {"entry 3", 3},
    {"entry 4", 4},
    {"entry 5", 5},
    {"typed 1.5y^2", 6, "1.5*y^2", "4/(1+x)^2"},
    {"typed y^3 - y*y'", 6, "y^3 - y*y'", "1/(x+1)", {"1", "2", "0.5", "1/3"}},
    {"typed sin(y) + x, no exact solution", 6, "sin(y) + x", "", {"0", "1", "0", "1"},
     [](double x, double y, double) { return std::sin(y) + x; }},
};
}  // namespace

// For requests from 1e-4 down to 1e-11: the study reaches them, the true error of
// the values in BASE_genau.txt is at most the request, and every Start's estimate
// of its EXT3 is at least a third of that EXT3's true error where the error lies
// above the rounding level (4 eps max|y| sqrt(n) for the n steps of its finest run).
TEST(Accuracy, DeliversWhatItPromisesOnEightProblems)
{
    for (const Problem& problem : kProblems) {
        SCOPED_TRACE(problem.name);
        const ScratchFolder folder;
        const std::string base = folder.File("genau");
        const bool typedInterval = problem.interval[0] != nullptr;
        RunSettings settings = EntrySettings(problem.entry, 10, base, problem.dgl, problem.exact,
                                             typedInterval ? problem.interval : nullptr);
        // Without an exact solution, the file's values against the shooting solution.
        std::vector<double> reference;
        for (int k = 4; k <= 11; ++k) {
            const double request = std::pow(10.0, -k);
            SCOPED_TRACE(request);
            Services services;
            RunEngine engine(services, services);
            const AccuracyAdmission admission = engine.AdmitAccuracy(settings, request);
            ASSERT_FALSE(admission.refusal) << *admission.refusal;
            const AccuracyOutcome& outcome = engine.Accuracy(admission);
            ASSERT_EQ(outcome.end, AccuracyOutcome::End::Reached) << engine.Log();
            ASSERT_TRUE(outcome.fileWritten);
            EXPECT_LE(outcome.estimate, request);
            EXPECT_NE(engine.Log().rfind("\r\nGenauigkeit erreicht: N=" + std::to_string(outcome.chosenSteps) +
                                         ", geschätzter Fehler "),
                      std::string::npos);

            // The true error of what the file holds, read back from it.
            const std::string text = ScratchFolder::Read(base + "_genau.txt");
            double largest = 0.0, magnitude = 0.0;
            std::size_t rows = 0;
            for (std::size_t at = 0; at < text.size() && text[at] != '\n';) {
                double x, value, exact;
                ASSERT_EQ(std::sscanf(text.c_str() + at, "%lf\t%lf\t%lf", &x, &value, &exact), 3);
                if (problem.f)
                    exact = ShootAt(problem.f, settings.x0, settings.xn, settings.y0, settings.yn, x);
                largest = std::max(largest, std::fabs(value - exact));
                magnitude = std::max(magnitude, std::fabs(exact));
                ++rows;
                at = text.find('\n', at) + 1;
            }
            EXPECT_EQ(rows, static_cast<std::size_t>(outcome.chosenSteps) + 1);
            // The file rounds to 12 decimals.
            EXPECT_LE(largest, request + 5e-13);
            if (!problem.f) {
                EXPECT_LE(outcome.trueError, request);
            }

            for (const AccuracyLevel& level : outcome.levels) {
                const double error = level.errors[static_cast<int>(AccuracyColumn::Ext3)];
                const double estimate = level.estimates[static_cast<int>(AccuracyColumn::Ext3)];
                const double rounding = 4 * DBL_EPSILON * magnitude * std::sqrt(4.0 * level.steps);
                if (!std::isnan(estimate) && error > rounding) {
                    EXPECT_GE(estimate, error / 3) << "N=" << level.steps;
                }
            }
        }
    }
}

// The study stops short with the reason and keeps the best values it made: the
// next Start does not fit the memory, the estimate stops falling, a run fails.
TEST(Accuracy, StopsShortForEachReason)
{
    struct Case {
        const char* name;
        double request;
        const char* itmax;
        double capSteps;  // the cap: the ledger of a Start on this many steps, 0: the default
        AccuracyOutcome::End end;
        const char* reason;
        bool file;
    };
    const Case cases[] = {
        {"memory", 1e-15, "30", 80, AccuracyOutcome::End::MemoryShort,
         "Genauigkeit nicht erreicht: Der Start zu N=160 passt nicht in den Speicher", true},
        {"rounding level", 1e-17, "30", 0, AccuracyOutcome::End::RoundingLevel,
         "Genauigkeit nicht erreicht: Der geschätzte Fehler fällt nicht mehr", true},
        {"a run short of TOL", 1e-8, "2", 0, AccuracyOutcome::End::RunFailed,
         "Genauigkeit nicht erreicht: Der Lauf mit 10 Schritten hat die Toleranz nicht erreicht. Ursache: Die Norm "
         "von V fiel noch, als die Schritte ausgingen; ein größeres ITMAX wählen. Es wurde keine Datei geschrieben.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder folder;
        const std::string base = folder.File("genau");
        const EntryTexts t = DefaultEntryTexts(1);
        const RunSettings settings =
            ReadRunSettings(1, {"10", "1e-13", t.x0, t.xn, t.y0, t.yn, c.itmax, "5", base}).settings;
        Services services;
        RunEngine engine(services, services);
        if (c.capSteps > 0) {
            RunSettings start = settings;
            start.n = static_cast<int>(c.capSteps);
            // Room for the Start on capSteps and what the study holds beside it,
            // but not for the one on twice as many.
            engine.cap.memoryBytes = 1.5 * RunLedger(ShapeOf(start, true)).Total(4 * c.capSteps + 1);
            ASSERT_LT(engine.cap.memoryBytes, RunLedger(ShapeOf(start, true)).Total(8 * c.capSteps + 1));
        }
        const AccuracyOutcome& outcome = engine.Accuracy(engine.AdmitAccuracy(settings, c.request));
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_NE(engine.Log().find(c.reason), std::string::npos) << engine.Log();
        EXPECT_EQ(engine.Log().rfind("\r\nGenauigkeit nicht erreicht: "), engine.Log().rfind("\r\n"))
            << "the reason is the last line";
        EXPECT_EQ(outcome.fileWritten, c.file);
        EXPECT_EQ(folder.Contents().size(), c.file ? 1u : 0u);
        if (!c.file)
            continue;
        // The file holds the values of the pair of Starts with the smallest
        // estimate (the coarser Start's own or the finer's), estimated with the
        // runs' Newton error added.
        double smallest = INFINITY;
        for (std::size_t k = 0; k + 1 < outcome.levels.size(); ++k)
            smallest = std::min(smallest, outcome.levels[k].estimates[static_cast<int>(AccuracyColumn::Ext3)]);
        EXPECT_GE(outcome.estimate, smallest);
        EXPECT_LE(outcome.estimate, 2 * smallest);
        const int chosen = outcome.chosenSteps;
        const std::string text = ScratchFolder::Read(base + "_genau.txt");
        EXPECT_NE(text.find(" zu N=" + std::to_string(chosen)), std::string::npos);
    }
}

// A request that is no positive number is refused before anything runs.
TEST(Accuracy, RefusesARequestThatIsNoPositiveNumber)
{
    const ScratchFolder folder;
    const EntryTexts t = DefaultEntryTexts(1);
    const RunSettings settings =
        ReadRunSettings(1, {"10", "1e-8", t.x0, t.xn, t.y0, t.yn, "10", "5", folder.File("genau")}).settings;
    Services services;
    RunEngine engine(services, services);
    for (double request : {0.0, -1e-6, double(NAN), double(INFINITY)}) {
        const AccuracyAdmission admission = engine.AdmitAccuracy(settings, request);
        ASSERT_TRUE(admission.refusal) << request;
        EXPECT_EQ(*admission.refusal, "Die Genauigkeit muss eine positive Zahl sein, etwa 1e-8. Es wurde nichts berechnet.");
        EXPECT_EQ(engine.Accuracy(admission).end, AccuracyOutcome::End::NotRun);
    }
    EXPECT_TRUE(folder.Contents().empty());
}

// Studies that used to claim an accuracy they had not reached, or to stop short of
// one within reach. Whatever a study ends with, "erreicht" stands only where the
// values of the file lie within the request (against the exact solution, or an
// independent shooting solution where there is none), its printed true error too.
TEST(Accuracy, NeverClaimsWhatTheFileDoesNotHold)
{
    struct Case {
        const char* name;
        int entry;
        const char* dgl;  // entry 6
        const char* exact;
        const char* interval[4];
        const char* n;
        const char* tol;
        double request;
        std::function<double(double, double, double)> f;  // without an exact solution
        bool reached;
        const char* reason;  // in the last line when not reached
    };
    const Case cases[] = {
        // A layer of width 0.01 that N = 20 does not resolve: the finer Start of
        // the first pair was worse than the estimate said.
        {"eps*y'' - y = 0 at eps = 1e-4, request 3e-5", 6, "y/1e-4",
         "(exp(-x/0.01) - exp((x-2)/0.01))/(1 - exp(-2/0.01))", {"0", "1", "1", "0"}, "20", "1e-8", 3e-5, nullptr,
         true, ""},
        {"eps*y'' - y = 0 at eps = 1e-5, request 1e-6", 6, "y/1e-5",
         "(exp(-x/sqrt(1e-5)) - exp((x-2)/sqrt(1e-5)))/(1 - exp(-2/sqrt(1e-5)))", {"0", "1", "1", "0"}, "20", "1e-8",
         1e-6, nullptr, true, ""},
        // The Newton error TOL leaves is the same in consecutive Starts.
        {"problem 1 with TOL 1e-2, request 1e-10", 1, nullptr, nullptr, {}, "20", "1e-2", 1e-10, nullptr, true, ""},
        {"y'' = 5 sinh(5y), TOL 1e-2, request 1e-8", 6, "5*sinh(5*y)", "", {"0", "1", "0", "1"}, "20", "1e-2", 1e-8,
         [](double, double y, double) { return 5 * std::sinh(5 * y); }, true, ""},
        // Below what doubles can hold of values near 17.
        {"problem 1, request 1e-15", 1, nullptr, nullptr, {}, "20", "1e-8", 1e-15, nullptr, false,
         "liegt unter dem, was die Rechnung mit doppelter Genauigkeit erreichen kann"},
        // Layers of width 1e-3 and 1e-4: h above the layer at first, the study
        // goes on until the series holds.
        {"eps*y'' + y' = 0 at eps = 1e-3, request 1e-8", 6, "-y'/1e-3", "1 + (1 - exp(-x/1e-3))/(1 - exp(-1/1e-3))",
         {"0", "1", "1", "2"}, "20", "1e-8", 1e-8, nullptr, true, ""},
        {"eps*y'' + y' = 0 at eps = 1e-4, request 1e-8", 6, "-y'/1e-4", "1 + (1 - exp(-x/1e-4))/(1 - exp(-1/1e-4))",
         {"0", "1", "1", "2"}, "20", "1e-8", 1e-8, nullptr, true, ""},
        // The first estimate lies far below the request: trusted at once.
        {"problem 1 from N = 50000, request 1e-3", 1, nullptr, nullptr, {}, "50000", "1e-8", 1e-3, nullptr, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder folder;
        const std::string base = folder.File("genau");
        const EntryTexts t = DefaultEntryTexts(c.entry);
        FieldTexts fields{c.n, c.tol, t.x0, t.xn, t.y0, t.yn, "30", "5", base};
        if (c.interval[0]) {
            fields.x0 = c.interval[0], fields.xn = c.interval[1];
            fields.y0 = c.interval[2], fields.yn = c.interval[3];
        }
        RunSettingsReading reading = ReadRunSettings(c.entry, fields);
        ASSERT_FALSE(reading.refusal);
        if (c.dgl) {
            const auto compiled = formulas::CompileTypedEquation(c.dgl, c.exact);
            ASSERT_TRUE(compiled.formulas);
            reading.settings.formulas = compiled.formulas;
        }
        const RunSettings& settings = reading.settings;
        Services services;
        RunEngine engine(services, services);
        const AccuracyOutcome& outcome = engine.Accuracy(engine.AdmitAccuracy(settings, c.request));
        const std::string& log = engine.Log();
        const std::string lastLine = log.substr(log.rfind("\r\n") + 2);
        ASSERT_EQ(outcome.end == AccuracyOutcome::End::Reached, c.reached) << log;
        if (!c.reached) {
            EXPECT_EQ(lastLine.rfind("Genauigkeit nicht erreicht: ", 0), 0u) << lastLine;
            EXPECT_NE(lastLine.find(c.reason), std::string::npos) << lastLine;
            continue;
        }
        EXPECT_EQ(lastLine.rfind("Genauigkeit erreicht: N=" + std::to_string(outcome.chosenSteps), 0), 0u);
        EXPECT_LE(outcome.estimate, c.request);
        if (!c.f) {
            EXPECT_LE(outcome.trueError, c.request);
        }
        // The file's values against the solution.
        const std::string text = ScratchFolder::Read(base + "_genau.txt");
        double largest = 0.0;
        std::size_t rows = 0;
        for (std::size_t at = 0; at < text.size() && text[at] != '\n'; at = text.find('\n', at) + 1, ++rows) {
            double x, value, exact;
            ASSERT_EQ(std::sscanf(text.c_str() + at, "%lf\t%lf\t%lf", &x, &value, &exact), 3);
            if (c.f)
                exact = ShootAt(c.f, settings.x0, settings.xn, settings.y0, settings.yn, x);
            largest = std::max(largest, std::fabs(value - exact));
        }
        EXPECT_EQ(rows, static_cast<std::size_t>(outcome.chosenSteps) + 1);
        EXPECT_LE(largest, c.request);
    }
}

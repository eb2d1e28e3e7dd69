// The analysis window's data: built from the dialog's outcomes through a recording
// view, checked against the files the commands wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "analysis_data.h"
#include "analysis_view.h"
#include "dialog_test_support.h"
#include "number_format.h"
#include "turning_curve.h"

namespace {
struct RecordingView : AnalysisView {
    bool open = false;
    int opens = 0;
    std::vector<AnalysisData> shown;
    void Open() override
    {
        open = true;
        ++opens;
    }
    bool IsOpen() const override { return open; }
    void Show(const AnalysisData& data) override { shown.push_back(data); }
};

struct AnalysisFixture : DialogFixture {
    RecordingView view;
    AnalysisFixture()
    {
        dialog.AttachAnalysisView(&view);
        Type(IDC_OUTPUT, Base());
    }
    void Run(int command, const std::string& n)
    {
        Type(IDC_N, n);
        window.Click(command);
    }
    const AnalysisData& Last() const { return view.shown.back(); }
};

// Column `column` of the blank-separated lines of a result file.
std::vector<double> FileColumn(const std::string& file, int column)
{
    std::vector<double> values;
    std::istringstream lines(ScratchFolder::Read(file));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        double value = 0.0;
        for (int k = 0; k <= column && fields >> value; ++k) {
        }
        values.push_back(value);
    }
    return values;
}

double LargestAbsolute(const std::vector<double>& values)
{
    double largest = 0.0;
    for (double value : values)
        largest = std::max(largest, std::fabs(value));
    return largest;
}

const AnalysisPlot* FindPlot(const AnalysisSection& section, const std::string& title)
{
    for (const AnalysisPlot& plot : section.plots)
        if (plot.title == title)
            return &plot;
    return nullptr;
}
}  // namespace

// Problem 1 with N = 20: the table's errors are the files' errors, and the observed
// orders are those of the method where a row has one on a grid twice as coarse.
TEST(AnalysisData, TableOfProblemOneWithTwentySteps)
{
    AnalysisFixture f;
    f.window.Click(IDC_ANALYSIS);
    f.Run(IDC_START, "20");
    ASSERT_TRUE(f.Last().extrapolation);
    const AnalysisSection& section = *f.Last().extrapolation;
    EXPECT_EQ(section.heading, "Start: Funktion 1 mit N = 20, 2N = 40 und 4N = 80 Schritten");
    ASSERT_EQ(section.rows.size(), 6u);

    // The errors as the files hold them (exact minus value, 12 decimals).
    const std::vector<double> fileErrors[6] = {
        FileColumn(f.Base() + "_3.txt", 1), FileColumn(f.Base() + "_3.txt", 2), FileColumn(f.Base() + "_3.txt", 3),
        FileColumn(f.Base() + "_2.txt", 1), FileColumn(f.Base() + "_2.txt", 2), FileColumn(f.Base() + "_2.txt", 3)};
    const struct {
        const char* solution;
        const char* grid;
        const char* refines;
        int expected;
        double order;  // 0: none
    } rows[] = {
        {"Y(N)", "20", "", 2, 0},       {"Y(2N)", "40", "Y(N)", 2, 2},          {"Y(4N)", "80", "Y(2N)", 2, 2},
        {"EXT1", "20 und 40", "", 4, 0}, {"EXT2", "40 und 80", "EXT1", 4, 4}, {"EXT3", "20, 40 und 80", "", 6, 0},
    };
    for (int r = 0; r < 6; ++r) {
        const AnalysisTableRow& row = section.rows[r];
        SCOPED_TRACE(row.solution);
        EXPECT_EQ(row.solution, rows[r].solution);
        EXPECT_EQ(row.grid, rows[r].grid);
        EXPECT_EQ(row.refines, rows[r].refines);
        EXPECT_EQ(row.expectedOrder, rows[r].expected);
        ASSERT_EQ(fileErrors[r].size(), 21u);
        ASSERT_TRUE(row.maxError);
        EXPECT_NEAR(*row.maxError, LargestAbsolute(fileErrors[r]), 1e-12);
        if (rows[r].order == 0) {
            EXPECT_FALSE(row.order);
            EXPECT_FALSE(row.ratio);
        } else {
            ASSERT_TRUE(row.order && row.ratio);
            EXPECT_NEAR(*row.order, rows[r].order, 0.05);
            EXPECT_DOUBLE_EQ(*row.ratio, *section.rows[r - 1].maxError / *row.maxError);
            EXPECT_DOUBLE_EQ(*row.order, std::log2(*row.ratio));
        }
    }
    // Each extrapolation gains on what it is built from.
    EXPECT_LT(*section.rows[3].maxError, *section.rows[1].maxError / 50);
    EXPECT_LT(*section.rows[5].maxError, *section.rows[4].maxError / 50);
    ASSERT_TRUE(section.estimatedOrder);
    EXPECT_NEAR(*section.estimatedOrder, 2.0, 0.05);

    // One error curve per solution at the 21 points of the N-step grid.
    const AnalysisPlot* errors = FindPlot(section, "Absolute Fehler der Lösungen über x");
    ASSERT_TRUE(errors);
    EXPECT_TRUE(errors->logY);
    ASSERT_EQ(errors->series.size(), 6u);
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(errors->series[r].label, rows[r].solution);
        ASSERT_EQ(errors->series[r].y.size(), 21u);
        for (std::size_t i = 0; i < 21; ++i)
            EXPECT_NEAR(errors->series[r].y[i], std::fabs(fileErrors[r][i]), 1e-12);
    }
    EXPECT_EQ(errors->xLow, 1.0);
    EXPECT_EQ(errors->xHigh, 3.0);

    EXPECT_TRUE(section.tableNotes.empty()) << "no error of N = 20 is near the rounding level";

    // The table as a report: the settings it ran with, the header, six rows with
    // missing values empty, the order from the three runs.
    const std::string text = ReportText(section, TableDialect::Tab);
    std::istringstream lines(text);
    std::string line;
    const std::string heading[] = {
        "Problem\tFunktion 1",
        "Gleichung\ty'' = (32 + 2x³ - y*y') / 8",
        "Intervall\tX0\t1\tXn\t3",
        "Randbedingungen\ty(X0) = Y0\t17\ty(Xn) = Yn\t" + FormatShortest(std::strtod(f.window.ItemText(IDC_YN).c_str(), nullptr)),
        "Schritte\tN\t20\t2N\t40\t4N\t80",
        "Toleranz\tTOL\t1e-08",
    };
    for (const std::string& expected : heading) {
        std::getline(lines, line);
        EXPECT_EQ(line, expected);
    }
    std::getline(lines, line);
    EXPECT_EQ(line, "Lösung\tGitter (Schritte)\tmax. Fehler\tverfeinert\tVerhältnis\tOrdnung p\terwartete Ordnung");
    std::getline(lines, line);
    EXPECT_EQ(line, "Y(N)\t20\t" + FormatScientific(*section.rows[0].maxError, 6) + "\t\t\t\t2");
    std::getline(lines, line);
    EXPECT_EQ(line, "Y(2N)\t40\t" + FormatScientific(*section.rows[1].maxError, 6) + "\tY(N)\t" +
                        FormatFixed(*section.rows[1].ratio, 3) + "\t" + FormatFixed(*section.rows[1].order, 3) + "\t2");
    for (int r = 2; r < 6; ++r)
        std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(line, "Ordnung aus den drei Läufen allein: p = log2(max|Y(N) - Y(2N)| / max|Y(2N) - Y(4N)|)\t" +
                        FormatFixed(*section.estimatedOrder, 3));
    EXPECT_FALSE(std::getline(lines, line));
    // Selected rows only, in the table's order.
    const std::string two = ReportText(section, {4, 1}, TableDialect::Tab);
    EXPECT_NE(two.find("\nY(2N)\t40\t"), std::string::npos);
    EXPECT_NE(two.find("\nEXT2\t40 und 80\t"), std::string::npos);
    EXPECT_EQ(two.find("\nY(N)\t"), std::string::npos);
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 10);
}

// After Berechne: the solution and the exact solution, the error on a log axis,
// the norm of every Newton step; the same numbers the run returned.
TEST(AnalysisData, ComputeShowsSolutionErrorAndStepNorms)
{
    AnalysisFixture f;
    f.Run(IDCANCEL, "20");
    EXPECT_TRUE(f.view.shown.empty()) << "a closed window is not updated";
    f.window.Click(IDC_ANALYSIS);
    ASSERT_EQ(f.view.shown.size(), 1u);
    EXPECT_FALSE(f.Last().extrapolation);
    ASSERT_TRUE(f.Last().compute);
    const AnalysisSection& section = *f.Last().compute;
    const RunOutcome& run = f.dialog.LastCompute().run;
    EXPECT_EQ(section.heading.rfind("Berechne: Funktion 1 mit N = 20 inneren Punkten, " + std::to_string(run.steps) +
                                        " Newton-Schritte, ",
                                    0),
              0u)
        << section.heading;
    EXPECT_TRUE(section.notes.empty());

    const AnalysisPlot* solution = FindPlot(section, "Lösung über x");
    const AnalysisPlot* error = FindPlot(section, "Absoluter Fehler über x");
    const AnalysisPlot* norms = FindPlot(section, "Norm von V je Newton-Schritt");
    ASSERT_TRUE(solution && error && norms);
    ASSERT_EQ(solution->series.size(), 2u);
    EXPECT_FALSE(solution->logY);
    EXPECT_TRUE(error->logY && norms->logY);
    for (std::size_t i = 0; i < run.points.size(); ++i) {
        EXPECT_EQ((*solution->series[0].x)[i], run.points[i].x);
        EXPECT_EQ(solution->series[0].y[i], run.points[i].computed);
        EXPECT_EQ(solution->series[1].y[i], run.points[i].exact);
        EXPECT_EQ(error->series[0].y[i], run.points[i].error);
    }
    EXPECT_EQ(norms->series[0].y, run.stepNorms);
    ASSERT_EQ(norms->series[0].x->size(), run.stepNorms.size());
    for (std::size_t k = 0; k < run.stepNorms.size(); ++k)
        EXPECT_EQ((*norms->series[0].x)[k], static_cast<double>(k + 1));
    EXPECT_TRUE(norms->series[0].markers);
    // The log axis spans whole decades around the errors it can show; Y0 = 17 is
    // exact, so the first point has error 0 and is left out, and said so.
    EXPECT_EQ(run.points[0].error, 0.0);
    EXPECT_EQ(error->notes.back(), "1 Punkt mit Fehler 0 (oder nicht endlich) fehlt auf der logarithmischen Achse.");
    // The range comes from the interior points: Yn's error (that of its digits,
    // about 10^-15) lies below it, the curve fills the plot.
    double smallestInterior = INFINITY;
    for (std::size_t i = 1; i + 1 < run.points.size(); ++i)
        smallestInterior = std::min(smallestInterior, run.points[i].error);
    EXPECT_GT(run.points.back().error, 0.0);
    EXPECT_LT(run.points.back().error, error->yLow);
    // The decade below as the nearest double ("1e-4"), which not every C library's pow gives.
    const std::string decade = "1e" + std::to_string(static_cast<int>(std::floor(std::log10(smallestInterior))));
    EXPECT_EQ(error->yLow, std::strtod(decade.c_str(), nullptr));
    EXPECT_GE(error->yHigh, run.maxError);
    EXPECT_EQ(std::log10(error->yHigh), std::round(std::log10(error->yHigh)));
    EXPECT_EQ(std::log10(norms->yLow), std::round(std::log10(norms->yLow)));
    // The Newton plot shows the tolerance the norms had to reach, inside its range.
    ASSERT_TRUE(norms->referenceY);
    EXPECT_EQ(*norms->referenceY, 1e-8);
    EXPECT_EQ(norms->referenceLabel, "TOL");
    EXPECT_LE(norms->yLow, 1e-8);
    EXPECT_LE(run.stepNorms.back(), 1e-8);

    // A Start that follows adds its section and keeps this one.
    f.Run(IDC_START, "10");
    ASSERT_EQ(f.view.shown.size(), 2u);
    EXPECT_EQ(f.Last().compute, f.view.shown[0].compute) << "the Compute section is not rebuilt";
    EXPECT_TRUE(f.Last().extrapolation);
    f.window.Click(IDC_ANALYSIS);
    EXPECT_EQ(f.view.opens, 2);
    EXPECT_EQ(f.Last().extrapolation, f.view.shown[1].extrapolation);
}

// A run that did not converge draws no curve and says why; its step norms, which
// are valid, still show. A Start whose run fails shows no table.
TEST(AnalysisData, ARunThatDidNotConvergeDrawsNoCurve)
{
    AnalysisFixture f;
    f.window.Click(IDC_ANALYSIS);
    f.Type(IDC_ITMAX, "2");
    f.Run(IDCANCEL, "20");
    const AnalysisSection& compute = *f.Last().compute;
    ASSERT_EQ(compute.notes.size(), 1u);
    EXPECT_EQ(compute.notes[0], "Keine Kurve: die Toleranz wurde in 2 Newton-Schritten nicht erreicht.");
    ASSERT_EQ(compute.plots.size(), 1u);
    EXPECT_EQ(compute.plots[0].title, "Norm von V je Newton-Schritt");
    EXPECT_EQ(compute.plots[0].series[0].y, f.dialog.LastCompute().run.stepNorms);

    f.Run(IDC_START, "10");
    const AnalysisSection& start = *f.Last().extrapolation;
    EXPECT_TRUE(start.plots.empty());
    EXPECT_TRUE(start.rows.empty());
    EXPECT_FALSE(start.estimatedOrder);
    ASSERT_EQ(start.notes.size(), 2u);
    EXPECT_EQ(start.notes[0], "Keine Auswertung: der Lauf mit N = 10 Schritten hat nicht konvergiert.");
    EXPECT_EQ(start.notes[1], "Keine Kurve: die Toleranz wurde in 2 Newton-Schritten nicht erreicht.");

    // ITMAX 0: no step at all, nothing to plot.
    f.Type(IDC_ITMAX, "0");
    f.Run(IDCANCEL, "20");
    EXPECT_TRUE(f.Last().compute->plots.empty());
    EXPECT_EQ(f.Last().compute->notes.at(0).rfind("Keine Kurve: der Lauf hat keinen Newton-Schritt getan", 0), 0u);
}

// Without an exact solution: no errors and no observed orders, but the order
// estimated from the three runs alone, from the largest differences (not from
// the differences point by point).
TEST(AnalysisData, OrderEstimatedWithoutAnExactSolution)
{
    AnalysisFixture f;
    f.Run(IDC_START, "20");
    AnalysisContext context{"Funktion 1", 20, false};
    const AnalysisSection section = AnalyseExtrapolation(f.dialog.LastExtrapolation(), context);
    EXPECT_TRUE(section.plots.empty());
    ASSERT_EQ(section.rows.size(), 6u);
    for (const AnalysisTableRow& row : section.rows)
        EXPECT_FALSE(row.maxError || row.ratio || row.order) << row.solution;
    EXPECT_EQ(section.rows[2].grid, "80");
    ASSERT_TRUE(section.estimatedOrder);
    EXPECT_NEAR(*section.estimatedOrder, 2.0, 0.05);
    const std::string csv = ReportText(section, TableDialect::Csv);
    EXPECT_NE(csv.find("\r\nY(N),20,,,,,2\r\n"), std::string::npos);

    // Differences 0, 8, -1 and 0.5, -1, 0.25: the largest are 8 and 1, so p = 3,
    // although no point has a ratio of 8.
    RichardsonTable table;
    table.Resize(2);
    table.y4N = {1.0, 1.0, 1.0};
    table.y2N = {1.5, 0.0, 1.25};
    table.yN = {1.5, 8.0, 0.25};
    ASSERT_TRUE(EstimatedOrder(table));
    EXPECT_DOUBLE_EQ(*EstimatedOrder(table), 3.0);
    // Runs that agree leave nothing to estimate from.
    table.yN = table.y2N = table.y4N;
    EXPECT_FALSE(EstimatedOrder(table));
}

// A typed exact solution that is nan at every grid point is none: no error plot,
// no error in the table, the note that says so.
TEST(AnalysisData, AnExactSolutionNowhereFiniteIsNone)
{
    AnalysisFixture f;
    f.window.SelectListEntry(IDC_PROBLEM_LIST, kOwnEquationProblem - 1);
    f.Type(IDC_OUTPUT, f.Base());
    f.Type(IDC_EXACT, "sqrt(-1 - x^2)");
    const AnalysisContext context{"Funktion 6 (eigene)", 10, true};  // one was typed
    f.Run(IDCANCEL, "10");
    const AnalysisSection compute = AnalyseCompute(f.dialog.LastCompute(), context);
    EXPECT_EQ(compute.plots.size(), 2u) << "the solution and the step norms, no error plot";
    EXPECT_NE(std::find(compute.notes.begin(), compute.notes.end(), NoExactSolutionNote()), compute.notes.end());
    f.Run(IDC_START, "10");
    const AnalysisSection start = AnalyseExtrapolation(f.dialog.LastExtrapolation(), context);
    EXPECT_TRUE(start.plots.empty());
    ASSERT_EQ(start.rows.size(), 6u);
    for (const AnalysisTableRow& row : start.rows)
        EXPECT_FALSE(row.maxError) << row.solution;
}

// The reduction keeps, in every pixel column, the lowest and the highest point,
// at most four points, in the order of the curve; the axis leaves out what it
// cannot show.
TEST(AnalysisData, CurveReductionKeepsEveryColumnsExtremes)
{
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (const bool descending : {false, true}) {
        for (const int columns : {1, 7, 640}) {
            const std::size_t count = 100000;
            std::vector<double> x(count), y(count);
            for (std::size_t i = 0; i < count; ++i) {
                x[i] = descending ? 3.0 - 2.0 * i / (count - 1) : 1.0 + 2.0 * i / (count - 1);
                y[i] = std::sin(x[i] * 5) + noise(random) * 0.1;
            }
            const std::vector<PlotPoint> reduced = ReduceCurve(x, y, 1.0, 3.0, columns, false);
            SCOPED_TRACE(testing::Message() << "columns " << columns << (descending ? " descending" : ""));
            std::vector<double> low(columns, INFINITY), high(columns, -INFINITY);
            for (std::size_t i = 0; i < count; ++i) {
                const int c = CurveColumn(x[i], 1.0, 3.0, columns);
                low[c] = std::min(low[c], y[i]);
                high[c] = std::max(high[c], y[i]);
            }
            std::vector<double> keptLow(columns, INFINITY), keptHigh(columns, -INFINITY);
            std::vector<int> kept(columns, 0);
            std::size_t next = 0;  // the reduced points are a subsequence of the curve
            for (const PlotPoint& point : reduced) {
                while (next < count && !(x[next] == point.x && y[next] == point.y))
                    ++next;
                ASSERT_LT(next, count);
                ++next;
                const int c = CurveColumn(point.x, 1.0, 3.0, columns);
                keptLow[c] = std::min(keptLow[c], point.y);
                keptHigh[c] = std::max(keptHigh[c], point.y);
                ++kept[c];
            }
            EXPECT_EQ(keptLow, low);
            EXPECT_EQ(keptHigh, high);
            EXPECT_LE(*std::max_element(kept.begin(), kept.end()), 4);
            EXPECT_EQ(reduced.front(), (PlotPoint{x.front(), y.front()}));
            EXPECT_EQ(reduced.back(), (PlotPoint{x.back(), y.back()}));
        }
    }
    // On a log axis zeros, negatives and NaNs are left out; the rest stays.
    const std::vector<double> x = {0, 1, 2, 3, 4, 5};
    const std::vector<double> y = {0.0, 1e-3, -1.0, NAN, INFINITY, 1e-5};
    EXPECT_EQ(ReduceCurve(x, y, 0, 5, 100, true), (std::vector<PlotPoint>{{1, 1e-3}, {5, 1e-5}}));
    EXPECT_EQ(ReduceCurve(x, y, 0, 5, 100, false), (std::vector<PlotPoint>{{0, 0}, {1, 1e-3}, {2, -1}, {5, 1e-5}}));
}

// A run of more points than a screen can show keeps its curves reduced where the
// points lie: every column of the kept resolution has its extremes, the x axis
// spans the whole grid, and the log axis's note counts every point it leaves out.
TEST(AnalysisData, ALargeRunKeepsItsCurvesReduced)
{
    const std::size_t count = 300001;
    ComputeOutcome outcome;
    outcome.run.end = RunEnd::Written;
    outcome.run.interiorPoints = static_cast<int>(count) - 2;
    outcome.run.points.resize(count);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    double largestError = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        ResultPoint& point = outcome.run.points[i];
        point.x = 1.0 + 2.0 * static_cast<double>(i) / static_cast<double>(count - 1);
        point.exact = std::sin(point.x);
        point.computed = point.exact + 1e-3 * noise(random);
        // Zero errors at both ends and at every 1000th point: the log axis leaves them out.
        point.error = (i == 0 || i + 1 == count || i % 1000 == 0) ? 0.0 : std::fabs(point.computed - point.exact);
        largestError = std::max(largestError, point.error);
    }
    const AnalysisSection section = AnalyseCompute(outcome, {"Funktion 1", outcome.run.interiorPoints, true});
    ASSERT_GE(section.plots.size(), 2u);
    const AnalysisPlot& solution = section.plots[0];
    const AnalysisPlot& errors = section.plots[1];
    for (const AnalysisPlot* plot : {&solution, &errors}) {
        EXPECT_EQ(plot->xLow, 1.0);
        EXPECT_EQ(plot->xHigh, 3.0);
        for (const AnalysisSeries& series : plot->series)
            EXPECT_LE(series.y.size(), 4u * 16384u + 4u * 8u) << series.label;  // eight parts meet in seven columns
    }
    ASSERT_EQ(solution.series.size(), 2u);
    const std::vector<double>& kept = errors.series[0].y;
    EXPECT_EQ(*std::max_element(kept.begin(), kept.end()), largestError);
    const std::vector<double>& computed = solution.series[0].y;
    double lowest = outcome.run.points[0].computed;
    for (const ResultPoint& point : outcome.run.points)
        lowest = std::min(lowest, point.computed);
    EXPECT_EQ(*std::min_element(computed.begin(), computed.end()), lowest);
    EXPECT_NE(std::find(errors.notes.begin(), errors.notes.end(),
                        "301 Punkte mit Fehler 0 (oder nicht endlich) fehlen auf der logarithmischen Achse."),
              errors.notes.end());
}

// Just below and just above the size from which curves are kept reduced, the
// same run gives the same plots but for the kept points: ranges from the interior
// points (a tiny boundary error outside them), notes, the Newton plot's TOL.
TEST(AnalysisData, WholeAndReducedCurvesGiveTheSamePlots)
{
    auto outcome = [](std::size_t count) {
        ComputeOutcome result;
        result.run.end = RunEnd::Written;
        result.run.interiorPoints = static_cast<int>(count) - 2;
        result.run.stepNorms = {3.0, 0.02, 4e-9};
        result.run.points.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            ResultPoint& point = result.run.points[i];
            point.x = 1.0 + 2.0 * static_cast<double>(i) / static_cast<double>(count - 1);
            point.exact = point.x * point.x;
            point.error = 1e-6 * (1.0 + std::sin(3.0 * point.x)) + 1e-7;  // 1e-7 ... 2.1e-6 inside
            point.computed = point.exact + point.error;
            result.run.maxError = std::max(result.run.maxError, point.error);
        }
        result.run.points.front().error = 0.0;    // left out on the log axis
        result.run.points.back().error = 3e-16;  // below the interior's range
        return result;
    };
    AnalysisContext context("Funktion 1", 0, true);
    context.tol = 1e-8;
    const AnalysisSection whole = AnalyseCompute(outcome(65536), context);
    const AnalysisSection reduced = AnalyseCompute(outcome(65537), context);
    ASSERT_EQ(whole.plots.size(), 3u);
    ASSERT_EQ(reduced.plots.size(), 3u);
    EXPECT_EQ(whole.plots[0].series[0].y.size(), 65536u) << "kept whole";
    EXPECT_LT(reduced.plots[0].series[0].y.size(), 65537u) << "kept reduced";
    for (std::size_t p = 0; p < 3; ++p) {
        const AnalysisPlot &a = whole.plots[p], &b = reduced.plots[p];
        SCOPED_TRACE(a.title);
        EXPECT_EQ(a.title, b.title);
        EXPECT_EQ(a.notes, b.notes);
        EXPECT_EQ(a.series.size(), b.series.size());
        EXPECT_EQ(a.xLow, b.xLow);
        EXPECT_EQ(a.xHigh, b.xHigh);
        EXPECT_EQ(a.yLow, b.yLow);
        EXPECT_EQ(a.yHigh, b.yHigh);
        EXPECT_EQ(a.referenceY, b.referenceY);
    }
    const AnalysisPlot& errors = whole.plots[1];
    EXPECT_EQ(errors.yLow, 1e-7);
    EXPECT_EQ(errors.yHigh, 1e-5);
    EXPECT_EQ(errors.notes.back(), "1 Punkt mit Fehler 0 (oder nicht endlich) fehlt auf der logarithmischen Achse.");
    EXPECT_EQ(whole.plots[2].referenceY, 1e-8);
    EXPECT_EQ(whole.plots[2].yLow, 1e-9);
}

TEST(AnalysisData, AxisTicks)
{
    auto values = [](const std::vector<AxisTick>& ticks) {
        std::vector<std::string> labels;
        for (const AxisTick& tick : ticks)
            labels.push_back(tick.label);
        return labels;
    };
    using L = std::vector<std::string>;
    EXPECT_EQ(values(LinearTicks(1.0, 3.0, 5)), (L{"1.0", "1.5", "2.0", "2.5", "3.0"}));
    EXPECT_EQ(values(LinearTicks(-0.07, 0.12, 4)), (L{"-0.05", "0.00", "0.05", "0.10"}));
    EXPECT_EQ(values(LinearTicks(13.9, 17.4, 6)), (L{"14", "15", "16", "17"}));
    EXPECT_EQ(values(LinearTicks(0.0, 1e6, 5)), (L{"0", "200000", "400000", "600000", "800000", "1000000"}));
    EXPECT_TRUE(LinearTicks(2.0, 2.0, 5).empty());
    EXPECT_EQ(values(LinearTicks(1.0, 4.0, 8, true)), (L{"1", "2", "3", "4"}));
    EXPECT_EQ(values(LinearTicks(0.5, 1.5, 8, true)), (L{"1"}));
    EXPECT_EQ(values(LogTicks(1e-8, 1e-2, 10)), (L{"-8", "-7", "-6", "-5", "-4", "-3", "-2"}));
    EXPECT_EQ(values(LogTicks(1e-16, 1e1, 6)), (L{"-16", "-13", "-10", "-7", "-4", "-1"}));
    EXPECT_EQ(LogTicks(1e-16, 1e1, 6)[1].value, 1e-13);
    EXPECT_TRUE(LogTicks(0.0, 1.0, 5).empty());
}

// The window changes nothing the dialog does: the same log and files with it open.
TEST(AnalysisData, TheOpenWindowChangesNothingTheDialogDoes)
{
    AnalysisFixture withView;
    DialogFixture without;
    without.Type(IDC_OUTPUT, withView.Base());
    withView.window.Click(IDC_ANALYSIS);
    for (int command : {IDCANCEL, IDC_START}) {
        withView.Run(command, "10");
        const std::map<std::string, std::string> files = withView.folder.Contents();
        without.Type(IDC_N, "10");
        without.window.Click(command);
        EXPECT_EQ(withView.Log(), without.Log());
        EXPECT_EQ(without.folder.Contents().size(), 0u);
        EXPECT_EQ(withView.folder.Contents(), files);
        EXPECT_EQ(withView.DrawEnabled(), without.DrawEnabled());
        EXPECT_EQ(withView.PictureShown(), without.PictureShown());
        EXPECT_EQ(withView.window.messages, without.window.messages);
    }
    EXPECT_EQ(withView.view.shown.size(), 3u);
}
// An observed order from errors at the rounding level says nothing about the
// method: such rows are marked and named in a note; orders from errors above it,
// also close to it, are not.
TEST(AnalysisData, OrdersAtTheRoundingLevelAreMarked)
{
    const struct {
        int problem;  // index in the list
        const char* n;
        std::vector<std::string> marked;
    } cases[] = {
        {1, "2000", {"EXT2"}},  // EXT1 and EXT2 both at 8.9e-16: order 0.000
        {2, "100", {}},         // EXT2 at 5.7e-14, order 4.000
        {4, "500", {}},         // EXT2 at 3.3e-13, order 4.000
        {0, "20", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "problem " << c.problem + 1 << ", N = " << c.n);
        AnalysisFixture f;
        f.window.SelectListEntry(IDC_PROBLEM_LIST, c.problem);
        f.Type(IDC_OUTPUT, f.Base());  // an entry chosen sets the default base
        f.window.Click(IDC_ANALYSIS);
        f.Run(IDC_START, c.n);
        ASSERT_TRUE(f.Last().extrapolation);
        const AnalysisSection& section = *f.Last().extrapolation;
        ASSERT_EQ(section.rows.size(), 6u);
        std::vector<std::string> marked;
        for (const AnalysisTableRow& row : section.rows) {
            if (row.roundingLevel)
                marked.push_back(row.solution);
            if (row.refines.empty()) {
                EXPECT_FALSE(row.roundingLevel) << row.solution;
            } else if (!row.roundingLevel) {
                EXPECT_NEAR(*row.order, row.expectedOrder, 0.1) << row.solution;
            }
        }
        EXPECT_EQ(marked, c.marked);
        if (c.marked.empty()) {
            EXPECT_TRUE(section.tableNotes.empty());
            continue;
        }
        ASSERT_EQ(section.tableNotes.size(), 1u);
        EXPECT_EQ(section.tableNotes[0],
                  "Ordnung p ohne Aussage bei EXT2: die verglichenen Fehler liegen auf dem Rundungsniveau (unter 4 · ε · "
                  "max|y| · √n für n Schritte), ihr Verhältnis misst die Rundung, nicht das Verfahren.");
        // The note goes with the table into a report.
        EXPECT_NE(ReportText(section, TableDialect::Csv).find("\r\n\"Ordnung p ohne Aussage bei EXT2:"), std::string::npos);
    }
}

// Fields that hold a separator, a quote or a line end are quoted, quotes doubled;
// the CSV rows are padded to one length; the German variant writes numbers, and
// only numbers, with a decimal comma.
TEST(AnalysisData, DelimitedTextQuotesWhereNeeded)
{
    const std::vector<std::vector<TableCell>> rows = {
        {{"a,b", false}, {"3.5", true}, {"x;y", false}, {"sagt \"ja\"", false}, {"zwei\nZeilen", false}},
        {{"Lösung", false}, {"1.5 und 2.5", false}}};
    const struct {
        TableDialect dialect;
        std::string text;
    } cases[] = {
        {TableDialect::Tab, "a,b\t3.5\tx;y\t\"sagt \"\"ja\"\"\"\t\"zwei\nZeilen\"\nLösung\t1.5 und 2.5\n"},
        {TableDialect::Csv, "\"a,b\",3.5,x;y,\"sagt \"\"ja\"\"\",\"zwei\nZeilen\"\r\nLösung,1.5 und 2.5,,,\r\n"},
        {TableDialect::GermanCsv,
         "\xEF\xBB\xBF" "a,b;3,5;\"x;y\";\"sagt \"\"ja\"\"\";\"zwei\nZeilen\"\r\nLösung;1.5 und 2.5;;;\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DelimitedText(rows, c.dialect), c.text) << static_cast<int>(c.dialect);
}

// After Genauigkeit: a row per Start it made, each the table a Start on that N
// builds (so the same errors as Start), the orders between successive rows, and
// the errors over h on log-log axes beside lines of slope 2, 4 and 6.
TEST(AnalysisData, StudyOfGenauigkeitOnProblemOne)
{
    AnalysisFixture f;
    f.window.Click(IDC_ANALYSIS);
    f.Type(IDC_ACCURACY, "1e-9");
    f.Run(IDC_ACCURACY_RUN, "10");
    ASSERT_TRUE(f.Last().accuracy);
    const AnalysisSection study = *f.Last().accuracy;
    const AccuracyOutcome& outcome = f.dialog.LastAccuracy();
    ASSERT_GE(outcome.levels.size(), 3u);
    ASSERT_EQ(study.studyRows.size(), outcome.levels.size());
    const int last = outcome.levels.back().steps;
    EXPECT_EQ(study.heading, "Genauigkeit 1e-09: Funktion 1 mit N = 10 bis " + std::to_string(last) + " Schritten");
    EXPECT_FALSE(study.studyEstimates);
    EXPECT_TRUE(study.tableNotes.empty());

    for (std::size_t r = 0; r < study.studyRows.size(); ++r) {
        const StudyRow& row = study.studyRows[r];
        SCOPED_TRACE(row.steps);
        EXPECT_EQ(row.steps, 10 << r);
        EXPECT_DOUBLE_EQ(row.h, 2.0 / row.steps);
        // Start on the same N: its rows Y(N), EXT1, EXT2, EXT3 are the study's columns.
        f.Run(IDC_START, std::to_string(row.steps));
        const AnalysisSection& start = *f.Last().extrapolation;
        const std::size_t startRows[] = {0, 3, 4, 5};
        for (int k = 0; k < kAccuracyColumns; ++k) {
            ASSERT_TRUE(row.values[k]);
            EXPECT_EQ(*row.values[k], *start.rows[startRows[k]].maxError) << k;
            EXPECT_EQ(row.orders[k].has_value(), r > 0 && *row.values[k] > 0.0) << k;
        }
    }
    // The orders of the method while the errors are well above the rounding level,
    // EXT3's too, which one Start cannot show.
    const StudyRow& second = study.studyRows[1];
    const double expected[] = {2.0, 4.0, 4.0, 6.0};
    for (int k = 0; k < kAccuracyColumns; ++k)
        EXPECT_NEAR(*second.orders[k], expected[k], 0.3) << k;
    EXPECT_DOUBLE_EQ(*second.orders[3], std::log2(*study.studyRows[0].values[3] / *second.values[3]));

    ASSERT_EQ(study.plots.size(), 1u);
    const AnalysisPlot& plot = study.plots[0];
    EXPECT_TRUE(plot.logX && plot.logY && plot.hasRange);
    EXPECT_EQ(plot.xLabel, "h");
    ASSERT_EQ(plot.series.size(), 7u);
    const char* const labels[] = {"Y", "EXT1", "EXT2", "EXT3", "Steigung 2", "Steigung 4", "Steigung 6"};
    for (int s = 0; s < 7; ++s) {
        EXPECT_EQ(plot.series[s].label, labels[s]);
        ASSERT_EQ(plot.series[s].y.size(), study.studyRows.size());
        ASSERT_EQ(plot.series[s].x->size(), study.studyRows.size());
        for (std::size_t r = 0; r < study.studyRows.size(); ++r)
            EXPECT_EQ((*plot.series[s].x)[r], study.studyRows[r].h);
    }
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(plot.series[s].y[0], *study.studyRows[0].values[s]);
    // Each reference line starts a factor 8 under its column's coarsest value (beside
    // the data, not on it) and falls by 2^p per halving.
    const int slopes[] = {2, 4, 6}, anchors[] = {0, 1, 3};
    for (int s = 0; s < 3; ++s) {
        const std::vector<double>& line = plot.series[4 + s].y;
        EXPECT_TRUE(plot.series[4 + s].dashed);
        EXPECT_EQ(line[0], *study.studyRows[0].values[anchors[s]] / 8.0);
        EXPECT_NEAR(line[0] / line[1], std::pow(2.0, slopes[s]), 1e-9 * std::pow(2.0, slopes[s]));
    }
    // Decades around the data: h from 0.2 down to 2 / last.
    EXPECT_EQ(plot.xHigh, 1.0);
    EXPECT_LE(plot.xLow, 2.0 / last);
    EXPECT_GT(plot.xLow, 0.2 / last);

    // The table as a report: the settings, the header, a row per Start.
    const std::string text = ReportText(study, TableDialect::Tab);
    EXPECT_NE(text.find("\nSchritte\tvon N\t10\tbis N\t" + std::to_string(last) + "\nGenauigkeit\t1e-09\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nN\th\tmax. Fehler Y\tOrdnung Y\tmax. Fehler EXT1\tOrdnung EXT1\tmax. Fehler EXT2\t"
                        "Ordnung EXT2\tmax. Fehler EXT3\tOrdnung EXT3\n10\t2.000000e-01\t" +
                        FormatScientific(*study.studyRows[0].values[0], 6) + "\t\t"),
              std::string::npos);
    EXPECT_NE(text.find("\n20\t1.000000e-01\t" + FormatScientific(*second.values[0], 6) + "\t" +
                        FormatFixed(*second.orders[0], 3) + "\t"),
              std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8 + static_cast<long>(study.studyRows.size()));
    const std::string german = ReportText(study, {1}, TableDialect::GermanCsv);
    EXPECT_EQ(german.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE(german.find("\r\n20;1,000000e-01;"), std::string::npos);
    EXPECT_EQ(german.find("\r\n10;"), std::string::npos);
    EXPECT_NE(ReportText(study, TableDialect::Csv).find("\r\n10,2.000000e-01,"), std::string::npos);
    EXPECT_EQ(SectionCaption(study)[1].find("N = 10 bis " + std::to_string(last) + " Schritte, Genauigkeit 1e-09"),
              SectionCaption(study)[1].find("N = 10 bis"));
}

// Without an exact solution the columns hold the estimates from the runs, the
// last Start none; a refused Genauigkeit builds none.
TEST(AnalysisData, StudyWithoutAnExactSolutionShowsEstimates)
{
    AnalysisFixture f;
    f.Type(IDC_ACCURACY, "1e-7");
    f.Run(IDC_ACCURACY_RUN, "10");
    const AccuracyOutcome& outcome = f.dialog.LastAccuracy();
    ASSERT_GE(outcome.levels.size(), 2u);
    AnalysisContext context{"Funktion 1", 10, false};
    context.xn = 2.0;
    const AnalysisSection study = AnalyseAccuracy(outcome, context);
    EXPECT_TRUE(study.studyEstimates);
    ASSERT_EQ(study.tableNotes.size(), 1u);
    EXPECT_EQ(study.plots.at(0).title, "Geschätzter Fehler über die Schrittweite h");
    for (std::size_t r = 0; r < study.studyRows.size(); ++r) {
        const bool lastRow = r + 1 == study.studyRows.size();
        for (int k = 0; k < kAccuracyColumns; ++k) {
            ASSERT_EQ(study.studyRows[r].values[k].has_value(), !lastRow) << r << " " << k;
            if (!lastRow) {
                EXPECT_EQ(*study.studyRows[r].values[k], outcome.levels[r].estimates[k]);
            }
        }
    }
    // The last row has no estimate: its points are left out of the log axes; with a
    // single row of estimates the plot says why it draws no slope.
    std::vector<std::string> notes;
    if (study.studyRows.size() == 2)
        notes.push_back(analysis_text::kOneStepNoSlope);
    notes.push_back(LeftOutNote("Schätzung", 4));
    EXPECT_EQ(study.plots[0].notes, notes);
    if (study.studyRows.size() == 2) {
        EXPECT_TRUE(study.plots[0].hasRange);
        EXPECT_EQ(study.plots[0].series.size(), 4u) << "no reference line through one h";
    }
    EXPECT_NE(ReportText(study, TableDialect::Csv).find("\r\nN,h,Schätzung Y,Ordnung Y,"), std::string::npos);

    // An accuracy the field refuses runs nothing and shows no study.
    AnalysisFixture refused;
    refused.window.Click(IDC_ANALYSIS);
    refused.Type(IDC_ACCURACY, "x");
    refused.Run(IDC_ACCURACY_RUN, "10");
    ASSERT_FALSE(refused.view.shown.empty());
    EXPECT_FALSE(refused.Last().accuracy);
}

namespace {
AnalysisContext BratuContext()
{
    AnalysisContext context("Funktion 6 (eigene)", 100, false);
    context.equation = "-lambda*exp(y)";
    context.x0 = 0.0;
    context.xn = 1.0;
    context.tol = 1e-10;
    return context;
}
}  // namespace

// The curve's page: max |y| over the parameter through every point in order, the
// axis spanning the turn (beyond both ends of the curve), the turning point marked
// alone with its parameter beside it; the table and report of the points and the
// turning point with the settings and how it ended.
TEST(AnalysisData, ContinuationDrawsTheCurveThroughItsTurn)
{
    const ContinuationOutcome outcome = TurningCurve();
    const AnalysisSection section = AnalyseContinuation(outcome, BratuContext());
    EXPECT_EQ(section.heading, "Fortsetzung: Funktion 6 (eigene), lambda von 0 bis 3.6 mit N = 100 inneren Punkten: "
                               "9 Punkte, 1 Umkehrpunkt, 12.500 ms");
    EXPECT_EQ(section.notes, (std::vector<std::string>{"Ende: lambda hat [0, 3.6] verlassen."}));
    ASSERT_EQ(section.plots.size(), 1u);
    const AnalysisPlot& plot = section.plots[0];
    EXPECT_EQ(plot.title, "Lösungskurve: max |y| über lambda");
    EXPECT_EQ(plot.xLabel, "lambda");
    EXPECT_EQ(plot.yLabel, "max |y|");
    EXPECT_FALSE(plot.logX || plot.logY);
    ASSERT_EQ(plot.series.size(), 2u);
    const AnalysisSeries& curve = plot.series[0];
    EXPECT_TRUE(curve.line);
    ASSERT_EQ(curve.y.size(), outcome.points.size());
    for (std::size_t i = 0; i < outcome.points.size(); ++i) {
        EXPECT_EQ((*curve.x)[i], outcome.points[i].parameter);
        EXPECT_EQ(curve.y[i], outcome.points[i].maxAbs);
    }
    const AnalysisSeries& turns = plot.series[1];
    EXPECT_FALSE(turns.line);
    EXPECT_TRUE(turns.markers);
    EXPECT_EQ(*turns.x, std::vector<double>{3.513831});
    EXPECT_EQ(turns.y, std::vector<double>{1.3863});
    EXPECT_EQ(turns.pointLabels, std::vector<std::string>{"lambda = 3.513831"});
    EXPECT_EQ(plot.notes, std::vector<std::string>{"Umkehrpunkt bei lambda = 3.513831 (max |y| = 1.386300)"});
    // Both ends of the curve lie near lambda = 0: the axis covers the turn, and
    // a little beyond so that its mark shows whole.
    ASSERT_TRUE(plot.hasRange);
    EXPECT_LT(plot.xLow, -0.1);
    EXPECT_GT(plot.xHigh, 3.513831);
    EXPECT_LT(plot.xHigh, 3.7);
    EXPECT_LT(plot.yLow, 0.0);
    EXPECT_GT(plot.yHigh, 7.5);

    const std::vector<std::vector<TableCell>> rows = SectionTableRows(section);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[5], (std::vector<TableCell>{
                           {"6", true}, {"3.400000000000", true}, {"1.700000000000", true}, {"5", true}}));
    EXPECT_EQ(rows[9], (std::vector<TableCell>{
                           {"Umkehrpunkt 1", false}, {"3.513831000000", true}, {"1.386300000000", true}, {"", true}}));
    EXPECT_EQ(ReportText(section, {5, 9}, TableDialect::Tab),
              "Problem\tFunktion 6 (eigene)\n"
              "Gleichung\ty'' = -lambda*exp(y)\n"
              "Intervall\tX0\t0\tXn\t1\n"
              "Randbedingungen\ty(X0) = Y0\t0\ty(Xn) = Yn\t0\n"
              "Innere Punkte\tN\t100\n"
              "Toleranz\tTOL\t1e-10\n"
              "Fortsetzung\tlambda\tvon\t0\tbis\t3.6\n"
              "Punkt\tlambda\tmax |y|\tNewton-Schritte\n"
              "6\t3.400000000000\t1.700000000000\t5\n"
              "Umkehrpunkt 1\t3.513831000000\t1.386300000000\t\n"
              "Ende: lambda hat [0, 3.6] verlassen.\n");
    const std::string german = ReportText(section, TableDialect::GermanCsv);
    EXPECT_NE(german.find("\r\n9;-0,100000000000;7,500000000000;5;;\r\n"), std::string::npos);
    EXPECT_EQ(SectionCaption(section).back(),
              "auf [0, 1], y(0) = 0, y(1) = 0; N = 100 innere Punkte, TOL = 1e-10; Fortsetzung lambda von 0 bis 3.6");
}

// An upper branch that grows without bound as the parameter falls: max |y| spans
// more than two decades, and the curve is drawn once more over a log axis, where
// the turn is not squeezed into the bottom; its start at max |y| = 0 is left out
// there, with a note.
TEST(AnalysisData, ContinuationOverManyDecadesAlsoOnALogAxis)
{
    ContinuationOutcome outcome = TurningCurve();
    outcome.points.push_back({1e-20, 113.0, 3});
    const AnalysisSection section = AnalyseContinuation(outcome, BratuContext());
    ASSERT_EQ(section.plots.size(), 2u);
    EXPECT_FALSE(section.plots[0].logY);
    const AnalysisPlot& logarithmic = section.plots[1];
    EXPECT_EQ(logarithmic.title, "Lösungskurve: max |y| über lambda, logarithmisch");
    EXPECT_TRUE(logarithmic.logY);
    EXPECT_EQ(logarithmic.yLow, 0.1);
    EXPECT_EQ(logarithmic.yHigh, 1000.0);
    EXPECT_EQ(logarithmic.xLow, section.plots[0].xLow);
    EXPECT_EQ(logarithmic.xHigh, section.plots[0].xHigh);
    ASSERT_EQ(logarithmic.series.size(), 2u);
    EXPECT_EQ(logarithmic.series[1].pointLabels, std::vector<std::string>{"lambda = 3.513831"});
    EXPECT_EQ(logarithmic.notes,
              std::vector<std::string>{"1 Punkt mit max |y| 0 (oder nicht endlich) fehlt auf der logarithmischen Achse."});
}

// How a continuation ended: a line each; without points no plot and no table, a
// curve without a turn says so, an unwritten file is named.
TEST(AnalysisData, ContinuationSaysHowItEnded)
{
    using End = ContinuationOutcome::End;
    const struct {
        End end;
        bool points;
        bool fileWritten;
        std::vector<std::string> notes;
    } cases[] = {
        {End::NotRun, false, false, {"Keine Kurve: die Fortsetzung lief nicht."}},
        {End::StartFailed, false, false, {"Keine Kurve: Newton hat beim Startwert lambda = 0 nicht konvergiert."}},
        {End::StepLimit, true, true, {"Ende nach der größten Zahl von Punkten (9); die Kurve geht weiter."}},
        {End::CorrectorFailed, true, false,
         {"Ende: der Korrektor konvergierte auch mit der kleinsten Schrittweite nicht; die Kurve bricht hier ab.",
          "Die Datei der Kurve wurde nicht geschrieben; die Werte sind die des Laufs."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notes.front());
        ContinuationOutcome outcome = TurningCurve();
        outcome.end = c.end;
        outcome.fileWritten = c.fileWritten;
        outcome.turningPoints.clear();
        if (!c.points)
            outcome.points.clear();
        const AnalysisSection section = AnalyseContinuation(outcome, BratuContext());
        EXPECT_EQ(section.notes, c.notes);
        EXPECT_EQ(section.plots.size(), c.points ? 1u : 0u);
        EXPECT_EQ(SectionTableRows(section).size(), c.points ? 9u : 0u);
        if (c.points) {
            EXPECT_EQ(section.plots[0].series.size(), 1u) << "no turning point: no marks";
            EXPECT_EQ(section.plots[0].notes, std::vector<std::string>{"Kein Umkehrpunkt auf dem verfolgten Stück der Kurve."});
        }
        // The report ends with the same lines.
        const std::string report = ReportText(section, TableDialect::Tab);
        EXPECT_EQ(report.substr(report.size() - c.notes.back().size() - 1), c.notes.back() + "\n");
    }
}

// The dialog hands a continuation's outcome to the window: with the problem's
// settings, shown once the window is open, kept when Berechne follows, replaced
// by the next one.
TEST(AnalysisData, TheDialogHandsTheCurveToTheWindow)
{
    AnalysisFixture f;
    RunSettings settings;
    settings.n = 100;
    settings.tol = 1e-10;
    settings.xn = 1.0;
    f.dialog.ShowContinuationAnalysis(TurningCurve(), settings);
    EXPECT_TRUE(f.view.shown.empty()) << "a closed window is not updated";
    f.window.Click(IDC_ANALYSIS);
    ASSERT_TRUE(f.Last().continuation);
    const std::shared_ptr<const AnalysisSection> curve = f.Last().continuation;
    EXPECT_EQ(curve->context.problemName, "Funktion 1");
    EXPECT_EQ(curve->context.n, 100);
    EXPECT_EQ(curve->curvePoints.size(), 9u);
    f.Run(IDCANCEL, "20");
    EXPECT_TRUE(f.Last().compute);
    EXPECT_EQ(f.Last().continuation, curve);
    f.dialog.ShowContinuationAnalysis(TurningCurve(), settings);
    EXPECT_NE(f.Last().continuation, curve);
}

/*
 * Turns the outcome of a single run or of a three-grid extrapolation into display data: a heading,
 * notes, plots with finished axis ranges, and table rows. AnalyseCompute and AnalyseExtrapolation
 * each build one section; the functions after them format its table and serve whoever draws its
 * plots, with thinned curves and axis ticks. No state is kept between calls. Within a plot the
 * order matters: the series go in first, then the left-out note and the range are taken from them,
 * and then the plot is moved into the section.
 */
#include "app/analysis_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "number_format.h"

namespace {
// Axis ranges, left-out counts and curve reduction share this test, so a point missing from the
// curve also stays out of the range and is counted in the note. NaN and the infinities fail on
// either axis, while 0 and negative values fail only on a log axis.
bool Shows(double y, bool positiveOnly) { return std::isfinite(y) && (!positiveOnly || y > 0.0); }

std::string Int(long long value) { return std::to_string(value); }

// Only 1 takes the singular, so 0 reads as "0 Punkte".
std::string Count(long long value, const char* one, const char* many)
{
    return Int(value) + " " + (value == 1 ? one : many);
}

// Why a run left no curve, in a line of its own.
std::string NoCurveReason(const RunOutcome& run)
{
    switch (run.end) {
    case RunEnd::NotStarted:
        return "Keine Kurve: der Lauf hat keinen Newton-Schritt getan (ITMAX kleiner als 1 oder kein Speicher für "
               "das Gitter).";
    case RunEnd::NotConverged:
        // The plural is the dative after "in", unlike the "Newton-Schritte" of the section
        // heading.
        return "Keine Kurve: die Toleranz wurde in " + Count(run.steps, "Newton-Schritt", "Newton-Schritten") +
               " nicht erreicht.";
    case RunEnd::Oversized:
        return "Keine Kurve: die Werte wuchsen in Schritt " + Int(run.steps) +
               " über das hinaus, was das Protokoll fassen kann; der Lauf wurde beendet.";
    default:
        return std::string();
    }
}

// The axis ranges of a plot from the values its axes can show.
void SetRange(AnalysisPlot& plot)
{
    // Both ranges start inverted, with low at +infinity and high at -infinity. The first usable
    // value then sets both ends, and a range that is still inverted after the loops shows that no
    // value was usable.
    double xLow = std::numeric_limits<double>::infinity(), xHigh = -xLow, yLow = xLow, yHigh = -xLow;
    for (const AnalysisSeries& series : plot.series) {
        for (std::size_t i = 0; i < series.y.size(); ++i) {
            // The x axis spans the whole grid, also where a log axis shows no value.
            const double x = (*series.x)[i], y = series.y[i];
            if (!std::isfinite(x))
                continue;
            xLow = std::min(xLow, x);
            xHigh = std::max(xHigh, x);
            if (!Shows(y, plot.logY))
                continue;
            yLow = std::min(yLow, y);
            yHigh = std::max(yHigh, y);
        }
    }
    // Without a finite x or a y the axis can show, hasRange is left as it was and the limits are
    // not written.
    if (!(xLow <= xHigh) || !(yLow <= yHigh))
        return;
    plot.hasRange = true;
    // A single x would give a span of 0, by which the drawing code divides. A lone x of 3 becomes
    // the range 2.5 to 3.5.
    if (xLow == xHigh) {
        xLow -= 0.5;
        xHigh += 0.5;
    }
    // The logarithm is defined here because Shows let only positive values into yLow and yHigh.
    // Values from 3e-7 to 2e-3 give the range 1e-7 to 1e-2.
    if (plot.logY) {
        // Whole decades, at least one.
        yLow = std::pow(10.0, std::floor(std::log10(yLow)));
        yHigh = std::pow(10.0, std::ceil(std::log10(yHigh)));
        // When every value is the same power of ten, floor and ceil agree and the range would be
        // empty. Values of exactly 1 therefore get the range 1 to 10.
        if (!(yHigh > yLow))
            yHigh = yLow * 10.0;
    } else {
        // Five percent of the span on each side keeps the curve off the frame: 0 to 10 becomes
        // -0.5 to 10.5. A flat curve has no span, so its own size is used: 100 gives 95 to 105,
        // and 0 falls back on the fixed 0.5.
        const double margin = yHigh > yLow ? (yHigh - yLow) * 0.05 : std::max(std::fabs(yLow) * 0.05, 0.5);
        yLow -= margin;
        yHigh += margin;
    }
    plot.xLow = xLow;
    plot.xHigh = xHigh;
    plot.yLow = yLow;
    plot.yHigh = yHigh;
}

// A line for values a log axis leaves out, when there are any.
void NoteLeftOutCount(AnalysisPlot& plot, const char* what, std::size_t leftOut)
{
    // Noun and verb both follow the count: "1 Punkt ... fehlt", "3 Punkte ... fehlen". A count of
    // 0 adds no note.
    if (leftOut > 0)
        plot.notes.push_back(Count(static_cast<long long>(leftOut), "Punkt", "Punkte") + " mit " + what +
                             " 0 (oder nicht endlich) " + (leftOut == 1 ? "fehlt" : "fehlen") +
                             " auf der logarithmischen Achse.");
}

// Counts over the series, not over the grid: a grid point whose error is 0 in all six columns of
// the extrapolation counts six times. It needs the complete series, so it can't be used on curves
// that were already reduced; those go to NoteLeftOutCount with a count taken beforehand.
void NoteLeftOut(AnalysisPlot& plot, const char* what)
{
    std::size_t leftOut = 0;
    for (const AnalysisSeries& series : plot.series)
        for (double y : series.y)
            leftOut += !Shows(y, plot.logY);
    NoteLeftOutCount(plot, what, leftOut);
}

// An empty vector, or one holding only NaN, gives 0. An infinite value does become the maximum.
double LargestAbsolute(const std::vector<double>& values)
{
    // Strictly greater replaces, so a NaN never becomes the maximum.
    double largest = 0.0;
    for (double value : values)
        if (std::fabs(value) > largest)
            largest = std::fabs(value);
    return largest;
}

// The observed order for a halved step: errors of 4e-4 and 1e-4 have the ratio 4, hence order 2.
// There is no result when either value is 0 or NaN, or when the ratio overflows. Dividing before
// the test does no harm, since a floating-point division by 0 only yields an infinity or NaN,
// which the next line turns away.
std::optional<double> Log2Ratio(double coarse, double fine)
{
    const double ratio = coarse / fine;
    if (!(fine > 0.0) || !std::isfinite(ratio) || !(ratio > 0.0))
        return std::nullopt;
    return std::log2(ratio);
}

// Indexed by the number of the run: run r works with N times 2 to the power r.
const char* const kRunNames[] = {"N", "2N", "4N"};
}  // namespace

// Declared ahead of its definition because AddReducedSolutionPlots calls it first. It has to stay
// outside the unnamed namespace, as the definition does; inside, it would declare a second,
// different template.
template <class XAt, class YAt>
std::vector<CurvePoint> ReduceCurveBy(std::size_t count, XAt xAt, YAt yAt, double low, double high, int columns,
                                      bool positiveOnly);

namespace {
// Beyond this many points a run's curves are kept reduced to kKeptColumns columns
// (far finer than any screen) instead of copied whole: the window then reduces
// tens of thousands of points to its pixel columns, not millions. A column may
// keep up to eight points where two parts of the grid meet in it.
constexpr std::size_t kReduceAbove = 65536;
constexpr int kKeptColumns = 16384;

// The series of a large run, reduced where its points lie; the x axis still spans
// every grid point and the log axis's note counts every point it leaves out.
void AddReducedSolutionPlots(const RunOutcome& run, const AnalysisContext& context, AnalysisSection& section)
{
    // The points must not be empty, since front and back are read next. The caller makes sure of
    // it by coming here only above kReduceAbove points.
    const std::vector<ResultPoint>& points = run.points;
    // The grid runs from X0 to Xn: its ends bound x, unless they are not finite.
    double xLow = std::min(points.front().x, points.back().x), xHigh = std::max(points.front().x, points.back().x);
    // Only a grid with a non-finite end needs the full scan. If no x is finite the range stays
    // inverted, and the reduction then drops every point.
    if (!std::isfinite(xLow) || !std::isfinite(xHigh)) {
        xLow = std::numeric_limits<double>::infinity();
        xHigh = -xLow;
        for (const ResultPoint& point : points) {
            if (std::isfinite(point.x)) {
                xLow = std::min(xLow, point.x);
                xHigh = std::max(xHigh, point.x);
            }
        }
    }
    // Parts of the grid at once, each reduced on its own: a column that two parts
    // share keeps the extremes of both, so it keeps its own.
    struct Part {
        std::vector<CurvePoint> computed, exact, error;
        // Counted per part before the points are thinned, because the reduction drops exactly the
        // points that this number is about.
        std::size_t leftOut = 0;
    };
    const std::size_t partCount = 8;
    std::vector<std::future<Part>> parts;
    for (std::size_t k = 0; k < partCount; ++k) {
        // Neighbouring parts share the same rounded boundary, so no point is lost or taken twice.
        // With 100001 points the first part is 0 to 12500 and the last starts at 87500 and ends at
        // 100001, each end excluded.
        const std::size_t begin = points.size() * k / partCount, end = points.size() * (k + 1) / partCount;
        // The bounds are captured by value because they change with each turn of the loop. The
        // points and the context are captured by reference; they outlive the tasks, since a future
        // from std::async waits for its task even when an exception unwinds this function.
        parts.push_back(std::async(std::launch::async, [&points, &context, begin, end, xLow, xHigh] {
            const ResultPoint* part = points.data() + begin;
            const std::size_t size = end - begin;
            // A pointer to member picks the value, so one lambda serves all three curves. Each
            // part gets the x range of the whole grid, not its own, so that a column number stands
            // for the same stretch of x in all parts.
            auto reduce = [&](double ResultPoint::*member, bool positiveOnly) {
                return ReduceCurveBy(
                    size, [&](std::size_t i) { return part[i].x; }, [&](std::size_t i) { return part[i].*member; },
                    xLow, xHigh, kKeptColumns, positiveOnly);
            };
            Part reduced;
            reduced.computed = reduce(&ResultPoint::computed, false);
            if (context.exactKnown) {
                reduced.exact = reduce(&ResultPoint::exact, false);
                // Positive values only, because the error plot has a log axis.
                reduced.error = reduce(&ResultPoint::error, true);
                for (std::size_t i = 0; i < size; ++i)
                    reduced.leftOut += !Shows(part[i].error, true);
            }
            return reduced;
        }));
    }
    std::vector<CurvePoint> computed, exact, error;
    std::size_t leftOut = 0;
    // Collected in the order the parts were started, not in which they finish, so the joined
    // curves keep the order of the grid. An exception thrown in a part, such as running out of
    // memory, comes out of get() here.
    for (auto& future : parts) {
        const Part part = future.get();
        computed.insert(computed.end(), part.computed.begin(), part.computed.end());
        exact.insert(exact.end(), part.exact.begin(), part.exact.end());
        error.insert(error.end(), part.error.begin(), part.error.end());
        leftOut += part.leftOut;
    }
    // Each curve gets an x vector of its own, since the reduction keeps different points for each.
    // The curves that are copied whole can share one instead.
    auto series = [](const char* label, std::vector<CurvePoint> curve, bool dashed) {
        auto x = std::make_shared<std::vector<double>>();
        AnalysisSeries result{label, x, {}, false, dashed};
        x->reserve(curve.size());
        result.y.reserve(curve.size());
        for (const CurvePoint& point : curve) {
            x->push_back(point.x);
            result.y.push_back(point.y);
        }
        return result;
    };
    // SetRange sees only the kept points, so an error curve whose end values are 0 would give an x
    // axis shorter than the grid. The y range it finds is right as it is, because the reduction
    // keeps the extremes of each column.
    auto spanTheGrid = [&](AnalysisPlot& plot) {
        SetRange(plot);
        if (plot.hasRange && xLow < xHigh) {
            plot.xLow = xLow;
            plot.xHigh = xHigh;
        }
    };

    AnalysisPlot solution{"Lösung über x", "x", "y", false, {series("berechnet", std::move(computed), false)}, {}};
    if (context.exactKnown)
        solution.series.push_back(series("exakt", std::move(exact), true));
    if (!run.FileWritten())
        section.notes.push_back("Die Ergebnisdatei wurde nicht geschrieben; die Werte sind die des Laufs.");
    spanTheGrid(solution);
    section.plots.push_back(std::move(solution));

    if (context.exactKnown) {
        AnalysisPlot errors{
            "Absoluter Fehler über x", "x", "|Fehler|", true, {series("|berechnet - exakt|", std::move(error), false)}, {}};
        // The maximum comes from the run itself, not from the thinned curve.
        errors.notes.push_back("Maximaler Fehler: " + FormatScientific(run.maxError, 6));
        NoteLeftOutCount(errors, "Fehler", leftOut);
        spanTheGrid(errors);
        section.plots.push_back(std::move(errors));
    } else {
        section.notes.push_back("Keine exakte Lösung bekannt: ohne Fehlerkurve.");
    }
}
}  // namespace

// A converged run gets its curves, reduced above kReduceAbove points and copied whole up to that
// size; any other run gets the reason why there are none. The plot of the step norms follows in
// either case, so a run that missed the tolerance still shows how its steps went.
AnalysisSection AnalyseCompute(const ComputeOutcome& outcome, const AnalysisContext& context)
{
    const RunOutcome& run = outcome.run;
    AnalysisSection section;
    section.heading = "Berechne: " + context.problemName + " mit N = " + Int(run.interiorPoints) +
                      " inneren Punkten, " + Count(run.steps, "Newton-Schritt", "Newton-Schritte") + ", " +
                      FormatFixed(outcome.milliseconds, 3) + " ms";

    if (run.Converged() && run.points.size() > kReduceAbove) {
        AddReducedSolutionPlots(run, context, section);
    } else if (run.Converged()) {
        // One x vector is shared by the three series, which all have a value for each grid point.
        auto x = std::make_shared<std::vector<double>>();
        AnalysisSeries computed{"berechnet", x, {}, false};
        AnalysisSeries exact{"exakt", x, {}, false, true};
        AnalysisSeries error{"|berechnet - exakt|", x, {}, false};
        // One pass over the points: at N = 10^6 the copies are most of the cost.
        const std::size_t count = run.points.size();
        // Sized up front because the copy below writes by index. The vectors for the exact
        // solution and the error stay empty when no exact solution is known, which is why each
        // write to them sits behind the same test.
        x->resize(count);
        computed.y.resize(count);
        if (context.exactKnown) {
            exact.y.resize(count);
            error.y.resize(count);
        }
        auto copy = [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const ResultPoint& point = run.points[i];
                (*x)[i] = point.x;
                computed.y[i] = point.computed;
                if (context.exactKnown) {
                    exact.y[i] = point.exact;
                    error.y[i] = point.error;
                }
            }
        };
        // Large runs in a few parts at once; each part writes its own entries.
        const std::size_t parts = count >= 200000 ? 4 : 1;
        std::vector<std::thread> threads;
        for (std::size_t part = 1; part < parts; ++part)
            threads.emplace_back(copy, count * part / parts, count * (part + 1) / parts);
        copy(0, count / parts);
        for (std::thread& thread : threads)
            thread.join();

        AnalysisPlot solution{"Lösung über x", "x", "y", false, {std::move(computed)}, {}};
        if (context.exactKnown)
            solution.series.push_back(std::move(exact));
        if (!run.FileWritten())
            section.notes.push_back("Die Ergebnisdatei wurde nicht geschrieben; die Werte sind die des Laufs.");
        SetRange(solution);
        section.plots.push_back(std::move(solution));

        if (context.exactKnown) {
            AnalysisPlot errors{"Absoluter Fehler über x", "x", "|Fehler|", true, {std::move(error)}, {}};
            errors.notes.push_back("Maximaler Fehler: " + FormatScientific(run.maxError, 6));
            NoteLeftOut(errors, "Fehler");
            SetRange(errors);
            section.plots.push_back(std::move(errors));
        } else {
            section.notes.push_back("Keine exakte Lösung bekannt: ohne Fehlerkurve.");
        }
    } else {
        section.notes.push_back(NoCurveReason(run));
    }

    // A run that recorded no norms gets no such plot.
    if (!run.stepNorms.empty()) {
        auto steps = std::make_shared<std::vector<double>>();
        steps->reserve(run.stepNorms.size());
        // Steps are numbered from 1, so three norms lie at x = 1, 2 and 3.
        for (std::size_t k = 0; k < run.stepNorms.size(); ++k)
            steps->push_back(static_cast<double>(k + 1));
        AnalysisPlot norms{"Norm von V je Newton-Schritt", "Newton-Schritt", "Norm von V", true,
                           {{"Norm von V", steps, run.stepNorms, run.stepNorms.size() <= 200}}, {}};
        // Without this, a short run would get ticks between its steps: 1 to 3 with six ticks
        // wanted has a step of 0.5.
        norms.integerX = true;
        NoteLeftOut(norms, "Norm");
        SetRange(norms);
        section.plots.push_back(std::move(norms));
    }
    return section;
}

std::string AnalysisMemoryMessage() { return "Keine Auswertung: für ihre Daten fehlte der Speicher."; }

// Needs no exact solution. If the error shrinks like the step to the power p, the difference
// between neighbouring grids does too, so each halving divides it by 2 to the power p. Largest
// differences of 3e-3 and 7.5e-4 give the ratio 4 and the order 2. The two maxima may come from
// different rows of the table.
std::optional<double> EstimatedOrder(const RichardsonTable& table)
{
    double coarse = 0.0, fine = 0.0;
    for (std::size_t i = 0; i < table.Size(); ++i) {
        const double d1 = std::fabs(table.yN[i] - table.y2N[i]);
        const double d2 = std::fabs(table.y2N[i] - table.y4N[i]);
        // A NaN difference fails the comparison and is passed over.
        if (d1 > coarse)
            coarse = d1;
        if (d2 > fine)
            fine = d2;
    }
    return Log2Ratio(coarse, fine);
}

AnalysisSection AnalyseExtrapolation(const ExtrapolationOutcome& outcome, const AnalysisContext& context)
{
    const long long n = context.n;
    AnalysisSection section;
    section.heading = "Start: " + context.problemName + " mit N = " + Int(n) + ", 2N = " + Int(2 * n) +
                      " und 4N = " + Int(4 * n) + " Schritten";

    // A missing table or a failed run ends the section with its notes alone. Unwritten files only
    // add a note, because the table in memory still holds the values.
    switch (outcome.end) {
    case ExtrapolationOutcome::End::NoTable:
        section.notes.push_back("Keine Auswertung: für die Tabelle der Extrapolation fehlte der Speicher.");
        return section;
    case ExtrapolationOutcome::End::RunFailed: {
        // A run number outside 0 to 2 falls back on run 0, here and in the lines below, so the
        // arrays are never read out of bounds.
        const int r = outcome.failedRun;
        const RunOutcome& run = outcome.runs[r >= 0 && r < 3 ? r : 0];
        // Shifting n left by r doubles it r times: n = 50 with the third run, r = 2, gives 200
        // steps.
        section.notes.push_back("Keine Auswertung: der Lauf mit " + std::string(kRunNames[r >= 0 && r < 3 ? r : 0]) +
                                " = " + Int(n << (r >= 0 && r < 3 ? r : 0)) + " Schritten hat nicht konvergiert.");
        section.notes.push_back(NoCurveReason(run));
        return section;
    }
    case ExtrapolationOutcome::End::FilesNotWritten:
        section.notes.push_back("Die drei Dateien wurden nicht geschrieben; die Werte sind die der Läufe.");
        break;
    case ExtrapolationOutcome::End::FilesWritten:
        break;
    }

    const RichardsonTable& table = outcome.table;
    // The arrays from here to expected are parallel: entry c of each describes the same solution.
    // A new or moved column has to change in all of them, and refines holds row numbers that must
    // follow.
    const std::vector<double>* const columns[] = {&table.yN, &table.y2N, &table.y4N,
                                                  &table.ext1, &table.ext2, &table.ext3};
    const char* const names[] = {"Y(N)", "Y(2N)", "Y(4N)", "EXT1", "EXT2", "EXT3"};
    const std::string grids[] = {Int(n), Int(2 * n), Int(4 * n), Int(n) + " und " + Int(2 * n),
                                 Int(2 * n) + " und " + Int(4 * n), Int(n) + ", " + Int(2 * n) + " und " + Int(4 * n)};
    // The row each row refines: the same kind of solution on a grid twice as coarse.
    const int refines[] = {-1, 0, 1, -1, 3, -1};
    // With an error in even powers of the step, each extrapolation removes the leading term and
    // gains two orders: 2 for the plain runs, 4 from two grids, 6 from three.
    const int expected[] = {2, 2, 2, 4, 4, 6};

    // Stays a set of empty vectors when no exact solution is known; it is read again only under
    // the same condition.
    std::array<std::vector<double>, 6> errors;
    if (context.exactKnown) {
        auto x = std::make_shared<std::vector<double>>(table.x);
        AnalysisPlot plot{"Absolute Fehler der Lösungen über x", "x", "|Fehler|", true, {}, {}};
        for (int c = 0; c < 6; ++c) {
            errors[c].resize(table.Size());
            for (std::size_t i = 0; i < table.Size(); ++i)
                errors[c][i] = std::fabs(table.exact[i] - (*columns[c])[i]);
            // The errors are copied, not moved, since the rows below still take their maxima from
            // them. Markers are set up to 60 points.
            plot.series.push_back({names[c], x, errors[c], table.Size() <= 60});
        }
        NoteLeftOut(plot, "Fehler");
        SetRange(plot);
        section.plots.push_back(std::move(plot));
    } else {
        section.notes.push_back("Keine exakte Lösung bekannt: ohne Fehler und beobachtete Ordnungen; die Ordnung "
                                "ist aus den drei Läufen geschätzt.");
    }

    for (int c = 0; c < 6; ++c) {
        AnalysisTableRow row;
        row.solution = names[c];
        row.grid = grids[c];
        row.expectedOrder = expected[c];
        if (refines[c] >= 0)
            row.refines = names[refines[c]];
        // Left unset without an exact solution, which in turn leaves the ratio and the order of
        // the row empty.
        if (context.exactKnown)
            row.maxError = LargestAbsolute(errors[c]);
        section.rows.push_back(std::move(row));
    }
    // A second pass, because a row is compared with another one and both maxima must be there.
    for (AnalysisTableRow& row : section.rows) {
        // The position of the row in the vector, which is also its index into refines.
        const int c = static_cast<int>(&row - section.rows.data());
        if (refines[c] < 0 || !row.maxError || !section.rows[refines[c]].maxError)
            continue;
        const double coarse = *section.rows[refines[c]].maxError, fine = *row.maxError;
        // Belongs to the finer row: a largest error of 8e-4 for Y(N) and 2e-4 for Y(2N) puts the
        // order 2 and the ratio 4 into the row of Y(2N).
        row.order = Log2Ratio(coarse, fine);
        // The ratio is set only together with an order, so the table shows both or neither.
        if (row.order)
            row.ratio = coarse / fine;
    }
    section.estimatedOrder = EstimatedOrder(table);
    return section;
}

// The order of these titles must match that of TableFields, and their number sets the columns of
// the table in the window.
std::vector<std::string> TableHeader()
{
    return {"Lösung", "Gitter (Schritte)", "max. Fehler", "verfeinert", "Verhältnis", "Ordnung p", "erwartete Ordnung"};
}

// A value that is not set becomes an empty field, so each row has the same seven fields and none
// shifts to the left.
std::vector<std::string> TableFields(const AnalysisTableRow& row)
{
    auto optional = [](const std::optional<double>& value, bool scientific) {
        if (!value)
            return std::string();
        return scientific ? FormatScientific(*value, 6) : FormatFixed(*value, 3);
    };
    return {row.solution,          row.grid,
            optional(row.maxError, true), row.refines,
            optional(row.ratio, false),   optional(row.order, false),
            Int(row.expectedOrder)};
}

std::string EstimatedOrderLine(const std::optional<double>& order)
{
    return "Ordnung aus den drei Läufen allein: p = log2(max|Y(N) - Y(2N)| / max|Y(2N) - Y(4N)|) = " +
           (order ? FormatFixed(*order, 3) : std::string("nicht bestimmbar (eine Differenz ist 0)"));
}

std::string TableText(const std::vector<AnalysisTableRow>& rows, char separator)
{
    // No field holds a separator, a quote or a line end, so none is quoted.
    auto appendLine = [&](std::string& text, const std::vector<std::string>& fields) {
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k > 0)
                text += separator;
            text += fields[k];
        }
        text += '\n';
    };
    // The header comes first even when there are no rows, and each line, the last one included,
    // ends with a line feed.
    std::string text;
    appendLine(text, TableHeader());
    for (const AnalysisTableRow& row : rows)
        appendLine(text, TableFields(row));
    return text;
}

namespace {
// Columns per unit of x; 0 when the range is empty.
double ColumnScale(double low, double high, int columns)
{
    // The range 0 to 2 on 400 columns gives 200 per unit. A scale of 0 sends every point to column
    // 0, which reduces the whole curve to at most four points.
    return columns > 1 && high > low ? static_cast<double>(columns) / (high - low) : 0.0;
}

// The limits are tested before the cast, because converting a double that doesn't fit an int is
// undefined. With 200 columns per unit from 0 and 400 columns, x = 1 falls in column 200, and x =
// 2, the upper end, is put into 399 instead of 400.
int ColumnAt(double x, double low, double scale, int columns)
{
    const double position = (x - low) * scale;
    if (!(position >= 1.0))
        return 0;  // below the range, or NaN
    return position >= columns ? columns - 1 : static_cast<int>(position);
}
}  // namespace

// ReduceCurve over any points: xAt(i) and yAt(i) give point i, so that a run's
// points are reduced where they lie, without copying them first.
template <class XAt, class YAt>
std::vector<CurvePoint> ReduceCurveBy(std::size_t count, XAt xAt, YAt yAt, double low, double high, int columns,
                                      bool positiveOnly)
{
    // A single pass in index order. While the points stay in one column only four indices are
    // tracked, and when the column changes they are written out. A line through the kept points
    // covers the same height in each column as the full curve, so peaks survive.
    std::vector<CurvePoint> reduced;
    const double scale = ColumnScale(low, high, columns);
    // Indices of the first, lowest, highest and last point of the current column.
    std::size_t first = 0, lowest = 0, highest = 0, last = 0;
    double lowestY = 0.0, highestY = 0.0;
    // -1 stands for no point so far; ColumnAt never returns a negative number.
    int column = -1;
    auto flush = [&] {
        // Sorting the indices puts the points back in the order of the curve, and equal neighbours
        // are written once. First 10, lowest 14, highest 10 and last 17 sort to 10, 10, 14, 17 and
        // give three points.
        std::array<std::size_t, 4> kept = {first, lowest, highest, last};
        std::sort(kept.begin(), kept.end());
        for (std::size_t k = 0; k < kept.size(); ++k)
            if (k == 0 || kept[k] != kept[k - 1])
                reduced.push_back({xAt(kept[k]), yAt(kept[k])});
    };
    for (std::size_t i = 0; i < count; ++i) {
        const double xi = xAt(i), yi = yAt(i);
        // A skipped point leaves no gap: its neighbours on either side follow each other in the
        // result.
        if (!std::isfinite(xi) || !Shows(yi, positiveOnly))
            continue;
        const int c = ColumnAt(xi, low, scale, columns);
        // Only a change of column is tested, so a grid running from high x to low x is reduced
        // just as well.
        if (c != column) {
            if (column >= 0)
                flush();
            column = c;
            first = lowest = highest = last = i;
            lowestY = highestY = yi;
            continue;
        }
        last = i;
        // The comparisons are strict, so among equal values the earliest index stays.
        if (yi < lowestY) {
            lowest = i;
            lowestY = yi;
        } else if (yi > highestY) {
            highest = i;
            highestY = yi;
        }
    }
    // The last column has no successor to trigger its output. If no point could be shown there is
    // nothing to write, and the result is empty.
    if (column >= 0)
        flush();
    return reduced;
}

int CurveColumn(double x, double low, double high, int columns)
{
    return ColumnAt(x, low, ColumnScale(low, high, columns), columns);
}

std::vector<CurvePoint> ReduceCurve(const std::vector<double>& x, const std::vector<double>& y, double low,
                                    double high, int columns, bool positiveOnly)
{
    // The shorter of the two lengths counts, so vectors of unequal size are not read past their
    // end.
    return ReduceCurveBy(
        std::min(x.size(), y.size()), [&](std::size_t i) { return x[i]; }, [&](std::size_t i) { return y[i]; }, low,
        high, columns, positiveOnly);
}

std::vector<AxisTick> LinearTicks(double low, double high, int target, bool integers)
{
    std::vector<AxisTick> ticks;
    // An empty, NaN or infinite range, or a target below 1, gives no ticks.
    if (!(high > low) || !std::isfinite(high - low) || target < 1)
        return ticks;
    const double rough = (high - low) / target;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough)
            break;
    }
    // Steps above 1 are whole already, being 1, 2 or 5 times a power of ten, so only smaller ones
    // need lifting.
    if (integers)
        step = std::max(step, 1.0);
    // As many decimals as the step needs: one for 0.2, none for 50. The small addend keeps a
    // logarithm that rounding left just below a whole number from adding a decimal.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    // Ticks are whole multiples of the step: from 0.35 with step 0.2 the first index is 2, the
    // value 0.4. The tolerance keeps a tick that lies on the lower end up to rounding. Multiplying
    // k by the step, instead of adding the step up, keeps rounding errors from growing along the
    // axis.
    const double firstIndex = std::ceil(low / step - 1e-9);
    for (double k = firstIndex; k * step <= high + step * 1e-9; k += 1.0) {
        const double value = k * step;
        // Between a negative low end and 0, ceil can return -0.0, which also equals 0.0; the
        // constant keeps a minus sign off its label.
        ticks.push_back({value, FormatFixed(k == 0.0 ? 0.0 : value, decimals)});
        if (ticks.size() > static_cast<std::size_t>(target) * 3)
            break;  // cannot happen with the step above; bounds the loop all the same
    }
    return ticks;
}

// The label is the exponent alone; whoever draws it adds the 10. A range within one decade, such
// as 2 to 8, has no ticks, but SetRange always widens log axes to whole decades.
std::vector<AxisTick> LogTicks(double low, double high, int target)
{
    std::vector<AxisTick> ticks;
    if (!(low > 0.0) || !(high > low) || !std::isfinite(high) || target < 1)
        return ticks;
    const int first = static_cast<int>(std::ceil(std::log10(low) - 1e-9));
    const int last = static_cast<int>(std::floor(std::log10(high) + 1e-9));
    const int decades = last - first + 1;
    // Rounded up, so that no more than target ticks result. From 1e-12 to 1e-1 there are 12
    // decades; with target 5 every third is marked: -12, -9, -6 and -3.
    const int every = std::max(1, (decades + target - 1) / target);
    for (int e = first; e <= last; ++e)
        if ((e - first) % every == 0)
            ticks.push_back({std::pow(10.0, e), Int(e)});
    return ticks;
}

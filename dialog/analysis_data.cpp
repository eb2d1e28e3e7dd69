#include "analysis_data.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <set>

#include "number_format.h"
#include "thread_pool.h"

namespace {
bool Shows(double y, bool positiveOnly) { return std::isfinite(y) && (!positiveOnly || y > 0.0); }

struct ValueRange {
    double low = std::numeric_limits<double>::infinity(), high = -std::numeric_limits<double>::infinity();
    void Add(double value)
    {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    void Add(const ValueRange& other)
    {
        low = std::min(low, other.low);
        high = std::max(high, other.high);
    }
    bool Empty() const { return !(low <= high); }
};

// The axis ranges of a plot: x over [xLow, xHigh], y over `y`, on a log axis in
// whole decades.
void SetRange(AnalysisPlot& plot, double xLow, double xHigh, ValueRange y)
{
    if (!(xLow <= xHigh) || y.Empty())
        return;
    plot.hasRange = true;
    if (xLow == xHigh && !plot.logX) {
        xLow -= 0.5;
        xHigh += 0.5;
    }
    double yLow = y.low, yHigh = y.high;
    // Whole decades, at least one.
    const auto decades = [](double& low, double& high) {
        low = PowerOfTen(std::floor(std::log10(low)));
        high = PowerOfTen(std::ceil(std::log10(high)));
        if (!(high > low))
            high = low * 10.0;
    };
    if (plot.logX)
        decades(xLow, xHigh);
    if (plot.logY) {
        decades(yLow, yHigh);
    } else {
        const double margin = yHigh > yLow ? (yHigh - yLow) * 0.05 : std::max(std::fabs(yLow) * 0.05, 0.5);
        yLow -= margin;
        yHigh += margin;
    }
    plot.xLow = xLow;
    plot.xHigh = xHigh;
    plot.yLow = yLow;
    plot.yHigh = yHigh;
}

double LargestAbsolute(const std::vector<double>& values)
{
    // Strictly greater replaces, so a NaN never becomes the maximum.
    double largest = 0.0;
    for (double value : values)
        if (std::fabs(value) > largest)
            largest = std::fabs(value);
    return largest;
}

std::optional<double> Log2Ratio(double coarse, double fine)
{
    const double ratio = coarse / fine;
    if (!(fine > 0.0) || !std::isfinite(ratio) || !(ratio > 0.0))
        return std::nullopt;
    return std::log2(ratio);
}

const char* const kRunNames[] = {"N", "2N", "4N"};

// Runs work(part, begin, end) on `parts` parts of [0, count) on the program's
// thread pool (on the calling thread alone while another job holds it) and waits
// for all of them; each part's result is its own, whichever thread ran it.
template <class Work>
void InParts(std::size_t count, std::size_t parts, const Work& work)
{
    const auto part = [&](std::size_t k) { work(k, count * k / parts, count * (k + 1) / parts); };
    ThreadPool& pool = SharedThreadPool();
    const ThreadPool::Lease lease(pool);
    if (lease.Held()) {
        pool.Run(parts, part);
        return;
    }
    for (std::size_t k = 0; k < parts; ++k)
        part(k);
}
}  // namespace

template <class XAt, class YAt, class Tally>
std::vector<PlotPoint> ReduceCurveBy(std::size_t count, XAt xAt, YAt yAt, double low, double high, int columns,
                                      bool positiveOnly, Tally tally);

namespace {
// Beyond this many points a plot's curves are kept reduced to kKeptColumns columns
// (far finer than any screen) instead of copied whole: the window then reduces
// tens of thousands of points to its pixel columns, not millions. The points are
// reduced where they lie, in kParts parts of the grid at once; a column may keep
// up to eight points where two parts meet in it.
constexpr std::size_t kReduceAbove = 65536;
constexpr int kKeptColumns = 16384;
constexpr std::size_t kParts = 8;

// One curve after the pass over its points: whole or reduced, the values its axis
// can show at the interior points and at the two ends, and how many it cannot.
struct BuiltCurve {
    std::vector<double> y;            // every point, when kept whole
    std::vector<PlotPoint> reduced;  // the kept points, when reduced
    ValueRange interior, ends;
    std::size_t leftOut = 0;

    void Tally(std::size_t i, std::size_t count, double y, bool shows)
    {
        if (!shows)
            ++leftOut;
        else if (i == 0 || i + 1 == count)
            ends.Add(y);
        else
            interior.Add(y);
    }
    void Add(BuiltCurve&& part)
    {
        reduced.insert(reduced.end(), part.reduced.begin(), part.reduced.end());
        interior.Add(part.interior);
        ends.Add(part.ends);
        leftOut += part.leftOut;
    }
};

// The curves of one plot from one pass over `count` grid points: source.X(i) and
// source.Y(k, i) give point i of curve k, which a log axis (positiveOnly[k]) shows
// only where it is positive. Every plot is built here, whole or reduced.
struct BuiltCurves {
    std::shared_ptr<std::vector<double>> x;  // the abscissae of whole curves
    std::vector<BuiltCurve> curves;
    double xLow = 0.0, xHigh = 0.0;  // the grid's finite span; xLow > xHigh when none

    bool Whole() const { return x != nullptr; }

    // Curve k as a series of the plot (its values move into it).
    AnalysisSeries Series(std::size_t k, const char* label, bool markers, bool dashed)
    {
        BuiltCurve& curve = curves[k];
        if (Whole())
            return {label, x, std::move(curve.y), markers, dashed};
        auto kept = std::make_shared<std::vector<double>>();
        AnalysisSeries series{label, kept, {}, markers, dashed};
        kept->reserve(curve.reduced.size());
        series.y.reserve(curve.reduced.size());
        for (const PlotPoint& point : curve.reduced) {
            kept->push_back(point.x);
            series.y.push_back(point.y);
        }
        return series;
    }
};

template <class Source>
BuiltCurves BuildCurves(const Source& source, std::size_t count, const std::vector<bool>& positiveOnly)
{
    const std::size_t curveCount = positiveOnly.size();
    BuiltCurves built;
    built.curves.resize(curveCount);
    if (count == 0) {
        built.x = std::make_shared<std::vector<double>>();
        built.xLow = std::numeric_limits<double>::infinity();
        built.xHigh = -built.xLow;
        return built;
    }
    // The grid runs from X0 to Xn: its ends bound x, unless they are not finite.
    built.xLow = std::min(source.X(0), source.X(count - 1));
    built.xHigh = std::max(source.X(0), source.X(count - 1));
    if (!std::isfinite(built.xLow) || !std::isfinite(built.xHigh)) {
        ValueRange span;
        for (std::size_t i = 0; i < count; ++i)
            if (std::isfinite(source.X(i)))
                span.Add(source.X(i));
        built.xLow = span.low;
        built.xHigh = span.high;
    }

    if (count <= kReduceAbove) {
        built.x = std::make_shared<std::vector<double>>(count);
        for (std::size_t i = 0; i < count; ++i)
            (*built.x)[i] = source.X(i);
        for (std::size_t k = 0; k < curveCount; ++k) {
            BuiltCurve& curve = built.curves[k];
            curve.y.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                const double y = source.Y(k, i);
                curve.y[i] = y;
                curve.Tally(i, count, y, Shows(y, positiveOnly[k]));
            }
        }
        return built;
    }

    // Each part reduced on its own: a column that two parts share keeps the
    // extremes of both, so it keeps its own.
    std::vector<std::vector<BuiltCurve>> parts(kParts, std::vector<BuiltCurve>(curveCount));
    InParts(count, kParts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        for (std::size_t k = 0; k < curveCount; ++k) {
            BuiltCurve& curve = parts[part][k];
            curve.reduced = ReduceCurveBy(
                end - begin, [&](std::size_t i) { return source.X(begin + i); },
                [&](std::size_t i) { return source.Y(k, begin + i); }, built.xLow, built.xHigh, kKeptColumns,
                positiveOnly[k], [&](std::size_t i, double y, bool shows) { curve.Tally(begin + i, count, y, shows); });
        }
    });
    for (std::vector<BuiltCurve>& part : parts)
        for (std::size_t k = 0; k < curveCount; ++k)
            built.curves[k].Add(std::move(part[k]));
    return built;
}

// The points of a run: x, and the computed value, the exact value and the error.
struct RunPoints {
    const std::vector<ResultPoint>& points;
    double X(std::size_t i) const { return points[i].x; }
    double Y(std::size_t k, std::size_t i) const
    {
        const ResultPoint& point = points[i];
        return k == 0 ? point.computed : k == 1 ? point.exact : point.error;
    }
};

// The norm of V over the Newton steps 1, 2, ...
struct StepNorms {
    const std::vector<double>& norms;
    double X(std::size_t i) const { return static_cast<double>(i + 1); }
    double Y(std::size_t, std::size_t i) const { return norms[i]; }
};

// The absolute errors of the six solutions of Start at the N-step points.
struct ExtrapolationErrors {
    const RichardsonTable& table;
    const std::vector<double>* const* columns;
    double X(std::size_t i) const { return table.x[i]; }
    double Y(std::size_t k, std::size_t i) const { return std::fabs(table.exact[i] - (*columns[k])[i]); }
};

AnalysisPlot NewPlot(const char* title, const char* xLabel, const char* yLabel, bool logY)
{
    AnalysisPlot plot;
    plot.title = title;
    plot.xLabel = xLabel;
    plot.yLabel = yLabel;
    plot.logY = logY;
    return plot;
}

ValueRange Everywhere(const BuiltCurve& curve)
{
    ValueRange range = curve.interior;
    range.Add(curve.ends);
    return range;
}

// An error plot's range comes from the interior points where it can: a boundary
// value's error is that of the digits it was typed with, and one of 10^-15 would
// squeeze the curve into the top of the plot.
ValueRange ErrorRange(const std::vector<BuiltCurve>& curves)
{
    ValueRange interior, everywhere;
    for (const BuiltCurve& curve : curves) {
        interior.Add(curve.interior);
        everywhere.Add(Everywhere(curve));
    }
    return interior.Empty() ? everywhere : interior;
}

void NoteLeftOut(AnalysisPlot& plot, const char* what, const std::vector<BuiltCurve>& curves)
{
    std::size_t leftOut = 0;
    for (const BuiltCurve& curve : curves)
        leftOut += curve.leftOut;
    if (leftOut > 0)
        plot.notes.push_back(LeftOutNote(what, static_cast<long long>(leftOut)));
}

std::string NoCurveReasonOf(const RunOutcome& run)
{
    switch (run.end) {
    case RunEnd::NotStarted:
        return NoCurveReason(NoCurveCause::NoStep, run.steps);
    case RunEnd::NotConverged:
        return NoCurveReason(NoCurveCause::NotConverged, run.steps);
    case RunEnd::Oversized:
        return NoCurveReason(NoCurveCause::Oversized, run.steps);
    case RunEnd::LogOutgrown:
        return NoCurveReason(NoCurveCause::LogOutgrown, run.steps);
    default:
        return std::string();
    }
}

// The solution and, with an exact solution, the error of a converged run.
void AddSolutionPlots(const RunOutcome& run, const AnalysisContext& context, AnalysisSection& section)
{
    namespace text = analysis_text;
    const std::vector<bool> logAxis = context.exactKnown ? std::vector<bool>{false, false, true}
                                                         : std::vector<bool>{false};
    BuiltCurves built = BuildCurves(RunPoints{run.points}, run.points.size(), logAxis);

    AnalysisPlot solution = NewPlot(text::kSolutionTitle, text::kXLabel, text::kYLabel, false);
    solution.series.push_back(built.Series(0, text::kComputed, false, false));
    ValueRange values = Everywhere(built.curves[0]);
    if (context.exactKnown) {
        solution.series.push_back(built.Series(1, text::kExact, false, true));
        values.Add(Everywhere(built.curves[1]));
    }
    if (!run.FileWritten())
        section.notes.push_back(ResultFileNotWrittenNote());
    SetRange(solution, built.xLow, built.xHigh, values);
    section.plots.push_back(std::move(solution));

    if (!context.exactKnown) {
        section.notes.push_back(NoExactSolutionNote());
        return;
    }
    AnalysisPlot errors = NewPlot(text::kErrorTitle, text::kXLabel, text::kErrorLabel, true);
    errors.series.push_back(built.Series(2, text::kComputedError, false, false));
    errors.notes.push_back(MaxErrorNote(run.maxError));
    const std::vector<BuiltCurve> errorCurve(built.curves.begin() + 2, built.curves.end());
    NoteLeftOut(errors, text::kOfError, errorCurve);
    SetRange(errors, built.xLow, built.xHigh, ErrorRange(errorCurve));
    section.plots.push_back(std::move(errors));
}

// The norm of V per Newton step, with the tolerance it had to reach.
void AddNormPlot(const RunOutcome& run, const AnalysisContext& context, AnalysisSection& section)
{
    namespace text = analysis_text;
    BuiltCurves built = BuildCurves(StepNorms{run.stepNorms}, run.stepNorms.size(), {true});
    AnalysisPlot norms = NewPlot(text::kNormTitle, text::kStepLabel, text::kNormLabel, true);
    norms.series.push_back(built.Series(0, text::kNormLabel, run.stepNorms.size() <= 200, false));
    norms.integerX = true;
    NoteLeftOut(norms, text::kOfNorm, built.curves);
    ValueRange values = Everywhere(built.curves[0]);
    if (std::isfinite(context.tol) && context.tol > 0.0 && !values.Empty()) {
        norms.referenceY = context.tol;
        norms.referenceLabel = text::kTolerance;
        values.Add(context.tol);
    }
    SetRange(norms, built.xLow, built.xHigh, values);
    section.plots.push_back(std::move(norms));
}
}  // namespace

namespace {
// The context with an exact solution known only where it is finite somewhere on the
// grid: one that is nan or infinite at every point counts as none, as in the files.
template <class Values>
AnalysisContext WithExactOnTheGrid(AnalysisContext context, const Values& exactValues)
{
    bool finite = false;
    for (const double value : exactValues)
        finite = finite || std::isfinite(value);
    context.exactKnown = context.exactKnown && (finite || std::empty(exactValues));
    return context;
}

std::vector<double> ExactValues(const std::vector<ResultPoint>& points)
{
    std::vector<double> values;
    values.reserve(points.size());
    for (const ResultPoint& point : points)
        values.push_back(point.exact);
    return values;
}
}  // namespace

AnalysisSection AnalyseCompute(const ComputeOutcome& outcome, const AnalysisContext& given)
{
    const RunOutcome& run = outcome.run;
    const AnalysisContext context = WithExactOnTheGrid(given, ExactValues(run.points));
    AnalysisSection section;
    section.context = context;
    section.heading = ComputeHeading(context.problemName, run.interiorPoints, run.steps, outcome.milliseconds);
    if (run.Converged())
        AddSolutionPlots(run, context, section);
    else
        section.notes.push_back(NoCurveReasonOf(run));
    if (!run.stepNorms.empty())
        AddNormPlot(run, context, section);
    return section;
}

std::optional<double> EstimatedOrder(const RichardsonTable& table)
{
    double coarse = 0.0, fine = 0.0;
    for (std::size_t i = 0; i < table.Size(); ++i) {
        const double d1 = std::fabs(table.yN[i] - table.y2N[i]);
        const double d2 = std::fabs(table.y2N[i] - table.y4N[i]);
        if (d1 > coarse)
            coarse = d1;
        if (d2 > fine)
            fine = d2;
    }
    return Log2Ratio(coarse, fine);
}

// An error at the rounding level of a grid of `steps` steps: each value of size
// up to `scale` carries a rounding of about ε · scale, and these add up over the
// grid like a random walk, to about ε · scale · √steps. Below four times that, a
// ratio of errors measures the rounding, not the method: where the five problems'
// errors stop falling under Start, they lie at 0.03 to 2 times the level, while
// orders that still hold lie at 6 times and more.
static bool AtRoundingLevel(double error, double scale, long long steps)
{
    return error <= 4.0 * DBL_EPSILON * scale * std::sqrt(static_cast<double>(steps));
}

AnalysisSection AnalyseExtrapolation(const ExtrapolationOutcome& outcome, const AnalysisContext& given)
{
    namespace text = analysis_text;
    const AnalysisContext context = WithExactOnTheGrid(given, outcome.table.exact);
    const long long n = context.n;
    AnalysisSection section;
    section.context = context;
    section.extrapolation = true;
    section.heading = ExtrapolationHeading(context.problemName, n);

    switch (outcome.end) {
    case ExtrapolationOutcome::End::NoTable:
        section.notes.push_back(NoExtrapolationTableNote());
        return section;
    case ExtrapolationOutcome::End::RunFailed: {
        const int r = outcome.failedRun >= 0 && outcome.failedRun < 3 ? outcome.failedRun : 0;
        section.notes.push_back(ExtrapolationRunFailedNote(kRunNames[r], n << r));
        section.notes.push_back(NoCurveReasonOf(outcome.runs[r]));
        return section;
    }
    case ExtrapolationOutcome::End::FilesNotWritten:
        section.notes.push_back(ExtrapolationFilesNotWrittenNote());
        break;
    case ExtrapolationOutcome::End::FilesWritten:
        break;
    }

    const RichardsonTable& table = outcome.table;
    const std::vector<double>* const columns[] = {&table.yN, &table.y2N, &table.y4N,
                                                  &table.ext1, &table.ext2, &table.ext3};
    const char* const names[] = {"Y(N)", "Y(2N)", "Y(4N)", "EXT1", "EXT2", "EXT3"};
    const std::string grids[] = {std::to_string(n),   std::to_string(2 * n), std::to_string(4 * n),
                                 GridOfTwo(n, 2 * n), GridOfTwo(2 * n, 4 * n), GridOfThree(n)};
    // The row each row refines: the same kind of solution on a grid twice as coarse.
    const int refines[] = {-1, 0, 1, -1, 3, -1};
    const int expected[] = {2, 2, 2, 4, 4, 6};
    const long long finest[] = {n, 2 * n, 4 * n, 2 * n, 4 * n, 4 * n};

    if (context.exactKnown) {
        BuiltCurves built = BuildCurves(ExtrapolationErrors{table, columns}, table.Size(), std::vector<bool>(6, true));
        AnalysisPlot plot = NewPlot(text::kExtrapolationErrorTitle, text::kXLabel, text::kErrorLabel, true);
        for (std::size_t c = 0; c < 6; ++c)
            plot.series.push_back(built.Series(c, names[c], table.Size() <= 60, false));
        NoteLeftOut(plot, text::kOfError, built.curves);
        SetRange(plot, built.xLow, built.xHigh, ErrorRange(built.curves));
        section.plots.push_back(std::move(plot));
    } else {
        section.notes.push_back(NoExactSolutionExtrapolationNote());
    }

    for (int c = 0; c < 6; ++c) {
        AnalysisTableRow row;
        row.solution = names[c];
        row.grid = grids[c];
        row.expectedOrder = expected[c];
        if (refines[c] >= 0)
            row.refines = names[refines[c]];
        if (context.exactKnown) {
            double largest = 0.0;
            for (std::size_t i = 0; i < table.Size(); ++i) {
                const double error = std::fabs(table.exact[i] - (*columns[c])[i]);
                if (error > largest)
                    largest = error;
            }
            row.maxError = largest;
        }
        section.rows.push_back(std::move(row));
    }
    const double scale = LargestAbsolute(table.exact);
    std::vector<std::string> atRounding;
    for (int c = 0; c < 6; ++c) {
        AnalysisTableRow& row = section.rows[c];
        const int r = refines[c];
        if (r < 0 || !row.maxError || !section.rows[r].maxError)
            continue;
        const double coarse = *section.rows[r].maxError, fine = *row.maxError;
        row.order = Log2Ratio(coarse, fine);
        if (!row.order)
            continue;
        row.ratio = coarse / fine;
        row.roundingLevel = AtRoundingLevel(fine, scale, finest[c]) || AtRoundingLevel(coarse, scale, finest[r]);
        if (row.roundingLevel)
            atRounding.push_back(row.solution);
    }
    if (!atRounding.empty())
        section.tableNotes.push_back(RoundingLevelNote(atRounding));
    section.estimatedOrder = EstimatedOrder(table);
    return section;
}

std::vector<TableCell> TableCells(const AnalysisTableRow& row)
{
    return TableRowCells(row.solution, row.grid, row.maxError, row.refines, row.ratio, row.order, row.expectedOrder);
}

std::vector<TableCell> TableCells(const StudyRow& row)
{
    return StudyRowCells(row.steps, row.h, row.values, row.orders, kAccuracyColumns);
}

namespace {
int FirstSteps(const AnalysisSection& section)
{
    return section.studyRows.empty() ? section.context.n : section.studyRows.front().steps;
}
int LastSteps(const AnalysisSection& section)
{
    return section.studyRows.empty() ? section.context.n : section.studyRows.back().steps;
}
}  // namespace

std::vector<TableCell> SectionTableHeader(const AnalysisSection& section)
{
    if (section.continuation)
        return CurveHeader(section.parameterName);
    if (section.study)
        return StudyHeader(section.studyEstimates);
    return TableHeader();
}

std::vector<std::vector<TableCell>> SectionTableRows(const AnalysisSection& section)
{
    std::vector<std::vector<TableCell>> rows;
    if (section.continuation) {
        long long number = 0;
        for (const CurvePoint& point : section.curvePoints)
            rows.push_back(CurvePointCells(++number, point.parameter, point.maxAbs, point.steps));
        long long turns = 0, branches = 0;
        for (const TurningPoint& turn : section.turningPoints)
            rows.push_back(turn.branch ? BranchPointCells(++branches, turn.parameter, turn.maxAbs)
                                       : TurningPointCells(++turns, turn.parameter, turn.maxAbs));
    } else if (section.study) {
        for (const StudyRow& row : section.studyRows)
            rows.push_back(TableCells(row));
    } else {
        for (const AnalysisTableRow& row : section.rows)
            rows.push_back(TableCells(row));
    }
    return rows;
}

std::string ReportText(const AnalysisSection& section, const std::vector<std::size_t>& selected, TableDialect dialect)
{
    std::vector<std::vector<TableCell>> rows =
        section.continuation ? ContinuationReportHeading(section.context, section.parameterName, section.range.from,
                                                         section.range.to)
        : section.study ? StudyReportHeading(section.context, section.request, FirstSteps(section), LastSteps(section))
                        : ReportHeading(section.context, section.extrapolation);
    rows.push_back(SectionTableHeader(section));
    const std::vector<std::vector<TableCell>> table = SectionTableRows(section);
    for (std::size_t r : selected)
        if (r < table.size())
            rows.push_back(table[r]);
    if (!section.study && !section.continuation)
        rows.push_back(EstimatedOrderCells(section.estimatedOrder));
    // The curve's report ends with how it ended; the others with their table's notes.
    for (const std::string& note : section.continuation ? section.notes : section.tableNotes)
        rows.push_back({{note, false}});
    return DelimitedText(rows, dialect);
}

std::string ReportText(const AnalysisSection& section, TableDialect dialect)
{
    std::vector<std::size_t> every(SectionTableRows(section).size());
    for (std::size_t r = 0; r < every.size(); ++r)
        every[r] = r;
    return ReportText(section, every, dialect);
}

std::vector<std::string> SectionCaption(const AnalysisSection& section)
{
    if (section.continuation)
        return ContinuationPlotCaption(section.context, section.parameterName, section.range.from, section.range.to);
    if (section.study)
        return StudyPlotCaption(section.context, section.request, FirstSteps(section), LastSteps(section));
    return PlotCaption(section.context, section.extrapolation);
}

namespace {
std::optional<double> Finite(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// The order between two rows: log(value coarse / value fine) / log(h coarse / h fine).
std::optional<double> OrderBetween(const StudyRow& coarse, const StudyRow& fine, int k)
{
    if (!coarse.values[k] || !fine.values[k] || !(fine.h > 0.0) || !(coarse.h > fine.h))
        return std::nullopt;
    const std::optional<double> log2Ratio = Log2Ratio(*coarse.values[k], *fine.values[k]);
    if (!log2Ratio)
        return std::nullopt;
    return *log2Ratio / std::log2(coarse.h / fine.h);
}
}  // namespace

AnalysisSection AnalyseAccuracy(const AccuracyOutcome& outcome, const AnalysisContext& given)
{
    namespace text = analysis_text;
    // Errors where every Start measured one, else the estimates from the runs.
    bool measured = given.exactKnown && !outcome.levels.empty();
    for (const AccuracyLevel& level : outcome.levels)
        for (double error : level.errors)
            measured = measured && std::isfinite(error);
    AnalysisSection section;
    section.context = given;
    section.context.exactKnown = measured;
    section.study = true;
    section.studyEstimates = !measured;
    section.request = outcome.request;
    const double width = std::fabs(given.xn - given.x0);
    for (const AccuracyLevel& level : outcome.levels) {
        StudyRow row;
        row.steps = level.steps;
        row.h = level.steps > 0 ? width / level.steps : 0.0;
        for (int k = 0; k < kAccuracyColumns; ++k)
            row.values[k] = Finite(measured ? level.errors[k] : level.estimates[k]);
        if (!section.studyRows.empty())
            for (int k = 0; k < kAccuracyColumns; ++k)
                row.orders[k] = OrderBetween(section.studyRows.back(), row, k);
        section.studyRows.push_back(row);
    }
    section.heading = AccuracyHeading(given.problemName, outcome.request, FirstSteps(section), LastSteps(section));
    if (!measured)
        section.tableNotes.push_back(StudyEstimatesNote());
    if (section.studyRows.empty())
        return section;

    AnalysisPlot plot = NewPlot(measured ? text::kStudyErrorTitle : text::kStudyEstimateTitle, text::kStepWidthLabel,
                                measured ? text::kErrorLabel : text::kEstimateLabel, true);
    plot.logX = true;
    auto hs = std::make_shared<std::vector<double>>();
    for (const StudyRow& row : section.studyRows)
        hs->push_back(row.h);
    ValueRange xs, ys;
    std::size_t leftOut = 0;
    const char* const names[] = {"Y", "EXT1", "EXT2", "EXT3"};
    for (int k = 0; k < kAccuracyColumns; ++k) {
        AnalysisSeries series{names[k], hs, {}, true, false};
        for (const StudyRow& row : section.studyRows) {
            const double value = row.values[k] ? *row.values[k] : std::numeric_limits<double>::quiet_NaN();
            series.y.push_back(value);
            if (Shows(value, true) && Shows(row.h, true)) {
                xs.Add(row.h);
                ys.Add(value);
            } else {
                ++leftOut;
            }
        }
        plot.series.push_back(std::move(series));
    }
    // The reference lines C · h^p through a point a factor kBelow under the coarsest
    // shown value of the column of that order (Y for 2, EXT1 for 4, EXT3 for 6), so
    // that they run beside the data instead of on it; none where a single h has
    // values, through which no slope shows.
    constexpr double kBelow = 8.0;
    std::set<double> shownSteps;
    for (const StudyRow& row : section.studyRows)
        for (int k = 0; k < kAccuracyColumns; ++k)
            if (row.values[k] && Shows(*row.values[k], true) && Shows(row.h, true))
                shownSteps.insert(row.h);
    const std::pair<int, int> references[] = {{2, 0}, {4, 1}, {6, 3}};
    if (shownSteps.size() < 2 && !xs.Empty())
        plot.notes.push_back(text::kOneStepNoSlope);
    for (const auto& [slope, referenceColumn] : references) {
        if (shownSteps.size() < 2)
            break;
        const int column = referenceColumn;  // a copy: a lambda may not capture a binding in every compiler
        const auto anchor = std::find_if(section.studyRows.begin(), section.studyRows.end(), [&](const StudyRow& row) {
            return row.values[column] && Shows(*row.values[column], true) && Shows(row.h, true);
        });
        if (anchor == section.studyRows.end())
            continue;
        AnalysisSeries line{SlopeLabel(slope), hs, {}, false, true};
        for (const StudyRow& row : section.studyRows)
            line.y.push_back(*anchor->values[column] / kBelow * std::pow(row.h / anchor->h, slope));
        ys.Add(*anchor->values[column] / kBelow);
        plot.series.push_back(std::move(line));
    }
    if (leftOut > 0)
        plot.notes.push_back(LeftOutNote(measured ? text::kOfError : text::kOfEstimate, static_cast<long long>(leftOut)));
    // The range over the measured values: the reference lines run out of it where
    // they fall faster than the data.
    if (!xs.Empty())
        SetRange(plot, xs.low, xs.high, ys);
    section.plots.push_back(std::move(plot));
    return section;
}

namespace {
ContinuationEnd CurveEndOf(ContinuationOutcome::End end)
{
    switch (end) {
    case ContinuationOutcome::End::NotRun:
        return ContinuationEnd::NotRun;
    case ContinuationOutcome::End::StartFailed:
        return ContinuationEnd::StartFailed;
    case ContinuationOutcome::End::LeftRange:
        return ContinuationEnd::LeftRange;
    case ContinuationOutcome::End::StepLimit:
        return ContinuationEnd::StepLimit;
    case ContinuationOutcome::End::CorrectorFailed:
        return ContinuationEnd::CorrectorFailed;
    }
    return ContinuationEnd::NotRun;
}
}  // namespace

AnalysisSection AnalyseContinuation(const ContinuationOutcome& outcome, const AnalysisContext& context)
{
    namespace text = analysis_text;
    AnalysisSection section;
    section.context = context;
    section.continuation = true;
    section.curvePoints = outcome.points;
    section.turningPoints = outcome.turningPoints;
    section.parameterName = outcome.parameterName;
    section.range = outcome.range;
    const std::string& name = outcome.parameterName;
    const long long count = static_cast<long long>(outcome.points.size());
    // Turning points and branch points apart, each in the order found.
    std::vector<TurningPoint> turningPoints, branchPoints;
    for (const TurningPoint& turn : outcome.turningPoints)
        (turn.branch ? branchPoints : turningPoints).push_back(turn);
    section.heading = ContinuationHeading(context.problemName, name, outcome.range.from, outcome.range.to, context.n,
                                          count, static_cast<long long>(turningPoints.size()),
                                          outcome.milliseconds, static_cast<long long>(branchPoints.size()));
    section.notes.push_back(CurveEndNote(CurveEndOf(outcome.end), name, outcome.range.from, outcome.range.to, count));
    if (outcome.points.empty())
        return section;
    if (!outcome.fileWritten)
        section.notes.push_back(CurveFileNotWrittenNote());

    // The curve turns back in the parameter: its range is that of all its points,
    // not of its ends, and a little wider in x so that a mark at the edge shows whole.
    AnalysisPlot plot = NewPlot("", "", text::kMaxAbsLabel, false);
    plot.title = CurveTitle(name);
    plot.xLabel = name;
    ValueRange xs, ys;
    // A series through (parameter, max |y|) of `points`.
    const auto series = [&](const char* label, const auto& points, bool markers) {
        auto x = std::make_shared<std::vector<double>>();
        std::vector<double> y;
        for (const auto& point : points) {
            x->push_back(point.parameter);
            y.push_back(point.maxAbs);
            if (std::isfinite(point.parameter) && std::isfinite(point.maxAbs)) {
                xs.Add(point.parameter);
                ys.Add(point.maxAbs);
            }
        }
        return AnalysisSeries{label, std::move(x), std::move(y), markers, false};
    };
    plot.series.push_back(series(text::kCurveSeries, outcome.points, count <= 60));
    if (turningPoints.empty()) {
        plot.notes.push_back(NoTurningPointNote());
    } else {
        AnalysisSeries turns = series(text::kTurningSeries, turningPoints, true);
        turns.line = false;
        for (const TurningPoint& turn : turningPoints) {
            turns.pointLabels.push_back(TurningPointLabel(name, turn.parameter));
            plot.notes.push_back(TurningPointNote(name, turn.parameter, turn.maxAbs));
        }
        plot.series.push_back(std::move(turns));
    }
    // Branch points marked as a series of their own.
    if (!branchPoints.empty()) {
        AnalysisSeries branches = series(text::kBranchSeries, branchPoints, true);
        branches.line = false;
        for (const TurningPoint& branch : branchPoints) {
            branches.pointLabels.push_back(TurningPointLabel(name, branch.parameter));
            plot.notes.push_back(BranchPointNote(name, branch.parameter, branch.maxAbs));
        }
        plot.series.push_back(std::move(branches));
    }
    if (xs.Empty()) {
        section.plots.push_back(std::move(plot));
        return section;
    }
    const double margin = (xs.high - xs.low) * 0.02;
    SetRange(plot, xs.low - margin, xs.high + margin, ys);

    // Where max |y| spans more than two decades (an upper branch that grows without
    // bound as the parameter falls), the linear axis squeezes the turn into its
    // bottom: the same curve once more over a log axis shows it.
    ValueRange positive;
    long long leftOut = 0;
    for (const CurvePoint& point : outcome.points) {
        if (Shows(point.maxAbs, true) && std::isfinite(point.parameter))
            positive.Add(point.maxAbs);
        else
            ++leftOut;
    }
    AnalysisPlot logarithmic = plot;
    section.plots.push_back(std::move(plot));
    if (positive.Empty() || positive.high < 100.0 * positive.low)
        return section;
    logarithmic.title = LogCurveTitle(name);
    logarithmic.logY = true;
    logarithmic.notes.clear();
    if (leftOut > 0)
        logarithmic.notes.push_back(LeftOutNote(text::kMaxAbsLabel, leftOut));
    SetRange(logarithmic, logarithmic.xLow, logarithmic.xHigh, positive);
    section.plots.push_back(std::move(logarithmic));
    return section;
}

namespace {
// Columns per unit of x; 0 when the range is empty.
double ColumnScale(double low, double high, int columns)
{
    return columns > 1 && high > low ? static_cast<double>(columns) / (high - low) : 0.0;
}

int ColumnAt(double x, double low, double scale, int columns)
{
    const double position = (x - low) * scale;
    if (!(position >= 1.0))
        return 0;  // below the range, or NaN
    return position >= columns ? columns - 1 : static_cast<int>(position);
}
}  // namespace

// ReduceCurve over any points: xAt(i) and yAt(i) give point i, so that a run's
// points are reduced where they lie, without copying them first. tally(i, y,
// shows) sees every point on the way, whether the axis can show y or not.
template <class XAt, class YAt, class Tally>
std::vector<PlotPoint> ReduceCurveBy(std::size_t count, XAt xAt, YAt yAt, double low, double high, int columns,
                                      bool positiveOnly, Tally tally)
{
    std::vector<PlotPoint> reduced;
    const double scale = ColumnScale(low, high, columns);
    // Indices of the first, lowest, highest and last point of the current column.
    std::size_t first = 0, lowest = 0, highest = 0, last = 0;
    double lowestY = 0.0, highestY = 0.0;
    int column = -1;
    auto flush = [&] {
        std::array<std::size_t, 4> kept = {first, lowest, highest, last};
        std::sort(kept.begin(), kept.end());
        for (std::size_t k = 0; k < kept.size(); ++k)
            if (k == 0 || kept[k] != kept[k - 1])
                reduced.push_back({xAt(kept[k]), yAt(kept[k])});
    };
    for (std::size_t i = 0; i < count; ++i) {
        const double xi = xAt(i), yi = yAt(i);
        const bool shows = Shows(yi, positiveOnly);
        tally(i, yi, shows);
        if (!std::isfinite(xi) || !shows)
            continue;
        const int c = ColumnAt(xi, low, scale, columns);
        if (c != column) {
            if (column >= 0)
                flush();
            column = c;
            first = lowest = highest = last = i;
            lowestY = highestY = yi;
            continue;
        }
        last = i;
        if (yi < lowestY) {
            lowest = i;
            lowestY = yi;
        } else if (yi > highestY) {
            highest = i;
            highestY = yi;
        }
    }
    if (column >= 0)
        flush();
    return reduced;
}

int CurveColumn(double x, double low, double high, int columns)
{
    return ColumnAt(x, low, ColumnScale(low, high, columns), columns);
}

std::vector<PlotPoint> ReduceCurve(const std::vector<double>& x, const std::vector<double>& y, double low,
                                    double high, int columns, bool positiveOnly)
{
    return ReduceCurveBy(
        std::min(x.size(), y.size()), [&](std::size_t i) { return x[i]; }, [&](std::size_t i) { return y[i]; }, low,
        high, columns, positiveOnly, [](std::size_t, double, bool) {});
}

std::vector<AxisTick> LinearTicks(double low, double high, int target, bool integers)
{
    std::vector<AxisTick> ticks;
    if (!(high > low) || !std::isfinite(high - low) || target < 1)
        return ticks;
    const double rough = (high - low) / target;
    const double power = PowerOfTen(std::floor(std::log10(rough)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough)
            break;
    }
    if (integers)
        step = std::max(step, 1.0);
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    const double firstIndex = std::ceil(low / step - 1e-9);
    for (double k = firstIndex; k * step <= high + step * 1e-9; k += 1.0) {
        const double value = k * step;
        ticks.push_back({value, FormatFixed(k == 0.0 ? 0.0 : value, decimals)});
        if (ticks.size() > static_cast<std::size_t>(target) * 3)
            break;  // cannot happen with the step above; bounds the loop all the same
    }
    return ticks;
}

std::vector<AxisTick> LogTicks(double low, double high, int target)
{
    std::vector<AxisTick> ticks;
    if (!(low > 0.0) || !(high > low) || !std::isfinite(high) || target < 1)
        return ticks;
    const int first = static_cast<int>(std::ceil(std::log10(low) - 1e-9));
    const int last = static_cast<int>(std::floor(std::log10(high) + 1e-9));
    const int decades = last - first + 1;
    const int every = std::max(1, (decades + target - 1) / target);
    for (int e = first; e <= last; ++e)
        if ((e - first) % every == 0)
            ticks.push_back({PowerOfTen(e), std::to_string(e)});
    return ticks;
}

std::string PlotDescription(const AnalysisPlot& plot)
{
    std::string text = plot.title + ".";
    if (!plot.hasRange)
        return text + " " + analysis_text::kNothingToShow;
    const auto number = [](double value) { return FormatScientific(value, 3); };
    text += " " + plot.xLabel + " von " + number(plot.xLow) + " bis " + number(plot.xHigh) + ", " + plot.yLabel +
            " von " + number(plot.yLow) + " bis " + number(plot.yHigh) + (plot.logY ? " (logarithmisch)" : "") + ".";
    for (const AnalysisSeries& series : plot.series) {
        double largest = -std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < series.y.size() && i < series.x->size(); ++i) {
            const double x = (*series.x)[i], y = series.y[i];
            if (std::isfinite(y) && x >= plot.xLow && x <= plot.xHigh && (!plot.logY || y > 0.0))
                largest = std::max(largest, y);
        }
        text += " " + series.label + (std::isfinite(largest) ? ": größter Wert " + number(largest) : ": keine Werte") +
                ".";
    }
    return text;
}

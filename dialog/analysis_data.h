// What the analysis window shows, computed from the outcomes of Compute and Start:
// the plots with their series, the table of errors and observed orders, the
// lines that say what is missing and why, the table as text. No Qt: the window
// only draws these, and the tests check them here. The texts come from output/.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accuracy_outcome.h"
#include "analysis_texts.h"
#include "compute_outcome.h"
#include "continuation_outcome.h"
#include "extrapolation_outcome.h"

// One curve of a plot: y over x, in the order of the grid (a kept reduction of a
// large run holds the points it keeps, in the same order).
struct AnalysisSeries {
    std::string label;
    std::shared_ptr<const std::vector<double>> x;
    std::vector<double> y;
    bool markers = false;  // few points: each is marked
    bool dashed = false;
    bool line = true;  // false: its points marked alone, unreduced (a series of few points)
    // A text beside each point's mark (a turning point's parameter), empty for none.
    std::vector<std::string> pointLabels = {};
};

struct AnalysisPlot {
    std::string title, xLabel, yLabel;
    bool logY = false;
    bool logX = false;  // then xLow and xHigh are whole decades
    std::vector<AnalysisSeries> series;
    std::vector<std::string> notes;  // lines under the plot
    // The range of the axes: x over the grid, y over the values the axis can show
    // (on a log axis positive ones only; for an error plot those of the interior
    // points, since a boundary value's error is only that of its typed digits).
    // False when no series has such a value.
    bool hasRange = false;
    double xLow = 0.0, xHigh = 0.0, yLow = 0.0, yHigh = 0.0;
    bool integerX = false;  // x counts (Newton steps): ticks at whole numbers
    // A level drawn across the plot (TOL in the plot of the norms), inside the range.
    std::optional<double> referenceY;
    std::string referenceLabel;
};

// What a screen reader says of a plot: its title, the series drawn, the ranges of
// both axes and, per series, its largest value on the axis's range (for an error
// plot its largest error).
std::string PlotDescription(const AnalysisPlot& plot);

// One row of the table of Start.
struct AnalysisTableRow {
    std::string solution;        // "Y(N)", ..., "EXT3"
    std::string grid;            // the step counts it is built from
    std::optional<double> maxError;  // largest |exact - value| at the N-step points
    std::string refines;         // the row on the grid twice as coarse, "" for none
    std::optional<double> ratio;     // maxError of that row / maxError of this one
    std::optional<double> order;     // log2 of the ratio
    int expectedOrder = 0;       // the order of the method for this row
    // The order compares errors at the rounding level of their grids, where it
    // says nothing about the method.
    bool roundingLevel = false;
};

// One row of the study of Genauigkeit: a Start on `steps` steps, the error of each
// column (Y, EXT1, EXT2, EXT3; the estimate from the runs where no exact solution
// is known) and the order each column shows against the row before.
struct StudyRow {
    int steps = 0;
    double h = 0.0;
    std::optional<double> values[kAccuracyColumns];
    std::optional<double> orders[kAccuracyColumns];
};

// What one command left: a heading, lines of text, the plots and, for Start, the
// table, the order estimated from the three runs and the notes under the table.
struct AnalysisSection {
    std::string heading;
    std::vector<std::string> notes;
    std::vector<AnalysisPlot> plots;
    std::vector<AnalysisTableRow> rows;
    std::optional<double> estimatedOrder;
    std::vector<std::string> tableNotes;
    // The settings it ran with, for the heading of a report and a plot's caption.
    AnalysisContext context;
    bool extrapolation = false;
    // Genauigkeit: its rows, whether they hold estimates, and the accuracy asked for.
    bool study = false;
    std::vector<StudyRow> studyRows;
    bool studyEstimates = false;
    double request = 0.0;
    // Fortsetzung: the points of the curve in the order followed, its turning
    // points, the parameter's name and the range asked for.
    bool continuation = false;
    std::vector<CurvePoint> curvePoints;
    std::vector<TurningPoint> turningPoints;
    std::string parameterName;
    ContinuationRange range;
};

// The last Compute, Start, Genauigkeit and Fortsetzung; a section is null before
// its command ran.
struct AnalysisData {
    std::shared_ptr<const AnalysisSection> compute;
    // The last Compute's solution table as CSV in a dialect (SolutionCsvText), made
    // when it is saved; empty while no Compute wrote its file.
    std::function<std::string(TableDialect)> solutionCsv;
    std::shared_ptr<const AnalysisSection> extrapolation;
    std::shared_ptr<const AnalysisSection> accuracy;
    std::shared_ptr<const AnalysisSection> continuation;
};

AnalysisSection AnalyseCompute(const ComputeOutcome& outcome, const AnalysisContext& context);
AnalysisSection AnalyseExtrapolation(const ExtrapolationOutcome& outcome, const AnalysisContext& context);
// The study of Genauigkeit: a row per Start it made and the plot of the errors
// (estimates) over h on log-log axes, with lines of slope 2, 4 and 6.
AnalysisSection AnalyseAccuracy(const AccuracyOutcome& outcome, const AnalysisContext& context);

// The curve of Fortsetzung: max |y| over the parameter along the curve, the
// turning points marked and labelled with their parameter, a table row per point
// and per turning point, how it ended.
AnalysisSection AnalyseContinuation(const ContinuationOutcome& outcome, const AnalysisContext& context);

// The observed order from three runs alone: log2(max|Y(N) - Y(2N)| / max|Y(2N) -
// Y(4N)|) over the N-step points; none when a maximum is 0 or not finite.
std::optional<double> EstimatedOrder(const RichardsonTable& table);

// The fields of a row as the table shows them (see TableRowCells, StudyRowCells).
std::vector<TableCell> TableCells(const AnalysisTableRow& row);
std::vector<TableCell> TableCells(const StudyRow& row);

// The table of a section as the window shows it: Start's, the study's or the
// curve's (a row per point, then one per turning point); no rows for none.
std::vector<TableCell> SectionTableHeader(const AnalysisSection& section);
std::vector<std::vector<TableCell>> SectionTableRows(const AnalysisSection& section);

// The table as a report: the heading of the settings, the header, the rows
// `selected` (indices into SectionTableRows, in their order), for Start the order
// from the three runs, and the notes under the table.
std::string ReportText(const AnalysisSection& section, const std::vector<std::size_t>& selected,
                       TableDialect dialect);
std::string ReportText(const AnalysisSection& section, TableDialect dialect);  // every row

// The caption of a plot of the section when it is saved.
std::vector<std::string> SectionCaption(const AnalysisSection& section);

// A curve reduced to what `columns` pixel columns over [low, high] can show: of
// the points of each column the first, the lowest, the highest and the last, in
// their order along the curve, so that every column keeps its extremes and the
// line between columns its ends. Points the axis cannot show (not finite, or not
// positive when `positiveOnly`) are left out.
struct PlotPoint {
    double x, y;
    bool operator==(const PlotPoint&) const = default;
};
std::vector<PlotPoint> ReduceCurve(const std::vector<double>& x, const std::vector<double>& y, double low,
                                    double high, int columns, bool positiveOnly);

// The pixel column of x when [low, high] spans `columns` columns, clamped to them.
int CurveColumn(double x, double low, double high, int columns);

// Ticks of an axis with their labels.
struct AxisTick {
    double value;
    std::string label;  // linear: the number; log: the exponent of 10
};
// At most about `target` ticks at 1, 2 or 5 times a power of 10 inside [low, high];
// with `integers` none closer than 1.
std::vector<AxisTick> LinearTicks(double low, double high, int target, bool integers = false);
// Powers of 10 inside [low, high] (both positive), every k-th decade so that at
// most `target` remain.
std::vector<AxisTick> LogTicks(double low, double high, int target);

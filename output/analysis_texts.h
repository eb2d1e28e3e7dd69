// The texts of the analysis window: headings, notes, the titles and labels of the
// plots, the table's fields, the heading of a report, the caption of a saved plot,
// the window's captions, and the table as delimited text (tab, CSV, CSV for a
// German spreadsheet).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the analysis shows of the settings a command ran with.
struct AnalysisContext {
    AnalysisContext() = default;
    AnalysisContext(std::string name, int steps, bool exact) : problemName(std::move(name)), n(steps), exactKnown(exact) {}

    std::string problemName;  // the entry in the list
    int n = 0;                // N as typed: interior points (Berechne), steps (Start)
    bool exactKnown = true;   // an exact solution to measure errors against
    std::string equation;     // the right-hand side of y'' = ... as "DGL :" shows it
    double x0 = 0.0, xn = 0.0, y0 = 0.0, yn = 0.0, tol = 0.0;
    // The conditions typed for the ends instead of y = Y0 and y = Yn; empty: none.
    std::string leftCondition, rightCondition;
};

namespace analysis_text {
// The window and its pages.
inline constexpr const char* kWindowTitle = "Auswertung";
inline constexpr const char* kComputePage = "Berechne";
inline constexpr const char* kExtrapolationPage = "Start";
inline constexpr const char* kNoComputeYet = "Noch keine Berechnung: nach Berechne zeigt diese Seite den Lauf.";
inline constexpr const char* kNoExtrapolationYet =
    "Noch keine Extrapolation: nach Start zeigt diese Seite die drei Läufe.";
inline constexpr const char* kAccuracyPage = "Genauigkeit";
inline constexpr const char* kNoAccuracyYet =
    "Noch keine Studie: nach Genauigkeit zeigt diese Seite Fehler und Ordnungen über alle Läufe.";
inline constexpr const char* kNothingToShow = "Keine darstellbaren Werte";
inline constexpr const char* kMissingValue = "–";  // a table cell without a value
// Names for screen readers.
inline constexpr const char* kPagesName = "Seiten der Auswertung";
inline constexpr const char* kClose = "Schließen";
inline constexpr const char* kComputePageName = "Seite Berechne";
inline constexpr const char* kExtrapolationPageName = "Seite Start";
inline constexpr const char* kTableName = "Fehler und Ordnungen der Lösungen";
inline constexpr const char* kAccuracyPageName = "Seite Genauigkeit";
inline constexpr const char* kStudyTableName = "Fehler und Ordnungen über alle Läufe";
inline constexpr const char* kContinuationPage = "Fortsetzung";
inline constexpr const char* kNoContinuationYet =
    "Noch keine Fortsetzung: nach Fortsetzung zeigt diese Seite die Lösungskurve über dem Parameter und ihre "
    "Umkehrpunkte.";
inline constexpr const char* kContinuationPageName = "Seite Fortsetzung";
inline constexpr const char* kCurveTableName = "Punkte der Lösungskurve";

// The plots.
inline constexpr const char* kSolutionTitle = "Lösung über x";
inline constexpr const char* kErrorTitle = "Absoluter Fehler über x";
inline constexpr const char* kNormTitle = "Norm von V je Newton-Schritt";
inline constexpr const char* kExtrapolationErrorTitle = "Absolute Fehler der Lösungen über x";
inline constexpr const char* kStudyErrorTitle = "Maximaler Fehler über die Schrittweite h";
inline constexpr const char* kStudyEstimateTitle = "Geschätzter Fehler über die Schrittweite h";
inline constexpr const char* kStepWidthLabel = "h";
inline constexpr const char* kEstimateLabel = "|Schätzung|";
inline constexpr const char* kXLabel = "x";
inline constexpr const char* kYLabel = "y";
inline constexpr const char* kErrorLabel = "|Fehler|";
inline constexpr const char* kStepLabel = "Newton-Schritt";
inline constexpr const char* kNormLabel = "Norm von V";
inline constexpr const char* kComputed = "berechnet";
inline constexpr const char* kExact = "exakt";
inline constexpr const char* kComputedError = "|berechnet - exakt|";
inline constexpr const char* kTolerance = "TOL";
// What a log axis leaves out: of the error, of the norm.
inline constexpr const char* kOfError = "Fehler";
inline constexpr const char* kOfNorm = "Norm";
inline constexpr const char* kOfEstimate = "Schätzung";
inline constexpr const char* kOneStepNoSlope =
    "Nur eine Schrittweite hat Werte: Eine Steigung zeigt sich erst über zwei, daher keine Vergleichsgeraden.";
// The plot of the curve: its y axis and the legend's two entries.
inline constexpr const char* kMaxAbsLabel = "max |y|";
inline constexpr const char* kCurveSeries = "Lösungskurve";
inline constexpr const char* kTurningSeries = "Umkehrpunkt";
inline constexpr const char* kBranchSeries = "Verzweigungspunkt";

// The buttons, the save dialogs and their message.
inline constexpr const char* kSavePng = "Als PNG speichern …";
inline constexpr const char* kSaveSvg = "Als SVG speichern …";
inline constexpr const char* kSavePngTitle = "Grafik als PNG speichern";
inline constexpr const char* kSaveSvgTitle = "Grafik als SVG speichern";
inline constexpr const char* kPngFilter = "PNG-Bild (*.png)";
inline constexpr const char* kSvgFilter = "SVG-Grafik (*.svg)";
inline constexpr const char* kPngName = "auswertung.png";
inline constexpr const char* kSvgName = "auswertung.svg";
// Instead of SVG where the build has no Qt SVG (the Windows build).
inline constexpr const char* kSavePdf = "Als PDF speichern …";
inline constexpr const char* kSavePdfTitle = "Grafik als PDF speichern";
inline constexpr const char* kPdfFilter = "PDF-Dokument (*.pdf)";
inline constexpr const char* kPdfName = "auswertung.pdf";
inline constexpr const char* kSizeTitle = "Größe der Grafik";
inline constexpr const char* kSizeWidth = "Breite (Pixel):";
inline constexpr const char* kSizeHeight = "Höhe (Pixel):";
inline constexpr const char* kSizeHint = "Vorgabe: 1200 × 750 Pixel, 16 × 10 cm bei 190 dpi, für eine Berichtsseite.";
inline constexpr const char* kCopyTable = "Tabelle kopieren";
inline constexpr const char* kSelectAll = "Alles auswählen";
inline constexpr const char* kSaveCsv = "Tabelle als CSV speichern …";
inline constexpr const char* kSaveCsvTitle = "Tabelle als CSV speichern";
inline constexpr const char* kCsvName = "auswertung.csv";
inline constexpr const char* kCsvFilter = "CSV-Datei, Komma und Dezimalpunkt (*.csv)";
inline constexpr const char* kSaveSolutionCsv = "Lösung als CSV speichern …";
inline constexpr const char* kSaveSolutionCsvTitle = "Lösung als CSV speichern";
inline constexpr const char* kSolutionCsvName = "loesung.csv";
inline constexpr const char* kGermanCsvFilter = "CSV für deutsche Tabellenkalkulation, Semikolon und Dezimalkomma (*.csv)";
}  // namespace analysis_text

// A save that failed; the file stays as it was.
std::string AnalysisSaveFailedMessage(const std::string& fileName);

// "Berechne: NAME mit N = n inneren Punkten, k Newton-Schritte, MS ms"
std::string ComputeHeading(const std::string& problemName, long long interiorPoints, long long steps,
                           double milliseconds);
// "Start: NAME mit N = n, 2N = 2n und 4N = 4n Schritten"
std::string ExtrapolationHeading(const std::string& problemName, long long n);

// Why a run left no curve.
enum class NoCurveCause { NoStep, NotConverged, Oversized, LogOutgrown };
std::string NoCurveReason(NoCurveCause cause, long long steps);

std::string ResultFileNotWrittenNote();
std::string ExtrapolationFilesNotWrittenNote();
std::string NoExactSolutionNote();               // after Berechne
std::string NoExactSolutionExtrapolationNote();  // after Start
std::string AnalysisMemoryMessage();             // instead of a section that did not fit
std::string NoExtrapolationTableNote();
// The run of Start on `runName` = `steps` steps did not converge.
std::string ExtrapolationRunFailedNote(const char* runName, long long steps);
std::string MaxErrorNote(double maxError);
// "k Punkt(e) mit WHAT 0 (oder nicht endlich) fehlt/fehlen auf der logarithmischen Achse."
std::string LeftOutNote(const char* what, long long count);
// The rows whose observed order compares errors at the rounding level.
std::string RoundingLevelNote(const std::vector<std::string>& solutions);

// A field of a table: a number (which a German spreadsheet reads with a decimal
// comma) or a text.
struct TableCell {
    std::string text;
    bool number = false;
    bool operator==(const TableCell&) const = default;
};

// The header of the table of Start and the fields of one row: the error in
// scientific notation, ratio and order with three decimals, empty where missing.
std::vector<TableCell> TableHeader();
std::vector<TableCell> TableRowCells(const std::string& solution, const std::string& grid,
                                     const std::optional<double>& maxError, const std::string& refines,
                                     const std::optional<double>& ratio, const std::optional<double>& order,
                                     int expectedOrder);
// "N", "2N und 4N" ...: the grids of the rows.
std::string GridOfTwo(long long coarse, long long fine);
std::string GridOfThree(long long n);

// Genauigkeit: "Genauigkeit 1e-08: NAME mit N = 10 bis 160 Schritten", its header
// (N, h, then per column its error or estimate and its order), the fields of a row
// (h and values in scientific notation, orders with three decimals, empty where
// missing), the note where the values are estimates, the label of a reference line.
std::string AccuracyHeading(const std::string& problemName, double request, long long firstSteps,
                            long long lastSteps);
std::vector<TableCell> StudyHeader(bool estimates);
std::vector<TableCell> StudyRowCells(long long steps, double h, const std::optional<double>* values,
                                     const std::optional<double>* orders, int columns);
std::string StudyEstimatesNote();
std::string SlopeLabel(int slope);

// The line under the table with the order estimated from the three runs, and the
// same as a row of two fields.
std::string EstimatedOrderLine(const std::optional<double>& order);
std::vector<TableCell> EstimatedOrderCells(const std::optional<double>& order);

// The heading of a copied or saved table: problem, equation, interval, boundary
// conditions, N (and 2N, 4N for Start) and TOL, a row each.
std::vector<std::vector<TableCell>> ReportHeading(const AnalysisContext& context, bool extrapolation);
// The same for Genauigkeit: the Starts from `firstSteps` to `lastSteps` steps and the
// accuracy asked for instead of the grids of one Start.
std::vector<std::vector<TableCell>> StudyReportHeading(const AnalysisContext& context, double request,
                                                       long long firstSteps, long long lastSteps);
// The caption of a saved plot: the problem and its settings, in two lines.
std::vector<std::string> PlotCaption(const AnalysisContext& context, bool extrapolation);
std::vector<std::string> StudyPlotCaption(const AnalysisContext& context, double request, long long firstSteps,
                                          long long lastSteps);

// Fortsetzung: "Fortsetzung: NAME, lambda von 0 bis 3.6 mit N = 100 inneren Punkten:
// 57 Punkte, 1 Umkehrpunkt, MS ms", the title of its plot ("Lösungskurve: max |y|
// über lambda"), the label beside a turning point's mark ("lambda = 3.513830"),
// a turning point as a line, the line where none was found, the line for a curve
// whose file was not written.
std::string ContinuationHeading(const std::string& problemName, const std::string& parameterName, double from,
                                double to, long long interiorPoints, long long points, long long turningPoints,
                                double milliseconds, long long branchPoints = 0);
std::string CurveTitle(const std::string& parameterName);
// The same over a log axis: "Lösungskurve: max |y| über lambda, logarithmisch".
std::string LogCurveTitle(const std::string& parameterName);
std::string TurningPointLabel(const std::string& parameterName, double parameter);
std::string TurningPointNote(const std::string& parameterName, double parameter, double maxAbs);
std::string BranchPointNote(const std::string& parameterName, double parameter, double maxAbs);
std::string NoTurningPointNote();
std::string CurveFileNotWrittenNote();

// How a continuation ended, as a line of the page.
enum class ContinuationEnd { NotRun, StartFailed, LeftRange, StepLimit, CorrectorFailed };
std::string CurveEndNote(ContinuationEnd end, const std::string& parameterName, double from, double to, long long points);

// The table of the curve: its header, a point's row (parameter and max |y| with
// 12 decimals, as the file of the curve has them) and a turning point's row (no
// steps).
std::vector<TableCell> CurveHeader(const std::string& parameterName);
std::vector<TableCell> CurvePointCells(long long number, double parameter, double maxAbs, long long steps);
std::vector<TableCell> TurningPointCells(long long number, double parameter, double maxAbs);
std::vector<TableCell> BranchPointCells(long long number, double parameter, double maxAbs);
// The heading of its report (the problem's rows, N, TOL and the range followed) and
// the caption of its saved plot.
std::vector<std::vector<TableCell>> ContinuationReportHeading(const AnalysisContext& context,
                                                              const std::string& parameterName, double from,
                                                              double to);
std::vector<std::string> ContinuationPlotCaption(const AnalysisContext& context, const std::string& parameterName,
                                                 double from, double to);

// Tab: for the clipboard, lines end in "\n", rows keep their own length.
// Csv: RFC 4180, commas, CRLF, every row as long as the longest.
// GermanCsv: the same with semicolons and numbers with a decimal comma, after a
// UTF-8 byte order mark, so that a German spreadsheet reads numbers and umlauts.
// A field that holds the separator, a quote or a line end is quoted, its quotes
// doubled.
enum class TableDialect { Tab, Csv, GermanCsv };
std::string DelimitedText(const std::vector<std::vector<TableCell>>& rows, TableDialect dialect);

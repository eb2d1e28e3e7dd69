/*
 * Turns the results and settings of Berechne, Start, Genauigkeit and Fortsetzung into German text.
 * Output takes two shapes: finished sentences for headings, notes and captions, and rows of
 * TableCell for tables and report headings. The row builders format each number with a decimal
 * point and flag the cell as number or text; DelimitedText later reads that flag to decide which
 * cells get a decimal comma. The functions share only constants, so they may be called in any
 * order. The problem's rows and caption lines are built once and extended by the variants for a
 * study or a continuation.
 */
#include "analysis_texts.h"

#include <algorithm>

#include "number_format.h"

namespace {
std::string Int(long long value) { return std::to_string(value); }

// Joins a count with its noun. Exactly 1 takes `one`; everything else, 0 included, takes `many`,
// so 0 gives "0 Punkte". The caller picks the grammatical case through the two words passed in.
std::string Count(long long value, const char* one, const char* many)
{
    return Int(value) + " " + (value == 1 ? one : many);
}

// The false flag keeps DelimitedText from touching points in the text, so a "2.5" inside an
// equation stays as typed in a German CSV.
TableCell Text(std::string text) { return {std::move(text), false}; }
// Takes text that is already formatted, with a decimal point. An empty string is allowed and marks
// a missing value in a numeric column.
TableCell Number(std::string text) { return {std::move(text), true}; }
}  // namespace

std::string AnalysisSaveFailedMessage(const std::string& fileName)
{
    return "Die Datei " + fileName + " konnte nicht geschrieben werden.";
}

std::string ComputeHeading(const std::string& problemName, long long interiorPoints, long long steps,
                           double milliseconds)
{
    return "Berechne: " + problemName + " mit N = " + Int(interiorPoints) + " inneren Punkten, " +
           Count(steps, "Newton-Schritt", "Newton-Schritte") + ", " + FormatFixed(milliseconds, 3) + " ms";
}

std::string ExtrapolationHeading(const std::string& problemName, long long n)
{
    return "Start: " + problemName + " mit N = " + Int(n) + ", 2N = " + Int(2 * n) + " und 4N = " + Int(4 * n) +
           " Schritten";
}

std::string NoCurveReason(NoCurveCause cause, long long steps)
{
    switch (cause) {
    case NoCurveCause::NoStep:
        return "Keine Kurve: der Lauf hat keinen Newton-Schritt getan (ITMAX kleiner als 1 oder kein Speicher für "
               "das Gitter).";
    case NoCurveCause::NotConverged:
        // The plural is "Newton-Schritten" here, dative after "in", whereas ComputeHeading needs
        // "Newton-Schritte".
        return "Keine Kurve: die Toleranz wurde in " + Count(steps, "Newton-Schritt", "Newton-Schritten") +
               " nicht erreicht.";
    case NoCurveCause::Oversized:
        return "Keine Kurve: die Werte wuchsen in Schritt " + Int(steps) +
               " über das hinaus, was das Protokoll fassen kann; der Lauf wurde beendet.";
    case NoCurveCause::LogOutgrown:
        return "Keine Kurve: für das Protokoll von Schritt " + Int(steps) +
               " reichte der Speicher nicht; der Lauf wurde beendet.";
    }
    // Reached only by a value outside the enumerators. With no default label in the switch, a
    // compiler can still warn when a new cause is added without its text.
    return std::string();
}

std::string ResultFileNotWrittenNote()
{
    return "Die Ergebnisdatei wurde nicht geschrieben; die Werte sind die des Laufs.";
}

std::string ExtrapolationFilesNotWrittenNote()
{
    return "Die drei Dateien wurden nicht geschrieben; die Werte sind die der Läufe.";
}

std::string NoExactSolutionNote() { return "Keine exakte Lösung bekannt: ohne Fehlerkurve."; }

std::string NoExactSolutionExtrapolationNote()
{
    return "Keine exakte Lösung bekannt: ohne Fehler und beobachtete Ordnungen; die Ordnung ist aus den drei Läufen "
           "geschätzt.";
}

std::string AnalysisMemoryMessage() { return "Keine Auswertung: für ihre Daten fehlte der Speicher."; }

std::string NoExtrapolationTableNote()
{
    return "Keine Auswertung: für die Tabelle der Extrapolation fehlte der Speicher.";
}

// `runName` must not be null, since a std::string is built from it. It is the label printed before
// the equals sign, so "2N" with 20 steps reads "der Lauf mit 2N = 20 Schritten".
std::string ExtrapolationRunFailedNote(const char* runName, long long steps)
{
    return "Keine Auswertung: der Lauf mit " + std::string(runName) + " = " + Int(steps) +
           " Schritten hat nicht konvergiert.";
}

std::string MaxErrorNote(double maxError) { return "Maximaler Fehler: " + FormatScientific(maxError, 6); }

std::string LeftOutNote(const char* what, long long count)
{
    // Noun and verb both follow the count: 1 gives "1 Punkt ... fehlt", 3 gives "3 Punkte ...
    // fehlen". Change the two conditions together.
    return Count(count, "Punkt", "Punkte") + " mit " + what + " 0 (oder nicht endlich) " +
           (count == 1 ? "fehlt" : "fehlen") + " auf der logarithmischen Achse.";
}

std::string RoundingLevelNote(const std::vector<std::string>& solutions)
{
    std::string names;
    // Joins the names as a German enumeration: three names give "A, B und C", two give "A und B".
    // The test for k == 0 comes first, so a single name, which is also the last, gets no "und". An
    // empty list would leave a gap after "bei", so callers should pass at least one name.
    for (std::size_t k = 0; k < solutions.size(); ++k)
        names += (k == 0 ? "" : k + 1 == solutions.size() ? " und " : ", ") + solutions[k];
    return "Ordnung p ohne Aussage bei " + names +
           ": die verglichenen Fehler liegen auf dem Rundungsniveau (unter 4 · ε · max|y| · √n für n Schritte), "
           "ihr Verhältnis misst die Rundung, nicht das Verfahren.";
}

// Seven columns, in the order in which TableRowCells fills them; a column added here needs its
// cell there too.
std::vector<TableCell> TableHeader()
{
    return {Text("Lösung"),     Text("Gitter (Schritte)"), Text("max. Fehler"),      Text("verfeinert"),
            Text("Verhältnis"), Text("Ordnung p"),         Text("erwartete Ordnung")};
}

std::vector<TableCell> TableRowCells(const std::string& solution, const std::string& grid,
                                     const std::optional<double>& maxError, const std::string& refines,
                                     const std::optional<double>& ratio, const std::optional<double>& order,
                                     int expectedOrder)
{
    // A missing value still yields a cell, empty and flagged as number, so the later columns do
    // not shift to the left. The second argument selects six-digit scientific notation for errors
    // or three fixed decimals for ratios and orders.
    auto optional = [](const std::optional<double>& value, bool scientific) {
        if (!value)
            return Number(std::string());
        return Number(scientific ? FormatScientific(*value, 6) : FormatFixed(*value, 3));
    };
    return {Text(solution),          Text(grid),
            optional(maxError, true), Text(refines),
            optional(ratio, false),   optional(order, false),
            Number(Int(expectedOrder))};
}

std::string GridOfTwo(long long coarse, long long fine) { return Int(coarse) + " und " + Int(fine); }

// For n = 10 this gives "10, 20 und 40". The doubling happens in long long.
std::string GridOfThree(long long n) { return Int(n) + ", " + Int(2 * n) + " und " + Int(4 * n); }

namespace {
// Shared by the line and the row of the estimated order, so both show the same formula. As an
// example of the formula, differences of 0.04 and 0.01 have the ratio 4 and give p = 2.
const char* const kEstimatedOrderText =
    "Ordnung aus den drei Läufen allein: p = log2(max|Y(N) - Y(2N)| / max|Y(2N) - Y(4N)|)";
const char* const kNotDeterminable = "nicht bestimmbar (eine Differenz ist 0)";
}  // namespace

std::string EstimatedOrderLine(const std::optional<double>& order)
{
    return std::string(kEstimatedOrderText) + " = " + (order ? FormatFixed(*order, 3) : std::string(kNotDeterminable));
}

// The cell's kind depends on the value: an order is a number and gets the decimal comma in a
// German CSV, while the explanation for a missing order is text.
std::vector<TableCell> EstimatedOrderCells(const std::optional<double>& order)
{
    return {Text(kEstimatedOrderText), order ? Number(FormatFixed(*order, 3)) : Text(kNotDeterminable)};
}

namespace {
// The problem, its equation, interval and boundary conditions, a row each.
std::vector<std::vector<TableCell>> ProblemRows(const AnalysisContext& context)
{
    // Each end decides on its own whether to show a typed condition or the prescribed value, so
    // one row may mix both. Label and value test the same string and have to stay paired: an empty
    // condition gives "y(X0) = Y0" with a number, a typed one gives "Links" with the condition as
    // text.
    return {
        {Text("Problem"), Text(context.problemName)},
        {Text("Gleichung"), Text("y'' = " + context.equation)},
        {Text("Intervall"), Text("X0"), Number(FormatShortest(context.x0)), Text("Xn"),
         Number(FormatShortest(context.xn))},
        {Text("Randbedingungen"),
         context.leftCondition.empty() ? Text("y(X0) = Y0") : Text("Links"),
         context.leftCondition.empty() ? Number(FormatShortest(context.y0)) : Text(context.leftCondition),
         context.rightCondition.empty() ? Text("y(Xn) = Yn") : Text("Rechts"),
         context.rightCondition.empty() ? Number(FormatShortest(context.yn)) : Text(context.rightCondition)}};
}

std::string StepRange(long long firstSteps, long long lastSteps)
{
    return "N = " + Int(firstSteps) + " bis " + Int(lastSteps) + " Schritte";
}
}  // namespace

std::vector<std::vector<TableCell>> ReportHeading(const AnalysisContext& context, bool extrapolation)
{
    std::vector<std::vector<TableCell>> rows = ProblemRows(context);
    // context.n is an int, and the LL factor makes the products long long. With n = 1,200,000,000,
    // 4n is 4,800,000,000, which a 32-bit int could not hold. Without extrapolation the same n is
    // labelled as interior points instead of steps.
    if (extrapolation)
        rows.push_back({Text("Schritte"), Text("N"), Number(Int(context.n)), Text("2N"), Number(Int(2LL * context.n)),
                        Text("4N"), Number(Int(4LL * context.n))});
    else
        rows.push_back({Text("Innere Punkte"), Text("N"), Number(Int(context.n))});
    rows.push_back({Text("Toleranz"), Text("TOL"), Number(FormatShortest(context.tol))});
    return rows;
}

// Differs from ReportHeading in giving the range of step counts in place of a single grid, plus a
// row for the requested accuracy before the tolerance.
std::vector<std::vector<TableCell>> StudyReportHeading(const AnalysisContext& context, double request,
                                                       long long firstSteps, long long lastSteps)
{
    std::vector<std::vector<TableCell>> rows = ProblemRows(context);
    rows.push_back({Text("Schritte"), Text("von N"), Number(Int(firstSteps)), Text("bis N"), Number(Int(lastSteps))});
    rows.push_back({Text("Genauigkeit"), Number(FormatShortest(request))});
    rows.push_back({Text("Toleranz"), Text("TOL"), Number(FormatShortest(context.tol))});
    return rows;
}

std::string AccuracyHeading(const std::string& problemName, double request, long long firstSteps,
                            long long lastSteps)
{
    return "Genauigkeit " + FormatShortest(request) + ": " + problemName + " mit N = " + Int(firstSteps) + " bis " +
           Int(lastSteps) + " Schritten";
}

std::vector<TableCell> StudyHeader(bool estimates)
{
    std::vector<TableCell> header = {Text("N"), Text("h")};
    // Each solution adds a pair of columns, value then order, after N and h: 2 + 4 · 2 = 10 cells.
    // StudyRowCells writes the same pairs, so the order of the names here fixes the meaning of its
    // array indices.
    for (const char* column : {"Y", "EXT1", "EXT2", "EXT3"}) {
        header.push_back(Text(std::string(estimates ? "Schätzung " : "max. Fehler ") + column));
        header.push_back(Text(std::string("Ordnung ") + column));
    }
    return header;
}

// `values` and `orders` must each point to at least `columns` entries, indexed in the order Y,
// EXT1, EXT2, EXT3. With columns = 4 the row has the 10 cells of StudyHeader; a smaller number
// gives a shorter row.
std::vector<TableCell> StudyRowCells(long long steps, double h, const std::optional<double>* values,
                                     const std::optional<double>* orders, int columns)
{
    std::vector<TableCell> cells = {Number(Int(steps)), Number(FormatScientific(h, 6))};
    for (int k = 0; k < columns; ++k) {
        cells.push_back(Number(values[k] ? FormatScientific(*values[k], 6) : std::string()));
        cells.push_back(Number(orders[k] ? FormatFixed(*orders[k], 3) : std::string()));
    }
    return cells;
}

std::string StudyEstimatesNote()
{
    return "Keine exakte Lösung bekannt: die Werte sind Schätzungen aus den Läufen allein, max|Wert(N) - "
           "Wert(2N)|; dem letzten Lauf fehlt der Partner.";
}

std::string SlopeLabel(int slope) { return "Steigung " + Int(slope); }

namespace {
// An end's condition as the caption shows it: "y(0) = 1", or the typed condition
// with the end's abscissa, "bei x = 0: y' = -1".
std::string EndText(const std::string& condition, double x, double y)
{
    if (condition.empty())
        return "y(" + FormatShortest(x) + ") = " + FormatShortest(y);
    return "bei x = " + FormatShortest(x) + ": " + condition;
}
}  // namespace

// Returns two lines, the equation first and the settings second. ContinuationPlotCaption appends
// to the last line, so the settings must stay there.
std::vector<std::string> PlotCaption(const AnalysisContext& context, bool extrapolation)
{
    const std::string grid = extrapolation ? "N = " + Int(context.n) + ", 2N = " + Int(2LL * context.n) +
                                                 " und 4N = " + Int(4LL * context.n) + " Schritte"
                                           : "N = " + Int(context.n) + " innere Punkte";
    return {context.problemName + ": y'' = " + context.equation,
            "auf [" + FormatShortest(context.x0) + ", " + FormatShortest(context.xn) + "], " +
                EndText(context.leftCondition, context.x0, context.y0) + ", " +
                EndText(context.rightCondition, context.xn, context.yn) + "; " + grid +
                ", TOL = " + FormatShortest(context.tol)};
}

// Same layout as PlotCaption, but the second line carries the range of steps and the requested
// accuracy, with TOL still at the end.
std::vector<std::string> StudyPlotCaption(const AnalysisContext& context, double request, long long firstSteps,
                                          long long lastSteps)
{
    return {context.problemName + ": y'' = " + context.equation,
            "auf [" + FormatShortest(context.x0) + ", " + FormatShortest(context.xn) + "], " +
                EndText(context.leftCondition, context.x0, context.y0) + ", " +
                EndText(context.rightCondition, context.xn, context.yn) + "; " + StepRange(firstSteps, lastSteps) +
                ", Genauigkeit " + FormatShortest(request) + ", TOL = " + FormatShortest(context.tol)};
}

// Turning points are counted even when there are none ("0 Umkehrpunkte"), while branch points
// appear only if at least one was found. Points and counts are printed as given, without checking
// them against each other.
std::string ContinuationHeading(const std::string& problemName, const std::string& parameterName, double from,
                                double to, long long interiorPoints, long long points, long long turningPoints,
                                double milliseconds, long long branchPoints)
{
    return "Fortsetzung: " + problemName + ", " + parameterName + " von " + FormatShortest(from) + " bis " +
           FormatShortest(to) + " mit N = " + Int(interiorPoints) + " inneren Punkten: " +
           Count(points, "Punkt", "Punkte") + ", " + Count(turningPoints, "Umkehrpunkt", "Umkehrpunkte") + ", " +
           (branchPoints > 0 ? Count(branchPoints, "Verzweigungspunkt", "Verzweigungspunkte") + ", " : "") +
           FormatFixed(milliseconds, 3) + " ms";
}

std::string CurveTitle(const std::string& parameterName)
{
    return "Lösungskurve: max |y| über " + parameterName;
}

std::string LogCurveTitle(const std::string& parameterName) { return CurveTitle(parameterName) + ", logarithmisch"; }

// Also used inside the notes on turning and branch points, so a mark in the plot and its line of
// text show the parameter with the same six decimals.
std::string TurningPointLabel(const std::string& parameterName, double parameter)
{
    return parameterName + " = " + FormatFixed(parameter, 6);
}

std::string TurningPointNote(const std::string& parameterName, double parameter, double maxAbs)
{
    return "Umkehrpunkt bei " + TurningPointLabel(parameterName, parameter) + " (max |y| = " + FormatFixed(maxAbs, 6) +
           ")";
}

std::string BranchPointNote(const std::string& parameterName, double parameter, double maxAbs)
{
    return "Verzweigungspunkt bei " + TurningPointLabel(parameterName, parameter) +
           " (max |y| = " + FormatFixed(maxAbs, 6) + ")";
}

std::string NoTurningPointNote() { return "Kein Umkehrpunkt auf dem verfolgten Stück der Kurve."; }

std::string CurveFileNotWrittenNote()
{
    return "Die Datei der Kurve wurde nicht geschrieben; die Werte sind die des Laufs.";
}

// `from`, `to` and `points` matter only for some endings: `from` for a failed start, both bounds
// for a left range, `points` for the step limit.
std::string CurveEndNote(ContinuationEnd end, const std::string& parameterName, double from, double to, long long points)
{
    switch (end) {
    case ContinuationEnd::NotRun:
        return "Keine Kurve: die Fortsetzung lief nicht.";
    case ContinuationEnd::StartFailed:
        return "Keine Kurve: Newton hat beim Startwert " + parameterName + " = " + FormatShortest(from) +
               " nicht konvergiert.";
    case ContinuationEnd::LeftRange:
        // A continuation may run downwards, so the bounds are sorted before they are printed as an
        // interval: from 3.6 to 0 reads "[0, 3.6]".
        return "Ende: " + parameterName + " hat [" + FormatShortest(std::min(from, to)) + ", " +
               FormatShortest(std::max(from, to)) + "] verlassen.";
    case ContinuationEnd::StepLimit:
        return "Ende nach der größten Zahl von Punkten (" + Int(points) + "); die Kurve geht weiter.";
    case ContinuationEnd::CorrectorFailed:
        return "Ende: der Korrektor konvergierte auch mit der kleinsten Schrittweite nicht; die Kurve bricht hier "
               "ab.";
    }
    return std::string();
}

std::vector<TableCell> CurveHeader(const std::string& parameterName)
{
    return {Text("Punkt"), Text(parameterName), Text("max |y|"), Text("Newton-Schritte")};
}

std::vector<TableCell> CurvePointCells(long long number, double parameter, double maxAbs, long long steps)
{
    return {Number(Int(number)), Number(FormatFixed(parameter, 12)), Number(FormatFixed(maxAbs, 12)),
            Number(Int(steps))};
}

// Fills the four columns of CurveHeader: the first cell names the kind of point and its number,
// and the last is empty because no Newton steps are reported for it. TurningPointCells has the
// same layout.
std::vector<TableCell> BranchPointCells(long long number, double parameter, double maxAbs)
{
    return {Text("Verzweigungspunkt " + Int(number)), Number(FormatFixed(parameter, 12)),
            Number(FormatFixed(maxAbs, 12)), Number(std::string())};
}

std::vector<TableCell> TurningPointCells(long long number, double parameter, double maxAbs)
{
    return {Text("Umkehrpunkt " + Int(number)), Number(FormatFixed(parameter, 12)), Number(FormatFixed(maxAbs, 12)),
            Number(std::string())};
}

namespace {
std::string RangeText(const std::string& parameterName, double from, double to)
{
    return "Fortsetzung " + parameterName + " von " + FormatShortest(from) + " bis " + FormatShortest(to);
}
}  // namespace

// Builds on the heading for interior points, not the one for three grids, and adds the followed
// range as the last row.
std::vector<std::vector<TableCell>> ContinuationReportHeading(const AnalysisContext& context,
                                                              const std::string& parameterName, double from,
                                                              double to)
{
    std::vector<std::vector<TableCell>> rows = ReportHeading(context, false);
    rows.push_back({Text("Fortsetzung"), Text(parameterName), Text("von"), Number(FormatShortest(from)), Text("bis"),
                    Number(FormatShortest(to))});
    return rows;
}

std::vector<std::string> ContinuationPlotCaption(const AnalysisContext& context, const std::string& parameterName,
                                                 double from, double to)
{
    std::vector<std::string> caption = PlotCaption(context, false);
    caption.back() += "; " + RangeText(parameterName, from, to);
    return caption;
}

// Two passes: the first finds the longest row, the second writes the fields. Rows may differ in
// length, as those of a report heading and its table do, and no rows at all give an empty text, or
// just the byte order mark for GermanCsv.
std::string DelimitedText(const std::vector<std::vector<TableCell>>& rows, TableDialect dialect)
{
    const char separator = dialect == TableDialect::Tab ? '\t' : dialect == TableDialect::Csv ? ',' : ';';
    const char* const lineEnd = dialect == TableDialect::Tab ? "\n" : "\r\n";
    std::size_t width = 0;
    for (const std::vector<TableCell>& row : rows)
        width = std::max(width, row.size());
    std::string text = dialect == TableDialect::GermanCsv ? "\xEF\xBB\xBF" : "";
    for (const std::vector<TableCell>& row : rows) {
        // Both CSV dialects pad short rows to the common width; Tab writes just the cells a row
        // has.
        const std::size_t fields = dialect == TableDialect::Tab ? row.size() : width;
        for (std::size_t k = 0; k < fields; ++k) {
            // The separator is written before the check for a missing cell, because the padding
            // consists of these separators alone: with width 4, the row a, b becomes "a;b;;" in
            // GermanCsv.
            if (k > 0)
                text += separator;
            if (k >= row.size())
                continue;
            std::string field = row[k].text;
            // Done before the test for quoting, so that test sees the final text. The separator is
            // a semicolon here, so 0.001 becomes 0,001 and needs no quotes.
            if (dialect == TableDialect::GermanCsv && row[k].number)
                std::replace(field.begin(), field.end(), '.', ',');
            // The separator of the chosen dialect decides: the grid text "10, 20 und 40" is quoted
            // in Csv but written as it is in GermanCsv and Tab.
            if (field.find_first_of(std::string("\"\r\n") + separator) == std::string::npos) {
                text += field;
                continue;
            }
            text += '"';
            for (char c : field) {
                // Puts an extra quote before each quote in the field, so a"b is written as "a""b".
                if (c == '"')
                    text += '"';
                text += c;
            }
            text += '"';
        }
        // The last row gets its line end too, so the text of a non-empty table ends with a line
        // break.
        text += lineEnd;
    }
    return text;
}

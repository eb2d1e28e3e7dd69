/*
 * Runs the solver dialog: a button press or list choice goes through the command table to a
 * handler, which copies the controls into string fields, checks the input against the run limits
 * and then computes. RunSolver is the shared core of the single run and of the three extrapolation
 * runs; it publishes a growing step log, writes the result file and fills the sketch arrays. A
 * field that was changed but not pushed with UpdateData(false) is overwritten by the next
 * UpdateData(true). GiveSketchRoom has to come before a run, or the run's points are not kept for
 * drawing.
 */
#include "app/solver_dlg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "app/solver_dialog_template.h"
#include "app/run_limits.h"
#include "app/sketch_geometry.h"
#include "number_format.h"
#include "plot_script.h"
#include "problem_catalogue.h"
#include "result_files.h"
#include "richardson_extrapolation.h"
#include "text_conversion.h"

namespace {
// The command table: which handler a control's notification runs.
struct CommandEntry {
    int id;
    Notification notification;
    void (CSolverDlg::*handler)();
};

// IDCANCEL starts the computation here and does not close the dialog. IDOK has no entry; OnCommand
// deals with it after the table.
const CommandEntry kCommandTable[] = {
    {IDCANCEL, Notification::Clicked, &CSolverDlg::OnCompute},
    {IDC_DRAW, Notification::Clicked, &CSolverDlg::OnDrawSketch},
    {IDC_PROBLEM_LIST, Notification::SelectionChanged, &CSolverDlg::OnSelectProblem},
    {IDC_OPEN_PICTURE, Notification::Clicked, &CSolverDlg::OnOpenResult},
    {IDC_START, Notification::Clicked, &CSolverDlg::OnExtrapolate},
    {IDC_GNUPLOT, Notification::Clicked, &CSolverDlg::OnWritePlotScript},
};

// A default kept as text is shown as it was written; one kept as a number gets 15 decimals.
std::string DefaultText(const ProblemDefault& value)
{
    return value.kind == ProblemDefault::Kind::Text ? value.text : FormatFixed(value.number, 15);
}

// Widened before the sign changes, since -INT_MIN does not fit an int. An ITMAX of -20 therefore
// counts as 20 steps, both in the limit checks and in the run.
long long Magnitude(int value) { return value < 0 ? -static_cast<long long>(value) : value; }

// The step count in a message; |INT_MIN| shows as INT_MAX.
std::string StepsText(long long steps) { return FormatInt(static_cast<int>(std::min(steps, 2147483647LL))); }

// Infinities and NaN are passed over, so they never set the width of a number; with no finite
// value at all the result is 0.
double LargestMagnitude(const double* values, std::size_t count)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        if (std::isfinite(values[i]) && std::fabs(values[i]) > largest)
            largest = std::fabs(values[i]);
    return largest;
}

// Bytes of a text of `rows` rows of `numbersPerRow` numbers with 12 decimals, none
// larger than `largest` in magnitude, each with its separator.
double ResultTextBytes(std::size_t rows, int numbersPerRow, double largest)
{
    // One byte more per number for its separator, and 100 for whatever the text holds besides the
    // rows. The product is formed in double, so many rows cannot overflow an integer.
    return static_cast<double>(rows) * numbersPerRow * static_cast<double>(FixedTextBound(largest, 12) + 1) + 100.0;
}

// The refusal of an N outside 1 ... maximum, or of ITMAX and Komma too large for
// any N.
std::string ComputeLimitMessage(long long maximum, int decimals, long long steps)
{
    const std::string itmax = StepsText(steps);
    // A maximum below 1 means that no N would help, so the message blames ITMAX and Komma instead
    // of offering an empty range.
    if (maximum < 1)
        return "ITMAX=" + itmax + " und Komma=" + FormatInt(decimals) +
               " sind zu groß: Schon für einen Punkt würde das Protokoll aller Schritte mehr Speicher oder Zeit "
               "brauchen, als verfügbar ist. Bitte ITMAX oder Komma kleiner wählen.";
    return "N muss eine ganze Zahl von 1 bis " + FormatInt(static_cast<int>(maximum)) +
           " sein (die Zahl der inneren Punkte; größere N brauchen mit ITMAX=" + itmax + " und Komma=" +
           FormatInt(decimals) + " für das Protokoll mehr Speicher oder Zeit, als verfügbar ist).";
}
}  // namespace

CSolverDlg::CSolverDlg(DialogWindow& window) : m_window(window) {}

CSolverDlg::~CSolverDlg() = default;

void CSolverDlg::DoDataExchange(bool saveAndValidate)
{
    struct Binding {
        int id;
        std::string CSolverDlg::*field;
    };
    // One table serves both directions, so a control added here is both read and written. IDC_LOG
    // is among them: reading the controls also replaces m_strLog with the text the log control
    // shows.
    static const Binding kBindings[] = {
        {IDC_DGL, &CSolverDlg::m_strDgl},       {IDC_EXACT, &CSolverDlg::m_strExact},
        {IDC_LOG, &CSolverDlg::m_strLog},       {IDC_N, &CSolverDlg::m_strN},
        {IDC_TOL, &CSolverDlg::m_strTol},       {IDC_X0, &CSolverDlg::m_strX0},
        {IDC_XN, &CSolverDlg::m_strXn},         {IDC_Y0, &CSolverDlg::m_strY0},
        {IDC_YN, &CSolverDlg::m_strYn},         {IDC_OUTPUT, &CSolverDlg::m_strOutput},
        {IDC_ITMAX, &CSolverDlg::m_strItmax},   {IDC_KOMMA, &CSolverDlg::m_strKomma},
        {IDC_TOL_EXPONENT, &CSolverDlg::m_strTolExp},
    };
    for (const Binding& binding : kBindings) {
        if (saveAndValidate)
            this->*binding.field = m_window.ItemText(binding.id);
        else
            m_window.SetItemText(binding.id, this->*binding.field);
    }
}

// True copies the controls into the fields, false the fields into the controls. Nothing is
// validated, and the result is true in either case; the handlers check the numbers themselves.
bool CSolverDlg::UpdateData(bool saveAndValidate)
{
    DoDataExchange(saveAndValidate);
    return true;
}

void CSolverDlg::OnCommand(int id, Notification notification)
{
    // The id and the kind of notification must both match; the first matching entry runs and ends
    // the search.
    for (const CommandEntry& entry : kCommandTable) {
        if (entry.id == id && entry.notification == notification) {
            (this->*entry.handler)();
            return;
        }
    }
    if (id == IDOK && notification == Notification::Clicked)
        OnOK();
}

void CSolverDlg::OnOK()
{
    // The fields take the last edits while the dialog is still open.
    UpdateData(true);
    m_window.EndDialog(IDOK);
}

bool CSolverDlg::OnInitDialog()
{
    UpdateData(false);  // the controls receive the still empty fields
    m_window.SetBigIcon();
    m_strOutput = "d:\\kovrane";
    m_strKomma = "5";
    for (const char* name : {"Funktion 1", "Funktion 2", "Funktion 3", "Funktion 4", "Funktion 5"})
        m_window.AddListString(IDC_PROBLEM_LIST, name);
    // The list must be filled and a row selected before OnSelectProblem, which reads the selection
    // to find the defaults.
    m_window.SetListSelection(IDC_PROBLEM_LIST, 0);
    OnSelectProblem();
    UpdateData(false);
    return true;
}

// Works on the fields, so the controls must have been read before. Y0=-250 and Yn=3 give 250,
// whose three integer digits then count for every number in the memory estimate.
double CSolverDlg::LargestBoundaryValue() const
{
    // The first step log starts from the straight line between Y0 and Yn.
    return std::max(std::fabs(ReadDouble(m_strY0)), std::fabs(ReadDouble(m_strYn)));
}

// List rows count from 0, problems from 1: the first row is problem 1.
int CSolverDlg::SelectedProblem() const { return m_window.ListSelection(IDC_PROBLEM_LIST) + 1; }

void CSolverDlg::OnSelectProblem()
{
    // Draw and the result button belong to the previous run, so both go until a run with the new
    // problem succeeds.
    m_window.EnableItem(IDC_DRAW, false);
    m_window.ShowItem(IDC_OPEN_PICTURE, false);
    const int index = m_window.ListSelection(IDC_PROBLEM_LIST);
    ProblemEntry entry;
    // With no valid selection, or no entry in the catalogue, the fields keep their values and are
    // merely shown again.
    if (index >= 0 && index <= 4 && FindProblemEntry(index + 1, entry)) {
        m_strN = DefaultText(entry.n);
        m_strTol = DefaultText(entry.tol);
        // Derived from the tolerance set one line above, so the two must stay in this order.
        m_strTolExp = ToleranceExponentLabel(ReadDouble(m_strTol));
        m_strX0 = DefaultText(entry.x0);
        m_strXn = DefaultText(entry.xn);
        m_strY0 = DefaultText(entry.y0);
        m_strYn = DefaultText(entry.yn);
        m_strItmax = DefaultText(entry.itmax);
        m_strDgl = entry.equationLabel;
        m_strExact = entry.exactSolutionLabel;
    }
    UpdateData(false);
}

void CSolverDlg::OnOpenResult()
{
    UpdateData(true);
    const std::string fileName = m_strOutput + ".txt";
    if (!m_window.OpenDocument(fileName))
        m_window.ShowMessage("Ausgabeatei nicht gefunden");
}

// Appends when the field still has the length of the last publication. After 100 published
// characters, a log of 140 adds only its last 40; if the field's length has changed, the whole log
// is copied. Only lengths are compared, so the caller must set m_publishedLength to 0 before it
// starts a different log.
void CSolverDlg::PublishStepLog(const std::string& stepLog)
{
    // The field holds the step log alone after every publication. Within one run
    // the step log only grows, so only its new part needs copying.
    if (m_publishedLength != 0 && m_publishedLength <= stepLog.size() && m_strLog.size() == m_publishedLength)
        m_strLog.append(stepLog, m_publishedLength, std::string::npos);
    else
        m_strLog = stepLog;
    m_publishedLength = stepLog.size();
    UpdateData(false);
}

// Returns false when the memory is not there, and then no sketch is held at all. The old arrays go
// first, so that old and new never need room together.
bool CSolverDlg::GiveSketchRoom(std::size_t points)
{
    ReleaseSketch();
    try {
        m_pSketchX.reset(new double[points]);
        m_pSketchY.reset(new double[points]);
        // Set only after both allocations succeeded, so a capacity above 0 means that both arrays
        // exist. The point count stays 0 until a run has filled them.
        m_nSketchCapacity = points;
    } catch (const std::bad_alloc&) {
        // The first array may exist when the second fails; this frees it too.
        ReleaseSketch();
        return false;
    }
    return true;
}

void CSolverDlg::ReleaseSketch()
{
    m_pSketchX.reset();
    m_pSketchY.reset();
    m_nSketchPoints = 0;
    m_nSketchCapacity = 0;
}

int CSolverDlg::SolveBvp(int problem, int n)
{
    SolveOutcome outcome;
    return RunSolver(problem, n, outcome);
}

int CSolverDlg::RunSolver(int problem, int n, SolveOutcome& outcome)
{
    UpdateData(true);
    BoundaryValueProblem bvp;
    bvp.problem = problem;
    bvp.n = n;
    bvp.x0 = ReadDouble(m_strX0);
    bvp.y0 = ReadDouble(m_strY0);
    bvp.xn = ReadDouble(m_strXn);
    bvp.yn = ReadDouble(m_strYn);
    const double tol = ReadDouble(m_strTol);
    const int itmax = ReadInt(m_strItmax);

    FiniteDifferenceNewton solver;
    if (!solver.Initialise(bvp))
        return 0;
    const long long steps = Magnitude(itmax);
    if (steps < 1)
        return 0;

    std::string stepLog;
    // Makes the first publication replace the field instead of appending to the log of an earlier
    // run.
    m_publishedLength = 0;
    // The n interior points and the two boundary points.
    const int rowLength = n + 2;
    // The limits checked before the run count the numbers as wide as the boundary
    // values make them; Newton's method can reach far larger values (with huge
    // abscissae, say), whose texts would let the step log outgrow the memory or
    // its publications the time. Each vector is measured before it is written,
    // and such a run ends in time.
    double publishedBytes = 0.0;
    // Estimates the log's length with this vector added, at the width of its largest finite value;
    // the extra 200 bytes leave room for the labels and the norm. It has to be called before
    // AppendVector, while the text does not exist yet.
    auto vectorFits = [&](const double* values) {
        const double bytes = static_cast<double>(rowLength) * StepLogNumberBytes(ReadInt(m_strKomma), LargestMagnitude(values, static_cast<std::size_t>(rowLength)));
        return StepLogFits(static_cast<double>(stepLog.size()) + bytes + 200.0, publishedBytes, m_runBudgets);
    };
    // The notice goes into the log as well as into a message. Returning 0 leaves outcome.converged
    // false, so no result file is written and an extrapolation stops.
    auto endOversizedRun = [&](long long k) {
        stepLog += "Abbruch in Schritt ";
        stepLog += std::to_string(k);
        stepLog += ": Die Werte sind so groß geworden, dass das Protokoll mehr Speicher oder Zeit brauchen würde, "
                   "als verfügbar ist.\r\n";
        PublishStepLog(stepLog);
        m_window.ShowMessage("Die Rechnung wurde in Schritt " + std::to_string(k) +
                             " abgebrochen: Die Werte sind so groß geworden, dass das Protokoll mehr Speicher oder "
                             "Zeit brauchen würde, als verfügbar ist.");
        return 0;
    };
    // Steps count from 1. Each logs the current approximation, iterates once, and logs the
    // correction and its norm.
    for (long long k = 1;; ++k) {
        if (!vectorFits(solver.Approximation()))
            return endOversizedRun(k);
        stepLog += "Iterationsschritt: ";
        stepLog += std::to_string(k);
        stepLog += "\r\nY: ";
        AppendVector(stepLog, solver.Approximation(), n, ReadInt(m_strKomma));
        stepLog += "\r\n";
        PublishStepLog(stepLog);
        // Every publication hands over the whole log, so its full length is added each time: logs
        // of 100 and then 250 bytes count as 350.
        publishedBytes += static_cast<double>(stepLog.size());

        const double norm = solver.Iterate();

        // Iterate has produced a new vector, which may be far larger than the approximation
        // checked above, so it is measured on its own.
        if (!vectorFits(solver.Correction()))
            return endOversizedRun(k);
        stepLog += "V: ";
        AppendVector(stepLog, solver.Correction(), n, ReadInt(m_strKomma));
        stepLog += "\r\nNorm von V: ";
        AppendFixed(stepLog, norm, ReadInt(m_strKomma));
        stepLog += "     Länge der Vektoren: ";
        stepLog += FormatInt(rowLength);
        stepLog += "\r\n\r\n";
        PublishStepLog(stepLog);
        publishedBytes += static_cast<double>(stepLog.size());

        // Tested before the step count, so a run that converges in its very last allowed step
        // still succeeds.
        if (ToleranceReached(norm, tol)) {
            outcome.converged = true;
            m_window.EnableItem(IDC_DRAW, true);
            stepLog += "Toleranz in Schritt ";
            stepLog += std::to_string(k);
            stepLog += " erreicht --> Abbruch\r\n";
            PublishStepLog(stepLog);
            break;
        }
        // With ITMAX=3 the third step is still computed and logged; if it misses the tolerance,
        // the run ends here without a result file.
        if (k >= steps)
            return 0;
    }

    // Result pass, then the single-run file written as a whole.
    const double maxError = ComputeResultPass(solver, outcome.points);
    {
        // A file whose numbers are too long for the memory is not built.
        double largest = 0.0;
        // One large value among the four columns widens the estimate for the entire file.
        for (const ResultPoint& point : outcome.points) {
            const double values[] = {point.x, point.computed, point.exact, point.error};
            largest = std::max(largest, LargestMagnitude(values, 4));
        }
        const double fileBytes = ResultTextBytes(outcome.points.size(), 4, largest);
        // The step log is still in memory while the file text is built, so both must fit together.
        if (!TextFits(fileBytes, static_cast<double>(stepLog.size()), m_runBudgets)) {
            m_window.ShowMessage("Konnte nicht in Datei " + m_strOutput + "schreiben");
            return 0;
        }
        const std::string fileText = SingleRunFileText(outcome.points, maxError, n);
        const FileWriteResult written = m_window.ReplaceFiles({{m_strOutput + ".txt", fileText}});
        if (!written.ok) {
            m_window.ShowMessage("Konnte nicht in Datei " + m_strOutput + "schreiben");
            return 0;
        }
    }
    // Both callers reserve n + 2 places. If the points did not fit, the sketch would stay empty
    // rather than be written past its end.
    if (outcome.points.size() <= m_nSketchCapacity) {
        for (std::size_t i = 0; i < outcome.points.size(); ++i) {
            m_pSketchX[i] = outcome.points[i].x;
            m_pSketchY[i] = outcome.points[i].computed;
        }
        m_nSketchPoints = outcome.points.size();
    }
    stepLog += "Daten in Datei ";
    stepLog += m_strOutput;
    stepLog += ".txt geschrieben.\r\n";
    // Shown only now that the file exists, since the button opens it.
    m_window.ShowItem(IDC_OPEN_PICTURE, true);
    PublishStepLog(stepLog);
    return 1;
}

void CSolverDlg::OnCompute()
{
    // N, and the memory its run needs, are checked before anything changes.
    UpdateData(true);
    const int n = ReadInt(m_strN);
    const int decimals = ReadInt(m_strKomma);
    const long long steps = Magnitude(ReadInt(m_strItmax));
    const long long maximum = MaximumInteriorPoints(steps, decimals, LargestBoundaryValue(), m_runBudgets);
    // A maximum of 0 refuses every N. As this returns before the log is cleared, the previous
    // result stays on display.
    if (n < 1 || n > maximum) {
        m_window.ShowMessage(ComputeLimitMessage(maximum, decimals, steps));
        return;
    }

    m_window.InvalidateClient();
    UpdateData(true);
    const std::int64_t frequency = m_window.CounterFrequency();
    m_strLog.clear();
    m_strTolExp = ToleranceExponentLabel(ReadDouble(m_strTol));
    // RunSolver starts by reading all controls again. Without this push it would bring back the
    // old log and the old exponent label.
    UpdateData(false);
    m_window.ShowItem(IDC_OPEN_PICTURE, false);
    m_window.EnableItem(IDC_DRAW, false);
    // N is widened before 2 is added, so the sum is not formed in int.
    if (!GiveSketchRoom(static_cast<std::size_t>(n) + 2)) {
        m_window.ShowMessage(ComputeLimitMessage(maximum, decimals, steps));
        return;
    }
    const std::int64_t start = m_window.CounterValue();
    const int problem = SelectedProblem();
    // The return value is not needed: the log or a message has already told how the run ended, and
    // the time is reported in either case.
    SolveBvp(problem, n);
    const std::int64_t end = m_window.CounterValue();
    const double ms = static_cast<double>(end - start) / static_cast<double>(frequency) * 1000.0;
    // Appended to the field, which holds the last published log. A difference of 25000 counts at
    // 10000000 counts per second gives 2.5 ms.
    m_strLog += "Benötigte Zeit: ";
    AppendFixed(m_strLog, ms, 12);
    m_strLog += " ms";
    UpdateData(false);
    m_window.ScrollLines(IDC_LOG, 999);
}

// Draws the axes alone; the curve appears through OnDrawSketch.
void CSolverDlg::OnPaint()
{
    m_window.Paint(SketchAxes());
}

void CSolverDlg::OnDrawSketch()
{
    m_window.InvalidateClient();
    UpdateData(true);
    const int n = ReadInt(m_strN);
    const std::string name = m_window.ListText(IDC_PROBLEM_LIST, m_window.ListSelection(IDC_PROBLEM_LIST));
    // The series stays with the dialog until the next run replaces it, so a second
    // Draw draws the same sketch.
    m_window.PaintNow(SketchOperations(m_pSketchX.get(), m_pSketchY.get(), m_nSketchPoints, n, name));
}

// Solves the problem on N, 2N and 4N steps, takes the values at the N + 1 shared grid points into
// one table, lets the table complete itself and writes three files from it. One run that misses
// the tolerance ends the whole extrapolation.
void CSolverDlg::OnExtrapolate()
{
    UpdateData(true);
    const int steps = ReadInt(m_strN);
    // The finest run has 4N - 1 interior points and must fit as a Compute does; the
    // coarsest needs at least one interior point.
    const long long newtonSteps = Magnitude(ReadInt(m_strItmax));
    const int decimals = ReadInt(m_strKomma);
    const long long finest = MaximumInteriorPoints(newtonSteps, decimals, LargestBoundaryValue(), m_runBudgets);
    // Solves 4N - 1 <= finest for N. With finest=100 the limit is 25, whose finest run has 99
    // points; N=26 would need 103.
    const long long largestSteps = finest < 3 ? 0 : (finest + 1) / 4;
    // N=1 would leave the coarsest run without an interior point. A finest of 1 to 6 allows a
    // single computation but no extrapolation, as N=2 already needs 7 points.
    if (steps < 2 || static_cast<long long>(steps) > largestSteps) {
        if (finest < 1)
            m_window.ShowMessage(ComputeLimitMessage(0, decimals, newtonSteps));
        else if (largestSteps < 2)
            // Berechne would take up to `finest` points, but no N fits Start: say so
            // rather than offer an N range that Start refuses.
            m_window.ShowMessage("ITMAX=" + StepsText(newtonSteps) + " und Komma=" + FormatInt(decimals) +
                                 " sind für Start zu groß: Schon mit N=2 würde das Protokoll des Laufs mit 4N=8 "
                                 "Schritten mehr Speicher oder Zeit brauchen, als verfügbar ist. Bitte ITMAX oder "
                                 "Komma kleiner wählen.");
        else
            m_window.ShowMessage("N muss eine ganze Zahl von 2 bis " + FormatInt(static_cast<int>(largestSteps)) +
                                 " sein (die Zahl der Schritte; der Lauf mit N Schritten braucht mindestens einen "
                                 "inneren Punkt, der mit 4N Schritten muss in den Speicher passen).");
        return;
    }

    m_strLog.clear();
    m_strTolExp = ToleranceExponentLabel(ReadDouble(m_strTol));
    UpdateData(false);
    m_window.ShowItem(IDC_OPEN_PICTURE, false);
    m_window.EnableItem(IDC_DRAW, false);

    RichardsonTable table;
    if (!table.Resize(steps)) {
        m_window.ShowMessage(ComputeLimitMessage(finest, decimals, newtonSteps));
        return;
    }
    const std::int64_t frequency = m_window.CounterFrequency();
    const std::int64_t start = m_window.CounterValue();

    // Three runs on N, 2N and 4N steps; each hands over its own points.
    struct Run {
        int factor;
        std::vector<double>* column;
        const char* name;
    };
    const Run runs[] = {{1, &table.yN, "N"}, {2, &table.y2N, "2N"}, {4, &table.y4N, "4N"}};
    for (const Run& run : runs) {
        // A run of this many steps has one grid point more and one interior point less, hence the
        // + 1 and - 1 below.
        const int runSteps = steps * run.factor;
        if (!GiveSketchRoom(static_cast<std::size_t>(runSteps) + 1)) {
            m_window.ShowMessage(ComputeLimitMessage(finest, decimals, newtonSteps));
            return;
        }
        SolveOutcome outcome;
        // Convergence is read from the outcome, not from the return value, so a result file that
        // could not be written does not stop the extrapolation. Each converged run writes to the
        // same name, so a later run's file replaces an earlier one.
        RunSolver(SelectedProblem(), runSteps - 1, outcome);
        if (!outcome.converged) {
            m_strLog += "\r\n-->Richardson Extrapolation abgebrochen: Der Lauf mit ";
            m_strLog += run.name;
            m_strLog += " = ";
            m_strLog += FormatInt(runSteps);
            m_strLog += " Schritten hat die Toleranz nicht erreicht. Es wurde keine Extrapolationsdatei geschrieben.";
            UpdateData(false);
            m_window.ScrollLines(IDC_LOG, 999);
            // An earlier run may have converged and enabled Draw, for instance N before 2N failed.
            // Its sketch is dropped as well.
            m_window.EnableItem(IDC_DRAW, false);
            ReleaseSketch();
            return;
        }
        // Picks every factor-th point, so that row i means the same grid position in all three
        // runs. With N=4 the 4N run has points 0 to 16, and rows 0 to 4 take points 0, 4, 8, 12
        // and 16.
        for (int i = 0; i <= steps; ++i) {
            const ResultPoint& point = outcome.points[static_cast<std::size_t>(i) * run.factor];
            if (run.factor == 1)
                table.x[static_cast<std::size_t>(i)] = point.x;
            (*run.column)[static_cast<std::size_t>(i)] = point.computed;
        }
    }
    // Needs all three columns, so it must follow the loop.
    table.Complete(SelectedProblem());

    const std::string names[3] = {m_strOutput + "_1.txt", m_strOutput + "_2.txt", m_strOutput + "_3.txt"};
    // Files whose numbers are too long for the memory are not built (an error can
    // be as large as the sum of its two values).
    double largest = 0.0;
    for (const std::vector<double>* column : {&table.x, &table.yN, &table.y2N, &table.y4N, &table.ext1, &table.ext2,
                                              &table.ext3, &table.exact})
        largest = std::max(largest, LargestMagnitude(column->data(), column->size()));
    // Eleven numbers per row over the three files: three columns in the first and four in each of
    // the others. The factor 2 covers an error between values of opposite sign, such as 5 - (-5) =
    // 10.
    const double fileBytes = ResultTextBytes(table.Size(), 3 + 4 + 4, 2.0 * largest);
    // Starts as a failure of the first file, so texts too long to build end in the same message
    // and log lines as a failed write.
    FileWriteResult written{false, 0};
    if (TextFits(fileBytes, 0.0, m_runBudgets)) {
        const std::array<std::string, 3> texts = ExtrapolationFileTexts(table);
        written = m_window.ReplaceFiles({{names[0], texts[0]}, {names[1], texts[1]}, {names[2], texts[2]}});
    }
    // Taken before the message below, so the time a user needs to close it is not counted.
    const std::int64_t end = m_window.CounterValue();
    const double seconds = static_cast<double>(end - start) / static_cast<double>(frequency);
    if (!written.ok)
        m_window.ShowMessage("Konnte nicht in Datei " + names[written.failedIndex] + " schreiben");

    // Assigned, not appended: the summary takes the place of the 4N run's step log.
    m_strLog = "\r\n-->Richardson Extrapolation zu N=" + FormatInt(steps) + ", " + FormatInt(2 * steps) + " und " +
               FormatInt(4 * steps) + " abgeschlossen.";
    if (written.ok) {
        m_strLog += "\r\n-->" + m_strOutput +
                    "_1.txt enthält spaltenweise: 1. X-Werte  2. berechnete Y-Werte  3. exakte Y-Werte.";
        m_strLog += "\r\n-->" + m_strOutput +
                    "_2.txt enthält spaltenweise: 1. X-Werte  2. Fehler(Exakt-EXT1)  3. Fehler(Exakt-EXT2)  "
                    "4. Fehler(Exakt-EXT3).";
        m_strLog += "\r\n-->" + m_strOutput + "_3.txt enthält spaltenweise: 1. X-Werte  2. Fehler(Exakt-Y(" +
                    FormatInt(steps) + "))  3. Fehler(Exakt-Y(" + FormatInt(2 * steps) + "))  4. Fehler(Exakt-Y(" +
                    FormatInt(4 * steps) + ")).";
    } else {
        m_strLog += "\r\n-->Die Dateien " + names[0] + ", " + names[1] + " und " + names[2] +
                    " wurden nicht geschrieben; sie sind unverändert.";
    }
    m_strLog += "\r\n-->Benötigte Zeit: ";
    AppendFixed(m_strLog, seconds * 1000.0, 12);
    m_strLog += " ms";
    UpdateData(false);
    m_window.ScrollLines(IDC_LOG, 999);
    // The last run enabled Draw, but the extrapolation leaves no sketch behind, so the button and
    // the arrays go together.
    m_window.EnableItem(IDC_DRAW, false);
    ReleaseSketch();
}

void CSolverDlg::OnWritePlotScript()
{
    // The base is the one of the last exchange from the controls.
    const std::string script = PlotScriptText(m_strOutput);
    const std::string name = m_strOutput + "_skript.plt";
    if (!m_window.ReplaceFiles({{name, script}}).ok) {
        m_window.ShowMessage("Konnte nicht in Datei " + name + " schreiben");
        return;
    }
    // Added below the log already shown, so the text of the last run stays readable.
    m_strLog += "\r\n-->GNUPlot Skript in " + m_strOutput + "_skript.plt gespeichert";
    UpdateData(false);
}

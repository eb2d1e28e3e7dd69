/*
 * Puts the course and outcome of a curve continuation into German sentences, keeping no state.
 * Functions that take the log append one line to it, and each of them except the heading brings
 * its own leading CR LF, so the heading has to come first and no line ends with a break. Functions
 * that return a string leave out break and arrow, which lets one wording serve both the log and
 * the curve's file. The file's text is built separately from the collected points and turning
 * points, with plain LF.
 */
#include "continuation_texts.h"

#include <algorithm>

#include "number_format.h"

namespace {
// Limits the count before it is narrowed to int, because a larger long long would not survive the
// cast: 3000000000 is shown as 2147483647, while 12 stays 12.
std::string Count(long long count)
{
    return FormatInt(static_cast<int>(std::min(count, 2147483647LL)));
}

// The noun is nominative, "1 Punkt" but "0 Punkte" and "2 Punkte"; sentences that need the dative
// "Punkten" write their own ending.
std::string Points(long long points) { return Count(points) + (points == 1 ? " Punkt" : " Punkte"); }

std::string Turns(long long turns)
{
    // Zero is worded, not printed, because both callers put this part into their brackets
    // unconditionally.
    if (turns == 0)
        return "kein Umkehrpunkt";
    return Count(turns) + (turns == 1 ? " Umkehrpunkt" : " Umkehrpunkte");
}

// ", 1 Verzweigungspunkt" where there are any.
std::string Branches(long long branches)
{
    // The comma belongs to the returned text, so without branch points the caller's bracket closes
    // directly after the turning points.
    if (branches == 0)
        return "";
    return ", " + Count(branches) + (branches == 1 ? " Verzweigungspunkt" : " Verzweigungspunkte");
}

void AppendFixed12(std::string& out, double value) { AppendFixed(out, value, 12); }
}  // namespace

std::string ContinuationFileName(const std::string& outputBase) { return outputBase + "_fortsetzung.txt"; }

std::string ContinuationSolutionFileName(const std::string& outputBase) { return outputBase + "_fortsetzung_loesung.txt"; }

void AppendContinuationHeading(std::string& log, const std::string& name, double from, double to, int n)
{
    log += "Fortsetzung in " + name + " von " + FormatShortest(from) + " bis " + FormatShortest(to) +
           " mit N=" + FormatInt(n) + ":";
}

// Parameter and max |y| share the decimals passed in, whereas turning points are fixed at 12, so
// one log can show both lengths. Each further decimal costs two characters a line, which adds up
// over a long curve; ContinuationDecimalsRefusal words the case where it is too much.
void AppendCurvePointLine(std::string& log, long long point, const std::string& name, double parameter,
                          double maxAbs, long long steps, int decimals)
{
    log += "\r\n-->Punkt " + Count(point) + ": " + name + "=";
    AppendFixed(log, parameter, decimals);
    log += ", max |y|=";
    AppendFixed(log, maxAbs, decimals);
    log += ", " + Count(steps) + (steps == 1 ? " Newton-Schritt" : " Newton-Schritte");
}

// Used by AppendTurningPointLine and AppendContinuationFileText, so a change here alters the log
// and the file together.
std::string TurningPointText(const std::string& name, double parameter, double maxAbs)
{
    std::string text = "Umkehrpunkt bei " + name + "=";
    AppendFixed12(text, parameter);
    text += " (max |y| = ";
    AppendFixed12(text, maxAbs);
    text += ")";
    return text;
}

void AppendTurningPointLine(std::string& log, const std::string& name, double parameter, double maxAbs)
{
    log += "\r\n-->" + TurningPointText(name, parameter, maxAbs);
}

// The limit gets the same 12 decimals as the point found, so the two compare digit by digit. The
// estimate is in scientific form because a value such as 3e-14 would show nothing but zeros with
// 12 decimals.
std::string TurningPointLimitText(const std::string& name, double limit, double estimate)
{
    std::string text = "Umkehrpunkt extrapoliert: " + name + "=";
    AppendFixed12(text, limit);
    return text + " (geschätzter Fehler " + FormatScientific(estimate, 2) + ")";
}

void AppendTurningPointLimitLine(std::string& log, const std::string& name, double limit, double estimate)
{
    log += "\r\n-->" + TurningPointLimitText(name, limit, estimate);
}

// Keeps the layout of TurningPointText, since both kinds stand in one list of the file and are
// told apart by their first word.
std::string BranchPointText(const std::string& name, double parameter, double maxAbs)
{
    std::string text = "Verzweigungspunkt bei " + name + "=";
    AppendFixed12(text, parameter);
    text += " (max |y| = ";
    AppendFixed12(text, maxAbs);
    text += ")";
    return text;
}

void AppendBranchPointLine(std::string& log, const std::string& name, double parameter, double maxAbs)
{
    log += "\r\n-->" + BranchPointText(name, parameter, maxAbs);
}

std::string BranchPointLimitText(const std::string& name, double limit, double estimate)
{
    std::string text = "Verzweigungspunkt extrapoliert: " + name + "=";
    AppendFixed12(text, limit);
    return text + " (geschätzter Fehler " + FormatScientific(estimate, 2) + ")";
}

void AppendBranchPointLimitLine(std::string& log, const std::string& name, double limit, double estimate)
{
    log += "\r\n-->" + BranchPointLimitText(name, limit, estimate);
}

void AppendBranchSwitchLine(std::string& log)
{
    // Names no parameter value, so only its place in the log tells which point is meant: it
    // belongs right after the lines of that branch point.
    log += "\r\n-->Abzweigen: Die Kurve folgt von hier dem anderen Zweig.";
}

void AppendPointNotExtrapolatedTooFewSteps(std::string& log, bool branch)
{
    // The first literal is wrapped in std::string because the other operand is a plain character
    // pointer, and two of those cannot be added.
    log += std::string("\r\n-->") + (branch ? "Verzweigungspunkt" : "Umkehrpunkt") +
           " nicht extrapoliert: Dazu braucht N mindestens 2 Schritte.";
}

// Names the finest of the three grids as the one that does not fit: 100 steps are reported as 400.
// The product is an int, so `steps` may be at most 536870911.
void AppendPointNotExtrapolatedMemory(std::string& log, int steps, bool branch)
{
    log += std::string("\r\n-->") + (branch ? "Verzweigungspunkt" : "Umkehrpunkt") + " nicht extrapoliert: Für " +
           FormatInt(4 * steps) + " Schritte reicht der Speicher nicht.";
}

void AppendBranchPointNotExtrapolated(std::string& log, int steps)
{
    log += "\r\n-->Verzweigungspunkt nicht extrapoliert: Das Sekantenverfahren auf det J fand ihn auf N=" +
           FormatInt(steps) + ", " + FormatInt(2 * steps) + " und " + FormatInt(4 * steps) + " Schritten nicht.";
}

// Separate from the branch point's message, without a `branch` flag, because the method that
// failed is a different one and is named in the text.
void AppendTurningPointNotExtrapolated(std::string& log, int steps)
{
    log += "\r\n-->Umkehrpunkt nicht extrapoliert: Das erweiterte System (Lösung, Nullvektor der Jacobi-Matrix, " +
           std::string("Parameter) konvergierte auf N=") + FormatInt(steps) + ", " + FormatInt(2 * steps) + " und " +
           FormatInt(4 * steps) + " Schritten nicht.";
}

// The column list repeats the row order of AppendContinuationFileText; reordering the columns
// there makes this line wrong.
void AppendContinuationFileWritten(std::string& log, const std::string& outputBase, const std::string& name)
{
    log += "\r\n-->" + ContinuationFileName(outputBase) + " enthält zeilenweise: 1. " + name +
           "  2. max |y|  3. Newton-Schritte; danach die Umkehrpunkte.";
}

void AppendContinuationTime(std::string& log, double milliseconds)
{
    log += "\r\n-->Benötigte Zeit: ";
    AppendFixed(log, milliseconds, 12);
    log += " ms";
}

// With 1 point, no turning point and 2 branch points the bracket reads "(1 Punkt, kein
// Umkehrpunkt, 2 Verzweigungspunkte)".
std::string ContinuationLeftRangeText(const std::string& name, double from, double to, long long points,
                                      long long turns, long long branches)
{
    return "Fortsetzung beendet: " + name + " hat den Bereich von " + FormatShortest(from) + " bis " +
           FormatShortest(to) + " verlassen (" + Points(points) + ", " + Turns(turns) + Branches(branches) + ").";
}

std::string ContinuationStepLimitText(long long points, long long turns, long long branches)
{
    return "Fortsetzung beendet: Die größte Zahl von " + Count(points) + " Punkten ist erreicht (" + Turns(turns) +
           Branches(branches) + ").";
}

std::string ContinuationCorrectorFailedText(const std::string& name, double parameter, long long points,
                                            bool notFinite)
{
    // Shared beginning of both outcomes, up to the colon. "nach" takes the dative, hence "Punkten"
    // here and no call to Points.
    const std::string where = "Fortsetzung abgebrochen nach " + Count(points) + (points == 1 ? " Punkt" : " Punkten") +
                              " bei " + name + "=" + FormatShortest(parameter) + ": ";
    // The two cases need different remedies: values that are not finite point to the equation, a
    // condition or a derivative at this parameter, a missed tolerance to the end of the curve or
    // to TOL.
    if (notFinite)
        return where + "Der Korrektor fand auch mit der kleinsten Schrittweite Werte, die nicht endlich sind (nan "
                       "oder inf); die Gleichung, eine Randbedingung oder ihre Ableitung nach " +
               name + " ist dort nicht definiert oder übersteigt den Zahlbereich.";
    return where + "Der Korrektor erreichte die Toleranz auch mit der kleinsten Schrittweite nicht (die Lösungskurve "
                   "endet hier, oder TOL ist zu klein).";
}

// `reason` follows a full stop, so it has to be a whole sentence with its own punctuation.
std::string ContinuationStartFailedText(const std::string& name, double from, double tol, long long steps,
                                        const std::string& reason)
{
    return "Fortsetzung nicht begonnen: Bei " + name + "=" + FormatShortest(from) + " wurde die Toleranz TOL=" +
           FormatShortest(tol) + " in " + Count(steps) + (steps == 1 ? " Schritt" : " Schritten") +
           " nicht erreicht. " + reason;
}

void AppendContinuationEnd(std::string& log, const std::string& text) { log += "\r\n" + text; }

void AppendContinuationFileText(std::string& text, const std::string& name, const std::vector<CurvePoint>& points,
                                const std::vector<TurningPoint>& turns)
{
    for (const CurvePoint& point : points) {
        AppendFixed12(text, point.parameter);
        text += '\t';
        AppendFixed12(text, point.maxAbs);
        text += '\t';
        text += Count(point.steps);
        text += '\n';
    }
    // The last row has already ended its line, so these two breaks become two empty lines. They
    // are written even when no turning point follows.
    text += "\n\n";
    for (const TurningPoint& turn : turns)
        text += (turn.branch ? BranchPointText(name, turn.parameter, turn.maxAbs)
                             : TurningPointText(name, turn.parameter, turn.maxAbs)) +
                "\n";
    // A second pass puts the extrapolated values behind all points found: with two points, only
    // the second extrapolated, the lines are first, second, limit of the second. `limit` and
    // `estimate` are read only where `extrapolated` is set.
    for (const TurningPoint& turn : turns)
        if (turn.extrapolated)
            text += (turn.branch ? BranchPointLimitText(name, turn.limit, turn.estimate)
                                 : TurningPointLimitText(name, turn.limit, turn.estimate)) +
                    "\n";
}

std::string ContinuationNoParameterRefusal()
{
    return "Die Fortsetzung braucht einen Parameter der eigenen Gleichung (Eintrag 6): \"Parameter\" in der Form "
           "NAME = WERT. Es wurde nichts berechnet.";
}

std::string ContinuationNoRangeRefusal()
{
    return "Die Fortsetzung braucht ihren Bereich: \"Fortsetzung\" in der Form A bis B. Es wurde nichts berechnet.";
}

std::string ContinuationDecimalsRefusal(int decimals)
{
    return "Komma=" + FormatInt(decimals) +
           " ist für die Fortsetzung zu groß: Schon die Zeilen ihrer Punkte im Protokoll würden mehr Speicher "
           "brauchen, als verfügbar ist. Bitte Komma kleiner wählen. Es wurde nichts berechnet.";
}

std::string ContinuationRangeRefusal()
{
    return "Die Fortsetzung braucht zwei verschiedene endliche Zahlen A und B (\"Fortsetzung\" = A bis B). Es wurde "
           "nichts berechnet.";
}

// Compares nothing itself; the limits arrive as arguments. The relative one grows with the
// distance from zero: with a factor of 0.001, A=1000 and B=1000.5 lie 0.5 apart where about 1 is
// needed, while 0 and 0.5 meet it.
std::string ContinuationRangeWidthRefusal(double from, double to, double leastWidth, double leastRelative)
{
    return "Die Fortsetzung kann den Bereich von " + FormatShortest(from) + " bis " + FormatShortest(to) +
           " nicht in Schritten durchlaufen: Der Abstand von A und B muss endlich sein, mindestens " +
           FormatShortest(leastWidth) + " und mindestens das " + FormatShortest(leastRelative) +
           "-fache des größeren Betrags von A und B. Es wurde nichts berechnet.";
}

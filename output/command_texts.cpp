/*
 * Builds the German wording for a Newton solver's step log, its summaries and its error messages
 * by joining fixed phrases with formatted numbers and names. The functions that take `log` extend
 * the caller's string in place; the others return a new string. Nothing is stored here between
 * calls, so the order of the parts in a log is the order in which the caller appends them. Some
 * parts leave their line open for values or for the next part, so the line breaks at the start and
 * end of the texts must fit together. For refusals, two helpers divide the work: one words the
 * fault, the other adds subject, position and closing sentence.
 */
#include "command_texts.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "echoed_text.h"
#include "number_format.h"
#include "plot_script.h"

// Leaves the line after "Y: " open, because the vector's values are appended there. The step is
// printed with std::to_string, which covers the whole long long range; no narrowing to int takes
// place.
void AppendStepHeading(std::string& log, long long step)
{
    log += "Iterationsschritt: ";
    log += std::to_string(step);
    log += "\r\nY: ";
}

void AppendCorrectionHeading(std::string& log) { log += "V: "; }

void AppendStepEnd(std::string& log, double norm, int decimals, int vectorLength)
{
    // The leading line break closes the "V: " line, which still holds the values of the
    // correction. The two breaks at the end leave an empty line between one step and the next.
    log += "\r\nNorm von V: ";
    AppendFixed(log, norm, decimals);
    log += "     Länge der Vektoren: ";
    log += FormatInt(vectorLength);
    log += "\r\n\r\n";
}

void AppendToleranceReached(std::string& log, long long step)
{
    log += "Toleranz in Schritt ";
    log += std::to_string(step);
    log += " erreicht --> Abbruch\r\n";
}

// Opens its own line and leaves it unfinished. Whatever comes next must bring its own line break,
// as the texts starting with "\r\n-->" and AppendNote do.
void AppendFilesFolder(std::string& log, const std::string& folder)
{
    log += "\r\n-->Die Dateien liegen im Ordner " + folder;
}

void AppendFileWritten(std::string& log, const std::string& outputBase)
{
    log += "Daten in Datei ";
    log += outputBase;
    log += ".txt geschrieben.\r\n";
}

void AppendOversizedRun(std::string& log, long long step)
{
    log += "Abbruch in Schritt ";
    log += std::to_string(step);
    log += ": Die Werte sind so groß geworden, dass das Protokoll mehr Speicher oder Zeit brauchen würde, "
           "als verfügbar ist.\r\n";
}

// Tells of the same event as AppendOversizedRun, but as a message of its own: no line end, and a
// subject that makes sense outside the log. A change to the cause named in one wording belongs in
// the other too.
std::string OversizedRunMessage(long long step)
{
    return "Die Rechnung wurde in Schritt " + std::to_string(step) +
           " abgebrochen: Die Werte sind so groß geworden, dass das Protokoll mehr Speicher oder Zeit brauchen "
           "würde, als verfügbar ist.";
}

void AppendLogOutgrownRun(std::string& log, long long step)
{
    log += "Abbruch in Schritt ";
    log += std::to_string(step);
    log += ": Für das Protokoll so vieler Newton-Schritte reicht der Speicher nicht.\r\n";
}

// Goes further than the log line by naming the two inputs that shorten a step's entry: a smaller N
// prints fewer values, and fewer decimals make them narrower, so more steps fit.
std::string LogOutgrownRunMessage(long long step)
{
    return "Die Rechnung wurde in Schritt " + std::to_string(step) +
           " abgebrochen: Für das Protokoll so vieler Newton-Schritte reicht der Speicher nicht. Ein kleineres N "
           "oder weniger Nachkommastellen (Komma) lassen Platz für mehr Schritte.";
}

// Prints both the steps done and ITMAX as it was read, since the two can differ: steps = 20 with
// itmax = -20 gives "in 20 Schritten nicht erreicht (ITMAX=-20)".
void AppendToleranceNotReached(std::string& log, double tol, long long steps, int itmax,
                               const std::string& outputBase, const std::string& reason)
{
    log += "-->Berechnung abgebrochen: Die Toleranz TOL=";
    log += FormatShortest(tol);
    log += " wurde in ";
    log += StepsText(steps);
    // Singular or plural is chosen from the unclamped count, while StepsText has printed the
    // clamped one. Both agree, because clamping changes nothing but values above INT_MAX.
    log += steps == 1 ? " Schritt nicht erreicht (ITMAX=" : " Schritten nicht erreicht (ITMAX=";
    log += FormatInt(itmax);
    log += "). ";
    // `reason` must be a complete sentence with its own full stop, as a sentence ends just before
    // it and another begins after it. An empty reason would leave two spaces in a row.
    log += reason;
    log += " Die Datei ";
    log += outputBase;
    log += ".txt wurde nicht geschrieben.\r\n";
}

void AppendCorrectionsUntrustworthy(std::string& log, long long steps, const std::string& reason,
                                    const std::string& outputBase)
{
    log += "-->Berechnung abgebrochen: Die Norm von V erreichte TOL in Schritt ";
    // The count is limited before the cast, because narrowing a larger long long to int would show
    // an unrelated number. The template argument is spelled out since `steps` is long long and
    // INT_MAX is int, and std::min cannot deduce one type from both.
    log += FormatInt(static_cast<int>(std::min<long long>(steps, INT_MAX)));
    log += ", doch die Korrekturen sind nicht verlässlich. ";
    log += reason;
    log += " Die Datei ";
    log += outputBase;
    log += ".txt wurde nicht geschrieben.\r\n";
}

// Takes no reason and no step count: without a step there is no norm whose course could explain
// the outcome.
void AppendNoNewtonStep(std::string& log, int itmax, const std::string& outputBase)
{
    log += "-->Berechnung abgebrochen: ITMAX=";
    log += FormatInt(itmax);
    log += " lässt keinen Newton-Schritt zu. Die Datei ";
    log += outputBase;
    log += ".txt wurde nicht geschrieben.\r\n";
}

void AppendComputeTime(std::string& log, double milliseconds)
{
    log += "Benötigte Zeit: ";
    AppendFixed(log, milliseconds, 12);
    log += " ms";
}

std::string IllConditionedReason(double conditioning)
{
    // Multiplying the condition estimate by the machine epsilon gives the size of the rounding
    // errors to expect: 1e12 * 2.2e-16 is about 2.2e-4. The sentence claims that this exceeds TOL,
    // yet TOL is not passed in, so the caller must have made that comparison beforehand.
    return "Ursache: Die Differenzenmatrix ist fast singulär (geschätzte Kondition " + FormatScientific(conditioning, 2) +
           "); ihre Rundungsfehler (etwa " + FormatScientific(conditioning * DBL_EPSILON, 2) +
           ") liegen über TOL, die Korrekturen sind nicht verlässlich. Ein anderes N wählen, oder die Aufgabe hat "
           "keine eindeutige Lösung.";
}

// `failure.kind` decides which other members are read: `stallLevel` for Stalled, `conditioning`
// for IllConditioned, and the step, pivot row and flags for NotFinite. Whoever fills the struct
// must set the members that go with its kind.
std::string FailureReason(const NewtonFailure& failure, bool ownEquation)
{
    switch (failure.kind) {
    case NewtonFailureKind::Stalled: {
        // The smallest power of ten above the last norms.
        double suggestion = 0.0;
        // log10 of zero is minus infinity, so the power is derived from a positive level only.
        if (failure.stallLevel > 0.0) {
            // Rounding the exponent up gives the next power of ten: for a level of 3e-13, log10 is
            // about -12.5, the ceiling is -12 and the suggestion is 1e-12.
            suggestion = PowerOfTen(std::ceil(std::log10(failure.stallLevel)));
            // A level that is itself a power of ten comes back unchanged: 1e-9 gives the exponent
            // -9 and again 1e-9. The norm stalls at that level, so one more factor of ten lifts
            // the suggestion to 1e-8. The comparison also covers a log10 result rounded slightly
            // too low.
            if (suggestion <= failure.stallLevel)
                suggestion *= 10.0;
        }
        return "Ursache: Die Norm von V sinkt an der Rundungsgrenze der Rechnung nicht weiter; eine Toleranz TOL "
               "von mindestens " +
               FormatShortest(suggestion) + " wählen.";
    }
    case NewtonFailureKind::StillFalling:
        return "Ursache: Die Norm von V fiel noch, als die Schritte ausgingen; ein größeres ITMAX wählen.";
    case NewtonFailureKind::Wandered:
        // The advice depends on what the user can alter. A typed equation has a start
        // approximation to replace; otherwise the iteration begins on the straight line between
        // the boundary values, and just the values of the problem can be moved.
        return ownEquation ? "Ursache: Die Norm von V wuchs oder schwankte, das Newton-Verfahren konvergiert von "
                             "dieser Startnäherung aus nicht; eine andere Startnäherung oder einen Parameterwert "
                             "näher an einem gelösten wählen."
                           : "Ursache: Die Norm von V wuchs oder schwankte, das Newton-Verfahren konvergiert von "
                             "der Geraden zwischen den Randwerten aus nicht; Werte näher an einer gelösten "
                             "Aufgabe wählen.";
    case NewtonFailureKind::IllConditioned: return IllConditionedReason(failure.conditioning);
    case NewtonFailureKind::NotFinite: {
        // A negative row means that no zero pivot was found; row 0 is a valid grid point, hence >=
        // 0. This case comes before the flags below because it names the exact place of the
        // failure.
        if (failure.zeroPivotRow >= 0) {
            std::string text = "Ursache: Die Differenzenmatrix ist singulär: In Schritt " +
                               std::to_string(failure.step) + " ist das Pivotelement am Gitterpunkt " +
                               std::to_string(failure.zeroPivotRow) + " null.";
            // With y' alone prescribed at both ends, adding a constant to y still meets both
            // conditions. Another N would not remove that freedom, so this branch asks for a value
            // of y at one end instead.
            if (failure.slopesOnly)
                text += " Beide Randbedingungen legen nur y' fest: y ist nur bis auf eine Konstante bestimmt, "
                        "oder die Aufgabe hat keine Lösung; an einem Rand y festlegen.";
            else
                text += " Ein anderes N wählen, oder die Aufgabe hat keine eindeutige Lösung.";
            return text;
        }
        std::string text = "Ursache: In Schritt " + std::to_string(failure.step) +
                           " wurden Werte nicht endlich (nan oder inf)";
        // The first flag that is set wins, so a start approximation that was already not finite is
        // named ahead of a boundary condition, and that ahead of the equation. With no flag set,
        // the sentence ends after the general finding.
        if (failure.startNotFinite)
            text += "; schon die Startnäherung war nicht endlich";
        else if (failure.conditionNotFinite)
            text += "; eine Randbedingung (Links oder Rechts) war dort nicht endlich";
        else if (failure.equationNotFinite)
            text += "; f oder eine Ableitung von f war dort nicht endlich";
        return text + ".";
    }
    }
    // Reached when `kind` matches none of the cases. The switch has no default, which lets
    // compilers that check for it warn about an enumerator added without a text.
    return {};
}

// `runName` is printed as the left side of an equation: "2N" with 40 steps reads "Der Lauf mit 2N
// = 40 Schritten". It must point to a terminated string, since it is appended as a C string.
void AppendExtrapolationAborted(std::string& log, const char* runName, int runSteps, const std::string& reason)
{
    log += "\r\n-->Richardson Extrapolation abgebrochen: Der Lauf mit ";
    log += runName;
    log += " = ";
    log += FormatInt(runSteps);
    log += " Schritten hat die Toleranz nicht erreicht. ";
    log += reason;
    log += " Es wurde keine Extrapolationsdatei geschrieben.";
}

// Each line of the summary opens with "\r\n-->" and the last one stays without a line end, so a
// text appended later has to start a new line itself. `unchanged` matters only when `written` is
// false.
std::string ExtrapolationSummary(const std::string& outputBase, int n, bool written, double milliseconds,
                                 bool unchanged)
{
    // The products are computed in int, so 4 * n must fit: n may be at most 536870911.
    std::string text = "\r\n-->Richardson Extrapolation zu N=" + FormatInt(n) + ", " + FormatInt(2 * n) + " und " +
                       FormatInt(4 * n) + " abgeschlossen.";
    if (written) {
        text += "\r\n-->" + outputBase +
                "_1.txt enthält spaltenweise: 1. X-Werte  2. berechnete Y-Werte  3. exakte Y-Werte.";
        text += "\r\n-->" + outputBase +
                "_2.txt enthält spaltenweise: 1. X-Werte  2. Fehler(Exakt-EXT1)  3. Fehler(Exakt-EXT2)  "
                "4. Fehler(Exakt-EXT3).";
        // The columns are labelled with the step counts of the three runs: n = 10 gives Y(10),
        // Y(20) and Y(40).
        text += "\r\n-->" + outputBase + "_3.txt enthält spaltenweise: 1. X-Werte  2. Fehler(Exakt-Y(" +
                FormatInt(n) + "))  3. Fehler(Exakt-Y(" + FormatInt(2 * n) + "))  4. Fehler(Exakt-Y(" +
                FormatInt(4 * n) + ")).";
    } else {
        // Two outcomes of a failed write are kept apart: either the old contents are still there,
        // or a write in place may have left the files cut short. The second wording warns against
        // using them.
        text += "\r\n-->Die Dateien " + outputBase + "_1.txt, " + outputBase + "_2.txt und " + outputBase +
                (unchanged ? "_3.txt wurden nicht geschrieben; sie sind unverändert."
                           : "_3.txt wurden nicht vollständig geschrieben; sie können unvollständig sein.");
    }
    text += "\r\n-->Benötigte Zeit: ";
    AppendFixed(text, milliseconds, 12);
    text += " ms";
    return text;
}

void AppendSolutionCsvSaved(std::string& log, const std::string& name)
{
    log += "\r\n-->Lösung in " + name + " gespeichert";
}

std::string SolutionCsvWithoutSolutionMessage()
{
    return "CSV braucht eine Lösung: Zuerst muss Berechne die Toleranz erreichen und ihre Datei schreiben.";
}

void AppendPlotScriptSaved(std::string& log, const std::string& outputBase)
{
    // The suffix is joined on before GnuplotCommandLineName is called, so whatever that function
    // does to a name covers the complete file name and not just its base.
    log += "\r\n-->GNUPlot Skript in " + GnuplotCommandLineName(outputBase + "_skript.plt") + " gespeichert";
}

namespace {
// "a", "a und b", "a, b und c".
std::string NameList(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The separator goes in front of a name, so the first gets none and the last gets " und ".
        // With three names, i = 1 adds ", " and i = 2 adds " und ". An empty list gives an empty
        // text.
        if (i > 0)
            text += i + 1 == names.size() ? " und " : ", ";
        text += names[i];
    }
    return text;
}

void AppendNote(std::string& log, const std::string& note)
{
    // The log may stop in the middle of a line, for instance after AppendComputeTime, and the note
    // must not run on from there. The test for an empty log has to come first, because back() on
    // an empty string is undefined.
    if (!log.empty() && log.back() != '\n')
        log += "\r\n";
    log += "-->" + note + "\r\n";
}
}  // namespace

void AppendOtherWriterWaiting(std::string& log, const std::string& fileName)
{
    AppendNote(log, "Ein anderes Programm schreibt gerade dieselben Dateien (" + fileName +
                        "); es wird gewartet, bis es fertig ist.");
}

void AppendOtherWriterWaited(std::string& log, const std::string& fileName)
{
    // The past tense is the difference from AppendOtherWriterWaiting, as the wait is over by now.
    // Start's summary ends without a line break, and AppendNote supplies it.
    AppendNote(log, "Ein anderes Programm schrieb dieselben Dateien (" + fileName +
                        "); es wurde gewartet, bis es fertig war.");
}

void AppendInterruptedSetRecovered(std::string& log, const std::vector<std::string>& fileNames, bool completed)
{
    // The parentheses around the conditional are needed: + binds tighter than ?:, so without them
    // the joined text would become the condition.
    AppendNote(log, "Ein abgebrochenes Schreiben von " + NameList(fileNames) +
                        (completed ? " wurde vollendet: Die Dateien waren teils neu, teils alt; jetzt sind alle neu."
                                   : " wurde zurückgenommen: Die Dateien waren teils neu, teils alt; jetzt sind alle "
                                     "wieder wie vorher."));
}

std::string ExerciseKeptIntactMessage(const std::string& fileName)
{
    return "Die Datei " + fileName +
           " ist die geöffnete Aufgabe und wird nicht durch ein Ergebnis ersetzt; es wurde nichts geschrieben. "
           "Bitte eine andere Ausgabe wählen.";
}

void AppendExerciseKeptIntact(std::string& log, const std::string& fileName)
{
    // Reuses the message's sentence so that log and message cannot drift apart. Unlike AppendNote,
    // this puts a line break in front whatever the log ends with, and adds none behind.
    log += "\r\n-->" + ExerciseKeptIntactMessage(fileName);
}

void AppendWrittenInPlace(std::string& log, const std::vector<std::string>& fileNames, bool ok,
                          const std::string& failedName)
{
    // Chooses the German singular or plural for the verbs below. `failedName` is read only when
    // `ok` is false.
    const bool one = fileNames.size() == 1;
    if (ok)
        AppendNote(log, NameList(fileNames) + (one ? " wurde" : " wurden") +
                            " an Ort und Stelle überschrieben, nicht atomar: Der Ordner nimmt keine neue Datei auf.");
    else
        AppendNote(log, NameList(fileNames) + (one ? " sollte" : " sollten") +
                            " an Ort und Stelle überschrieben werden, nicht atomar (der Ordner nimmt keine neue Datei "
                            "auf). Beim Schreiben von " +
                            failedName + " trat ein Fehler auf; " + (one ? "sie kann" : "die Dateien können") +
                            " unvollständig sein.");
}

// The literal has the suffix LL so that both arguments of std::min are long long. The result then
// fits into int: 3000000000 is shown as 2147483647.
std::string StepsText(long long steps) { return FormatInt(static_cast<int>(std::min(steps, 2147483647LL))); }

std::string ComputeLimitMessage(long long maximum, int decimals, long long steps)
{
    const std::string itmax = StepsText(steps);
    // Below 1, not even a single inner point fits, so there is no range of N to offer, and the
    // text points to ITMAX and Komma instead.
    if (maximum < 1)
        return "ITMAX=" + itmax + " und Komma=" + FormatInt(decimals) +
               " sind zu groß: Schon für einen Punkt würde das Protokoll aller Schritte mehr Speicher oder Zeit "
               "brauchen, als verfügbar ist. Bitte ITMAX oder Komma kleiner wählen.";
    // `maximum` is cast without being limited first, unlike `steps`, so callers must pass a value
    // within the int range.
    return "N muss eine ganze Zahl von 1 bis " + FormatInt(static_cast<int>(maximum)) +
           " sein (die Zahl der inneren Punkte; größere N brauchen mit ITMAX=" + itmax + " und Komma=" +
           FormatInt(decimals) + " für das Protokoll mehr Speicher oder Zeit, als verfügbar ist).";
}

std::string ExtrapolationLimitMessage(long long finest, long long largestSteps, int decimals, long long steps)
{
    // Passing 0 as the maximum selects the branch of ComputeLimitMessage that blames ITMAX and
    // Komma, which is equally true for Start.
    if (finest < 1)
        return ComputeLimitMessage(0, decimals, steps);
    if (largestSteps < 2)
        // Berechne would take up to `finest` points, but no N fits Start: say so
        // rather than offer an N range that Start refuses.
        return "ITMAX=" + StepsText(steps) + " und Komma=" + FormatInt(decimals) +
               " sind für Start zu groß: Schon mit N=2 würde das Protokoll des Laufs mit 4N=8 Schritten mehr "
               "Speicher oder Zeit brauchen, als verfügbar ist. Bitte ITMAX oder Komma kleiner wählen.";
    // N counts steps here, whereas ComputeLimitMessage counts inner points. N steps have N - 1
    // inner points, so N = 2 is the smallest with one, and its finest run of 8 steps has 7.
    return "N muss eine ganze Zahl von 2 bis " + FormatInt(static_cast<int>(largestSteps)) +
           " sein (die Zahl der Schritte; der Lauf mit N Schritten braucht mindestens einen inneren Punkt, der mit "
           "4N Schritten muss in den Speicher passen).";
}

std::string SingleRunWriteFailedMessage(const std::string& outputBase)
{
    return "Konnte nicht in Datei " + outputBase + "schreiben";
}

std::string WriteFailedMessage(const std::string& fileName) { return "Konnte nicht in Datei " + fileName + " schreiben"; }

std::string RunMemoryShortMessage(long long n)
{
    return "Der Speicher reicht für die Rechnung mit N=" + std::to_string(n) +
           " nicht: Das Programm hat den Speicher, den sie braucht, jetzt nicht bekommen. Die Rechnung wurde "
           "abgebrochen.";
}

std::string MemoryShortRefusal(long long n, long long lowest, long long largest)
{
    std::string text = "Für N=" + std::to_string(n) + " reicht der Speicher nicht, den das Programm jetzt bekommen kann";
    // A `largest` below `lowest` stands for "nothing fits", so no range is printed. With n = 5000,
    // lowest = 2 and largest = 1200 the text goes on with "von 2 bis 1200"; with largest = 1 it
    // says that N=2 does not fit either.
    if (largest < lowest)
        return text + ", auch nicht für N=" + std::to_string(lowest) + ".";
    return text + ": N muss zurzeit eine ganze Zahl von " + std::to_string(lowest) + " bis " +
           std::to_string(largest) + " sein.";
}

std::string OutputBaseNulMessage()
{
    return "Die Ausgabe enthält ein Nullzeichen. Ein Dateiname kann keines enthalten; es wurde nichts berechnet. "
           "Bitte die Ausgabe ohne Nullzeichen eingeben.";
}

std::string PlotScriptControlCharacterMessage()
{
    return "Die Ausgabe enthält ein Steuerzeichen (etwa einen Zeilenumbruch). GNUPlot würde es als Ende eines "
           "Befehls lesen; es wurde kein Skript geschrieben. Bitte die Ausgabe ohne Steuerzeichen eingeben.";
}

std::string PlotScriptQuoteMessage()
{
    // Inside a single-quoted gnuplot string, two quotes in a row stand for one, so such a base
    // would be read as a different file name.
    return "Die Ausgabe beginnt mit einem Hochkomma (') oder enthält zwei nacheinander (''). GNUPlot würde die "
           "Dateinamen im Skript so nicht lesen; es wurde kein Skript geschrieben. Bitte die Ausgabe anders "
           "eingeben.";
}

std::string ResultFileMissingMessage() { return "Ausgabeatei nicht gefunden"; }

std::string ResultFileNotOpenedMessage(const std::string& fileName)
{
    return "Die Ausgabedatei " + fileName +
           " ist vorhanden, konnte aber nicht geöffnet werden (nicht lesbar, kein Programm für Textdateien oder "
           "vom Desktop abgelehnt).";
}

void AppendNoExactSolution(std::string& log)
{
    // Ends its line, as AppendFileWritten before it does, so the step log continues on a fresh
    // line.
    log += "Keine exakte Lösung angegeben: Die Spalten der exakten Werte und der Fehler enthalten nan.\r\n";
}

void AppendExtrapolationNoExactSolution(std::string& log)
{
    // Opens with the line break instead, because the summary it follows stops without one.
    log += "\r\n-->Keine exakte Lösung angegeben: Die exakten Werte und alle Fehler in den Dateien sind nan.";
}

namespace {
// What is wrong with a formula, after the name of its field; `numberField`: the
// text stands in a number field, where no variable may occur.
std::string FormulaProblem(const FormulaError& error, bool numberField)
{
    // What follows is a predicate without subject or full stop; Refusal adds both, so a new case
    // must fit after a field's name. The token comes from the user's input and passes through
    // EchoedText before it is quoted.
    const std::string quoted = "\"" + EchoedText(error.token) + "\"";
    switch (error.fault) {
    case FormulaFault::Empty: return "ist leer";
    case FormulaFault::BadCharacter: return "enthält das unerlaubte Zeichen " + quoted;
    case FormulaFault::BadNumber: return "enthält die ungültige Zahl " + quoted;
    case FormulaFault::NumberOutOfRange:
        return "enthält die Zahl " + quoted + ", die größer ist als die größte darstellbare Zahl (etwa 1.8e308)";
    case FormulaFault::UnknownName: return "enthält den unbekannten Namen " + quoted;
    case FormulaFault::NotAllowedHere:
        // One fault, two rules: a number field accepts no variable at all, while the other
        // formulas that raise it may still use x.
        return numberField ? "muss eine Zahl enthalten, nicht die Variable " + quoted
                           : "darf nur von x abhängen, nicht von " + quoted;
    case FormulaFault::BadCall:
        // The second mention leaves out the quotes to show the accepted spelling: the token "sin"
        // gives "nur als sin(x)".
        return "darf " + quoted + " nur als " + error.token + "(x) schreiben, nicht mit einem anderen Argument";
    case FormulaFault::MissingParenthesis: return "braucht nach " + quoted + " eine öffnende Klammer";
    case FormulaFault::OperandExpected:
        // An empty token means that the text ended at this point, so there is nothing to quote and
        // the wording changes. ClosingExpected makes the same distinction.
        return error.token.empty() ? "endet, wo ein Operand fehlt" : "hat einen Operanden erwartet, nicht " + quoted;
    case FormulaFault::ClosingExpected:
        return error.token.empty() ? "endet vor einer schließenden Klammer"
                                   : "hat eine schließende Klammer erwartet, nicht " + quoted;
    case FormulaFault::UnexpectedClosing: return "hat eine schließende Klammer zu viel";
    // The position is that of the first character beyond the limit, counted from 1, so the limit
    // is one less: 1001 reads "länger als 1000 Zeichen". A position of at least 1 is required
    // here.
    case FormulaFault::TooLong: return "ist länger als " + std::to_string(error.position - 1) + " Zeichen";
    case FormulaFault::TooDeep: return "ist zu tief geschachtelt";
    case FormulaFault::TooLarge: return "ist mit ihren Ableitungen zu umfangreich";
    case FormulaFault::NotEvaluable: return "lässt sich nicht bilden (etwa eine Division durch null)";
    case FormulaFault::NotAnEquation:
        // Here the token tells the two faults apart: empty when "=" is absent, filled when there
        // is more than one.
        return error.token.empty() ? "ist keine Gleichung: es fehlt \"=\", etwa y' = 0"
                                   : "enthält mehr als ein \"=\"";
    case FormulaFault::NoUnknown: return "enthält weder y noch y'";
    }
    return std::string();
}

// "SUBJECT PROBLEM (Zeichen K). Es wurde nichts berechnet."
std::string Refusal(const std::string& subject, const std::string& problem, std::size_t position)
{
    std::string text = subject + " " + problem;
    // Characters are counted from 1, which leaves 0 free to mean that no single place is at fault;
    // the bracket is then dropped, as in "Das Feld Y0 ist leer. Es wurde nichts berechnet."
    if (position > 0)
        text += " (Zeichen " + std::to_string(position) + ")";
    text += ". Es wurde nichts berechnet.";
    return text;
}
}  // namespace

std::string FormulaRefusalMessage(bool exactSolution, const FormulaError& error)
{
    const std::string field = exactSolution ? "Die exakte Lösung (Exakt:)" : "Die Gleichung (DGL :)";
    // Passing false selects the wording for formulas that may contain x; number fields pass true
    // in FieldRefusalMessage.
    return Refusal(field, FormulaProblem(error, false), error.position);
}

std::string ConditionRefusalMessage(bool right, const FormulaError& error)
{
    const std::string field = right ? "Die Bedingung Rechts (bei Xn)" : "Die Bedingung Links (bei X0)";
    return Refusal(field, FormulaProblem(error, false), error.position);
}

std::string StartApproximationRefusalMessage(const FormulaError& error)
{
    return Refusal("Die Startnäherung", FormulaProblem(error, false), error.position);
}

std::string FieldRefusalMessage(const FieldRefusal& refusal)
{
    // The fault decides which members are read besides `field`: `text` where the whole entry is
    // quoted, `formula` where a position or a parser's finding is reported. Faults of the entry as
    // a whole pass position 0.
    const std::string field = std::string("Das Feld ") + NumberFieldName(refusal.field);
    switch (refusal.fault) {
    case FieldFault::Empty: return Refusal(field, "ist leer", 0);
    case FieldFault::CommaAndPoint:
        return Refusal(field, "enthält ein Dezimalkomma und einen Dezimalpunkt; bitte nur eines davon verwenden",
                       refusal.formula.position);
    case FieldFault::NotWhole:
        return Refusal(field, "muss eine ganze Zahl enthalten, nicht \"" + EchoedText(refusal.text) + "\"", 0);
    case FieldFault::NotFinite:
        return Refusal(field, "muss eine endliche Zahl enthalten, nicht \"" + EchoedText(refusal.text) + "\"", 0);
    case FieldFault::BelowZero:
        // A norm is at least 0, so a negative tolerance could not be met in any number of steps.
        // Zero itself is accepted, and the message says what it leads to.
        return Refusal(field,
                       "muss 0 oder größer sein, nicht \"" + EchoedText(refusal.text) +
                           "\": keine Norm erreicht eine Toleranz unter 0 (TOL=0 rechnet bis zur Rundungsgrenze)",
                       0);
    case FieldFault::Formula: return Refusal(field, FormulaProblem(refusal.formula, true), refusal.formula.position);
    // This fault lies between two fields, so the subject built above is replaced by both names and
    // the verb is plural.
    case FieldFault::EmptyInterval: return Refusal("X0 und Xn", "sind gleich: das Intervall ist leer", 0);
    }
    return std::string();
}

std::string NonFiniteEndRefusal(IntervalEnd end, double x)
{
    const bool left = end == IntervalEnd::Left;
    // The first piece is made a std::string because two C strings cannot be joined with +. Side
    // and field name come from the same flag, so "linken" goes with X0 and "rechten" with Xn.
    return std::string("Am ") + (left ? "linken" : "rechten") + " Rand (" + (left ? "X0" : "Xn") + ", x = " +
           FormatShortest(x) + ") ist f für jedes geprüfte y und y' nicht endlich (nan oder inf); die Zeile der "
           "Differenzengleichung dort ist nicht zu bilden. Das Intervall an diesem Rand verkürzen oder f dort "
           "endlich schreiben. Es wurde nichts berechnet.";
}

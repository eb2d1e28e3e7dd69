/*
 * Builds the German messages that report a calculation refining its grid until a requested
 * accuracy is met. The Append functions add to a log, most of them on a new line, while the Reason
 * functions return sentences that fit behind the "not reached" opening. Values that may be absent
 * are marked by NaN or by zero, and the matching part of the sentence is then left out.
 */
#include "accuracy_texts.h"

#include <cmath>

#include "number_format.h"

namespace {
// Errors and estimates span many decades: three significant digits.
std::string Error(double value) { return FormatScientific(value, 2); }

std::string BestKept(int bestSteps, double bestEstimate)
{
    // No steps means no best result was kept; bestEstimate is not read then. Both sentences begin
    // with a space because they follow another one.
    if (bestSteps == 0)
        return " Es wurde keine Datei geschrieben.";
    return " Die Datei enthält die besten Werte: N=" + FormatInt(bestSteps) + ", geschätzter Fehler " +
           Error(bestEstimate) + ".";
}
}  // namespace

std::string AccuracyFileName(const std::string& outputBase) { return outputBase + "_genau.txt"; }

void AppendAccuracyStartLine(std::string& log, int steps, double estimate, double trueError)
{
    // For steps = 10 the line names N=10, 20 and 40. The products are formed in int, so 4 * steps
    // must fit one.
    log += "\r\n-->Start zu N=" + FormatInt(steps) + ", " + FormatInt(2 * steps) + " und " + FormatInt(4 * steps);
    if (!std::isnan(estimate))
        log += ": geschätzter Fehler von EXT3 " + Error(estimate);
    // Whichever error comes first brings the colon and names EXT3; with both present the second
    // follows after a comma.
    if (!std::isnan(trueError))
        log += (std::isnan(estimate) ? ": tatsächlicher Fehler von EXT3 " : ", tatsächlicher Fehler ") +
               Error(trueError);
}

void AppendAccuracyFileWritten(std::string& log, const std::string& outputBase, int steps)
{
    // The list of columns is fixed text and has to change together with the columns of the file.
    log += "\r\n-->" + AccuracyFileName(outputBase) + " enthält spaltenweise zu N=" + FormatInt(steps) +
           ": 1. X-Werte  2. EXT3-Werte  3. exakte Y-Werte  4. Fehler.";
}

void AppendAccuracyTime(std::string& log, double milliseconds)
{
    log += "\r\n-->Benötigte Zeit: ";
    AppendFixed(log, milliseconds, 12);
    log += " ms";
}

void AppendAccuracyReached(std::string& log, int steps, double estimate, double trueError)
{
    // The estimate is printed unconditionally here, unlike in the start line; only the true error
    // may be NaN.
    log += "\r\nGenauigkeit erreicht: N=" + FormatInt(steps) + ", geschätzter Fehler " + Error(estimate);
    if (!std::isnan(trueError))
        log += ", tatsächlicher Fehler " + Error(trueError);
}

const char* AccuracyNotReachedStart() { return "\r\nGenauigkeit nicht erreicht: "; }

void AppendAccuracyNotReached(std::string& log, const std::string& reason)
{
    // The opening brings the line break and the colon, so reason should be plain sentences without
    // either.
    log += AccuracyNotReachedStart() + reason;
}

std::string AccuracyMemoryReason(long long nextSteps, long long neededSteps, int bestSteps, double bestEstimate)
{
    std::string text = "Der Start zu N=" + std::to_string(nextSteps) +
                       " passt nicht in den Speicher, den die Rechnung haben darf.";
    // Zero or less stands for no known requirement and drops the sentence.
    if (neededSteps > 0)
        text += " Nötig wäre etwa der Start zu N=" + std::to_string(neededSteps) + ".";
    return text + BestKept(bestSteps, bestEstimate);
}

std::string AccuracyRoundingReason(double request, double reachable, int bestSteps, double bestEstimate)
{
    std::string text = "Der geschätzte Fehler fällt nicht mehr (Rundungsfehler begrenzen ihn).";
    // A request of 1e-15 with 3e-13 reachable adds this sentence; a request at or above the
    // reachable value gets only the general one about rounding.
    if (request < reachable)
        text += " Die verlangte Genauigkeit " + Error(request) +
                " liegt unter dem, was die Rechnung mit doppelter Genauigkeit erreichen kann (etwa " +
                Error(reachable) + ").";
    return text + BestKept(bestSteps, bestEstimate);
}

std::string AccuracyRunFailedReason(long long runSteps, const std::string& cause, int bestSteps, double bestEstimate)
{
    // cause has to be a complete sentence with its full stop, without a space after it, since
    // BestKept supplies that.
    return "Der Lauf mit " + std::to_string(runSteps) + " Schritten hat die Toleranz nicht erreicht. " + cause +
           BestKept(bestSteps, bestEstimate);
}

void AppendAccuracyRetry(std::string& log, long long runSteps, const std::string& cause, long long retrySteps)
{
    // Opens with the same sentence as AccuracyRunFailedReason but goes straight into the log, and
    // names the new start instead of a kept file.
    log += "\r\n-->Der Lauf mit " + std::to_string(runSteps) + " Schritten hat die Toleranz nicht erreicht. " +
           cause + " Neuer Versuch ab N=" + std::to_string(retrySteps) + ".";
}

void AppendAccuracyParameterWalk(std::string& log, const std::string& name, double from, double to, double last,
                                 int values, bool reached)
{
    // Three endings follow: the target was reached, the walk stopped at last, or (values = 0) not
    // even the first value had a solution. last is read only in the second case, so it may be
    // anything in the others.
    log += "\r\n-->Newton fand von der Startnäherung aus bei keinem N eine Lösung. ";
    if (reached) {
        log += name + " wurde von " + FormatShortest(from) + " bis " + FormatShortest(to) + " fortgesetzt (" +
               std::to_string(values) + " Werte); die Studie beginnt neu von der Lösung bei " + name + "=" +
               FormatShortest(to) + ".";
        return;
    }
    log += "Auch die Fortsetzung von " + name + "=" + FormatShortest(from) + " nach " + FormatShortest(to) +
           (values > 0 ? " kam nur bis " + name + "=" + FormatShortest(last) + "." : " fand schon dort keine Lösung.");
}

std::string AccuracyRequestRefusal()
{
    // Returned as a whole message without a leading line break, as is the one for a missing value.
    return "Die Genauigkeit muss eine positive Zahl sein, etwa 1e-8. Es wurde nichts berechnet.";
}

std::string AccuracyRequestMissing()
{
    return "Genauigkeit braucht den Wert \"Genauigkeit\" (den größten zulässigen Fehler). Es wurde nichts "
           "berechnet.";
}

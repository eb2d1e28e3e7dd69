/*
 * Builds the German log lines, closing sentences and refusals of the eigenvalue search from the
 * values handed in, without keeping state. The heading has no leading break and goes first; the
 * other appended lines each start with CR LF. Closing sentences are returned, not appended.
 * Functions named as reasons give only the cause and need EigenvalueNotFoundText in front, while
 * refusals are complete messages.
 */
#include "eigenvalue_texts.h"

#include "number_format.h"

namespace {
std::string Steps(long long steps)
{
    return FormatInt(static_cast<int>(steps)) + (steps == 1 ? " Newton-Schritt" : " Newton-Schritte");
}
}  // namespace

std::string EigenvalueFileName(const std::string& outputBase) { return outputBase + "_eigen.txt"; }

// `steps` is the coarsest grid: 50 yields 50, 100 and 200. The largest product has to fit an int,
// so `steps` may not exceed 536870911.
void AppendEigenvalueHeading(std::string& log, int k, const std::string& name, int steps)
{
    log += "Eigenwert " + FormatInt(k) + " in " + name + " auf N=" + FormatInt(steps) + ", " + FormatInt(2 * steps) +
           " und " + FormatInt(4 * steps) + " Schritten:";
}

void AppendEigenvalueGridLine(std::string& log, int steps, const std::string& name, double value, long long newton)
{
    log += "\r\n-->N=" + FormatInt(steps) + ": " + name + "=" + FormatFixed(value, 12) + ", " + Steps(newton);
}

void AppendEigenvalueExtrapolationLine(std::string& log, const std::string& name, double ext1, double ext2,
                                       double ext3)
{
    log += "\r\n-->Extrapoliert: " + name + " EXT1=" + FormatFixed(ext1, 12) + ", EXT2=" + FormatFixed(ext2, 12) +
           ", EXT3=" + FormatFixed(ext3, 12);
}

void AppendEigenvalueFileWritten(std::string& log, const std::string& outputBase, int steps)
{
    log += "\r\n-->" + EigenvalueFileName(outputBase) + " enthält zu N=" + FormatInt(steps) +
           " spaltenweise: 1. x  2. Eigenfunktion (größter Betrag +1)  3. exakte Lösung  4. Fehler.";
}

void AppendEigenvalueTime(std::string& log, double milliseconds)
{
    log += "\r\n-->Benötigte Zeit: " + FormatFixed(milliseconds, 12) + " ms";
}

std::string EigenvalueFoundText(int k, const std::string& name, double limit, double estimate)
{
    return "Eigenwert " + FormatInt(k) + ": " + name + "=" + FormatFixed(limit, 12) + " (geschätzter Fehler " +
           FormatScientific(estimate, 2) + ")";
}

std::string EigenvalueNotFoundText(const std::string& reason) { return "Eigenwert nicht gefunden: " + reason; }

std::string EigenvalueNotConvergedReason(int steps, long long newtonSteps)
{
    return "Das Newton-Verfahren erreichte auf N=" + FormatInt(steps) + " Schritten in " + Steps(newtonSteps) +
           " keine Eigenfunktion; eine Startnäherung nahe der gesuchten Eigenfunktion angeben.";
}

// The k-th eigenfunction is recognised by its k - 1 sign changes, so k starts at 1: for k=3 and
// one change found, the text asks for a starting guess with 2.
std::string EigenvalueWrongFunctionReason(int k, int steps, int signChanges)
{
    return "Das Newton-Verfahren fand auf N=" + FormatInt(steps) + " Schritten eine Eigenfunktion mit " +
           FormatInt(signChanges) + " Vorzeichenwechseln, nicht mit " + FormatInt(k - 1) +
           " wie die " + FormatInt(k) + ". Eigenfunktion; eine Startnäherung mit " + FormatInt(k - 1) +
           " Vorzeichenwechseln angeben.";
}

std::string EigenvalueNoParameterRefusal()
{
    return "Der Eigenwert braucht einen Parameter der eigenen Gleichung (Eintrag 6): \"Parameter\" in der Form "
           "NAME = WERT. Es wurde nichts berechnet.";
}

std::string EigenvalueNoIndexRefusal()
{
    return "Der Eigenwert braucht seine Nummer: \"Eigenwert\" = k (1, 2, ...). Es wurde nichts berechnet.";
}

std::string EigenvalueTooFewStepsRefusal()
{
    return "Der Eigenwert braucht mindestens N=2 Schritte. Es wurde nichts berechnet.";
}

// The coefficients a and b may depend on x and the parameter but not on y; that is what keeps the
// sum of two solutions a solution.
std::string EigenvalueNotLinearReason(const std::string& name)
{
    return "Die Gleichung ist nicht linear in y und y' (ein Eigenwertproblem ist y'' = a(x, " + name +
           ")*y + b(x, " + name + ")*y').";
}

// y = 0 has to satisfy the equation: y'' = -lambda*y qualifies, while y'' = -lambda*y + 1 leaves 1
// on the right side.
std::string EigenvalueNotHomogeneousReason()
{
    return "Die Gleichung ist nicht homogen: Für y = 0 ist ihre rechte Seite nicht 0.";
}

std::string EigenvalueNoParameterReason(const std::string& name)
{
    return "Die Gleichung hängt nicht vom Parameter " + name + " ab, er kann nicht ihr Eigenwert sein.";
}

// A boundary value other than 0 would fix the size of y, whereas an eigenfunction is determined
// only up to a factor.
std::string EigenvalueEndNotHomogeneousReason()
{
    return "Die Randbedingungen sind nicht homogen (Y0 und Yn müssen 0 sein, eine Bedingung a*y + b*y' = 0).";
}

/*
 * Builds the German texts for a system of several unknowns: refusals, step log lines, result files
 * and Start's summary. The number tables arrive as flat arrays interleaved by point, so unknown k
 * at point i stands at [i * m + k]; the step log picks one unknown out of them per line, while the
 * files put the unknowns side by side in a row. The Append functions add to the caller's string
 * without clearing it, and the others return a new one. The column numbers in the summary are
 * counted separately from the code that writes the files, so a change of column order has to be
 * made in both.
 */
#include "system_texts.h"

#include <cmath>

#include "command_texts.h"
#include "echoed_text.h"
#include "number_format.h"

namespace {
// The labels by which refusals name the fields. Equation leaves the switch and gets the label
// after it.
const char* FieldName(formulas::FormulaField field)
{
    switch (field) {
    case formulas::FormulaField::ExactSolution: return "Exakt";
    case formulas::FormulaField::LeftCondition: return "Links";
    case formulas::FormulaField::RightCondition: return "Rechts";
    case formulas::FormulaField::StartApproximation: return "Startnäherung";
    case formulas::FormulaField::Equation: break;
    }
    return "DGL";
}

// Steps through the interleaved values with stride m: with m = 2 and k = 1 it reads entries 1, 3,
// 5 and so on, n + 2 numbers in all. The index is widened before it is multiplied, so a large grid
// cannot overflow int. A blank follows the last number too.
void AppendComponent(std::string& log, const double* values, int m, int k, int n, int decimals)
{
    for (int i = 0; i <= n + 1; ++i) {
        AppendFixed(log, values[static_cast<std::size_t>(i) * static_cast<std::size_t>(m) + static_cast<std::size_t>(k)],
                    decimals);
        log += ' ';
    }
}
}  // namespace

// Faults of the system as a whole return from the first switch with the shared ending. A fault
// inside one formula passes on to the second switch, where the message functions for single
// formulas supply the wording after a prefix naming the field. The result must be a refused one,
// because None takes the formula path as well.
std::string SystemRefusalMessage(const formulas::TypedSystemResult& result)
{
    using formulas::SystemFault;
    const std::string field = FieldName(result.field);
    const std::string end = ". Es wurde nichts berechnet.";
    switch (result.fault) {
    case SystemFault::NoUnknowns: return "Unbekannte nennt keinen Namen" + end;
    case SystemFault::TooManyUnknowns:
        return "Unbekannte nennt " + std::to_string(result.parts) + " Namen; ein System hat höchstens " +
               std::to_string(kMaxSystemUnknowns) + " Unbekannte" + end;
    case SystemFault::NameNotAllowed:
        return "Unbekannte: \"" + EchoedText(result.name) + "\" (Name " + std::to_string(result.part) +
               ") ist kein erlaubter Name einer Unbekannten (ein Name der Formelsprache, nicht x, pi, e, eine "
               "Funktion oder der Parameter)" + end;
    case SystemFault::NameTwice:
        return "Unbekannte: \"" + EchoedText(result.name) + "\" steht zweimal" + end;
    case SystemFault::PartsMissing:
        return field + " hat " + std::to_string(result.parts) + (result.parts == 1 ? " Teil" : " Teile") +
               "; ein System braucht einen Teil je Unbekannte, durch \";\" getrennt" + end;
    case SystemFault::ConditionsMissing:
        return field + " fehlt; ein System braucht an beiden Enden je Unbekannte eine Bedingung, durch \";\" getrennt" +
               end;
    case SystemFault::Formula:
    case SystemFault::None: break;
    }
    // Part 0 means that no part is named: part 2 of the left condition gives "Links, Teil 2", part
    // 0 just "Links".
    const std::string part = result.part > 0 ? field + ", Teil " + std::to_string(result.part) : field;
    switch (result.field) {
    case formulas::FormulaField::LeftCondition:
    case formulas::FormulaField::RightCondition:
        return part + ": " + ConditionRefusalMessage(result.field == formulas::FormulaField::RightCondition, result.error);
    case formulas::FormulaField::StartApproximation: return part + ": " + StartApproximationRefusalMessage(result.error);
    case formulas::FormulaField::ExactSolution: return part + ": " + FormulaRefusalMessage(true, result.error);
    case formulas::FormulaField::Equation: break;
    }
    return part + ": " + FormulaRefusalMessage(false, result.error);
}

// The number of unknowns is taken from names, so values must hold names.size() * (n + 2) entries
// in the order of names.
void AppendSystemStepValues(std::string& log, long long step, const std::vector<std::string>& names,
                            const double* values, int n, int decimals)
{
    log += "Iterationsschritt: ";
    log += std::to_string(step);
    log += "\r\n";
    const int m = static_cast<int>(names.size());
    for (int k = 0; k < m; ++k) {
        log += "Y(" + names[static_cast<std::size_t>(k)] + "): ";
        AppendComponent(log, values, m, k, n, decimals);
        log += "\r\n";
    }
}

void AppendSystemStepCorrection(std::string& log, const std::vector<std::string>& names, const double* corrections,
                                int n, int decimals, double norm)
{
    const int m = static_cast<int>(names.size());
    for (int k = 0; k < m; ++k) {
        log += "V(" + names[static_cast<std::size_t>(k)] + "): ";
        AppendComponent(log, corrections, m, k, n, decimals);
        // The last unknown's line stays open, since AppendStepEnd continues the text from there.
        if (k + 1 < m)
            log += "\r\n";
    }
    // The length passed on is the number of points per unknown, not of all entries: 5 for n = 3,
    // even with two unknowns.
    AppendStepEnd(log, norm, decimals, n + 2);
}

// The row count comes from x, and n appears only in the closing line. Both values and exact need
// x.size() * m entries.
void AppendSystemSingleRunFileText(std::string& out, const std::vector<double>& x, const std::vector<double>& values,
                                   const std::vector<double>& exact, int m, double maxError, int n)
{
    const std::size_t columns = static_cast<std::size_t>(m);
    for (std::size_t i = 0; i < x.size(); ++i) {
        AppendFixed(out, x[i], 12);
        for (std::size_t k = 0; k < columns; ++k) {
            const double value = values[i * columns + k], solution = exact[i * columns + k];
            out += '\t';
            AppendFixed(out, value, 12);
            out += '\t';
            AppendFixed(out, solution, 12);
            out += '\t';
            // The error is unsigned here and taken from the full doubles before rounding, so it
            // can differ in the last decimal from the difference of the two printed numbers.
            AppendFixed(out, std::fabs(value - solution), 12);
        }
        out += '\n';
    }
    out += "\n\nMaximaler Fehler: ";
    AppendFixed(out, maxError, 12);
    out += " zu N=";
    out += FormatInt(n);
}

// Appends to all three texts in one pass over the points. With m = 2 a row of _1 has 5 numbers,
// and a row of _2 or _3 has 7.
void AppendSystemExtrapolationFileTexts(std::string texts[3], const std::vector<double>& x,
                                        const std::vector<double> columns[7], int m)
{
    const std::size_t c = static_cast<std::size_t>(m);
    // These indices must match the order in which the caller fills columns.
    enum { YN, Y2N, Y4N, EXT1, EXT2, EXT3, EXACT };
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (int file = 0; file < 3; ++file)
            AppendFixed(texts[file], x[i], 12);
        for (std::size_t k = 0; k < c; ++k) {
            const std::size_t at = i * c + k;
            const double exact = columns[EXACT][at];
            // The blank goes before the number, so x needs none after it and no row ends in one.
            const auto add = [&](int file, double value) {
                texts[file] += ' ';
                AppendFixed(texts[file], value, 12);
            };
            add(0, columns[EXT3][at]);
            add(0, exact);
            // Signed errors, exact minus value: 1.0 against an exact 0.75 gives -0.25, where the
            // single-run file shows 0.25.
            for (const int column : {EXT1, EXT2, EXT3})
                add(1, exact - columns[column][at]);
            for (const int column : {YN, Y2N, Y4N})
                add(2, exact - columns[column][at]);
        }
        for (int file = 0; file < 3; ++file)
            texts[file] += '\n';
    }
}

// The products up to 4 * n are formed in int, so n must be at most a quarter of its range.
std::string SystemExtrapolationSummary(const std::string& outputBase, const std::vector<std::string>& names, int n,
                                       bool written, double milliseconds)
{
    std::string names1, names2, names3;
    // Column 1 is x, so the unknowns start at 2. For names u and v, _1 has u in 2 and 3 and v in 4
    // and 5; in _2 and _3, u takes 2 to 4 and v 5 to 7.
    int column = 2;
    for (const std::string& name : names) {
        names1 += "  " + std::to_string(column) + ". berechnete " + name + "-Werte  " + std::to_string(column + 1) +
                  ". exakte " + name + "-Werte";
        column += 2;
    }
    column = 2;
    for (const std::string& name : names) {
        for (const char* ext : {"EXT1", "EXT2", "EXT3"})
            names2 += "  " + std::to_string(column++) + ". Fehler(Exakt-" + ext + ") von " + name;
    }
    column = 2;
    for (const std::string& name : names) {
        for (const int factor : {1, 2, 4})
            names3 += "  " + std::to_string(column++) + ". Fehler(Exakt-Y(" + FormatInt(factor * n) + ")) von " + name;
    }
    std::string text = "\r\n-->Richardson Extrapolation zu N=" + FormatInt(n) + ", " + FormatInt(2 * n) + " und " +
                       FormatInt(4 * n) + (written ? " abgeschlossen." : " abgeschlossen; die Dateien wurden nicht geschrieben.");
    // The column descriptions appear only when the files were written; the time follows in either
    // case.
    if (written) {
        text += "\r\n-->" + outputBase + "_1.txt enthält spaltenweise: 1. X-Werte" + names1 + ".";
        text += "\r\n-->" + outputBase + "_2.txt enthält spaltenweise: 1. X-Werte" + names2 + ".";
        text += "\r\n-->" + outputBase + "_3.txt enthält spaltenweise: 1. X-Werte" + names3 + ".";
    }
    text += "\r\n-->Benötigte Zeit: ";
    AppendFixed(text, milliseconds, 12);
    text += " ms";
    return text;
}

std::string SystemCommandNotAvailableMessage(const std::string& command)
{
    return command + " rechnet bisher nur Aufgaben mit einer Unbekannten, nicht Systeme (Unbekannte). Es wurde "
                     "nichts berechnet.";
}

std::string SystemNotInTheDialogReason()
{
    return "Die Aufgabe ist ein System von Gleichungen (Unbekannte); das Fenster rechnet bisher nur Aufgaben mit "
           "einer Unbekannten. kovrane-batch rechnet sie mit Berechne und Start.";
}

// Brings its own line end, unlike the two messages before it.
std::string SystemExerciseCheckedText(const std::string& file)
{
    return "Die Aufgabe " + file +
           " ist in Ordnung: kovrane-batch öffnet sie so; der Dialog öffnet Systeme (Unbekannte) bisher nicht.\n";
}

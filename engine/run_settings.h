// What a command works with: the fields read once, at its start, as typed values.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "equation_formulas.h"
#include "field_refusal.h"
#include "system_formulas.h"

// "Fortsetzung = A bis B": the parameter's value where the curve starts, and the
// end it is followed towards.
struct ContinuationRange {
    double from = 0.0;
    double to = 0.0;
};

struct FieldTexts {
    std::string n, tol, x0, xn, y0, yn, itmax, komma, output;
};

struct RunSettings {
    int problem = 1;          // the catalogue number of the selected entry
    int n = 0;                // N: interior points for Compute, steps for Start
    double tol = 0.0;
    double x0 = 0.0, xn = 0.0, y0 = 0.0, yn = 0.0;
    int itmax = 0;
    int decimals = 0;         // Komma: decimals of the step log
    std::string outputBase;
    // The folder a relative output base names its files in: the folder of the
    // exercise file it was read from; empty: the working folder. The texts name
    // the files by the base alone.
    std::string outputFolder;
    // The exercise file the settings were read from (empty: none); no result file
    // replaces it.
    std::string exerciseFile;
    // The typed equation when problem is kOwnEquationProblem, else null.
    std::shared_ptr<const EquationFormulas> formulas;
    // A typed system of equations (Unbekannte) when problem is kOwnEquationProblem
    // and more than the one unknown y is named; then formulas is null.
    std::shared_ptr<const SystemFormulas> system;

    // Compute starts from the last converged solution of the same entry (its
    // Compute, interpolated onto this grid) instead of the first iterate.
    bool continueFromLast = false;

    // Fortsetzung (entry 6): the parameter's name (empty: none named) and the range
    // A bis B (none: not given). The curve follows formulas->Parametrised().
    std::string parameterName;
    double parameterValue = 0.0;  // its WERT, at which every other command solves
    std::optional<ContinuationRange> continuation;
    // "Abzweigen = ja": the curve leaves at its first branch point along the other branch.
    bool switchBranch = false;
    // "Eigenwert = k": the eigenvalue Eigenwert seeks (0: none given).
    int eigenvalueIndex = 0;

    // |ITMAX| as the number of Newton steps a run may take (|INT_MIN| fits).
    long long Steps() const { return itmax < 0 ? -static_cast<long long>(itmax) : itmax; }
    // The largest magnitude the first step log starts with: the straight line
    // between Y0 and Yn.
    double LargestBoundaryValue() const;
};

// Where a file of the output base goes: `name` (the base and its ending) inside
// `folder` when the base is relative and a folder is given, else `name` itself.
std::string OutputPath(const std::string& folder, const std::string& name);
// A name that does not start at a root (or, on Windows, at a drive).
bool IsRelativeFileName(const std::string& name);

struct RunSettingsReading {
    // The output base always; the numbers up to the refused field.
    RunSettings settings;
    // The first field that could not be read, or X0 = Xn (an empty interval, for
    // which no run is defined); nothing may run then.
    std::optional<FieldRefusal> refusal;
};

// The grid of the settings (N, X0, Y0, Xn, Yn) into a problem of the solver or of
// the curve.
template <class Problem>
Problem OnTheGrid(const RunSettings& settings)
{
    Problem problem;
    problem.n = settings.n;
    problem.x0 = settings.x0;
    problem.y0 = settings.y0;
    problem.xn = settings.xn;
    problem.yn = settings.yn;
    return problem;
}

// Every number field read as formulas::ReadNumberField reads it, in the order N,
// TOL, X0, Xn, Y0, Yn, ITMAX, Komma.
RunSettingsReading ReadRunSettings(int problem, const FieldTexts& fields);

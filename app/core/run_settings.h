// What a command works with: the fields read once, at its start, as typed values.
#pragma once

#include <memory>
#include <string>

#include "equation_formulas.h"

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
    // The typed equation when problem is kOwnEquationProblem, else null.
    std::shared_ptr<const EquationFormulas> formulas;

    // |ITMAX| as the number of Newton steps a run may take (|INT_MIN| fits).
    long long Steps() const { return itmax < 0 ? -static_cast<long long>(itmax) : itmax; }
    // The largest magnitude the first step log starts with: the straight line
    // between Y0 and Yn.
    double LargestBoundaryValue() const;
};

// The texts read as strtod and atoi read them in the C locale.
RunSettings ReadRunSettings(int problem, const FieldTexts& fields);

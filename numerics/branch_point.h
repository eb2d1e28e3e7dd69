// Branch points of a solution curve: where det J, the product of the Crout pivots,
// changes its sign while d(parameter)/ds keeps its own. The curve brackets one
// between two of its points; here it is located on a grid by a secant in the
// parameter on det J of the solution at that parameter (the curve crosses the
// branch point with d(parameter)/ds ≠ 0, so the parameter names its points
// there), and on N, 2N and 4N steps for the extrapolation.
#pragma once

#include <cstddef>
#include <vector>

#include "parametrised_rows.h"

// The sign of a determinant and the logarithm of its magnitude, from the pivots
// of its factorisation (det = their product; the logarithm keeps a long product
// of pivots from overflowing).
struct Determinant {
    int sign = 1;
    double logMagnitude = 0.0;
};
Determinant DeterminantOfPivots(const double* pivots, std::size_t count);
// det(b) / det(a) as a number (the test function of a secant on det).
double DeterminantRatio(const Determinant& b, const Determinant& a);

// Newton at a fixed value of the parameter on a grid of ParametrisedRows, with
// det J from the pivots of each step's factorisation.
class FixedParameterSolve {
public:
    // Doubles held per unknown, the rows' own included.
    static constexpr std::size_t kDoublesPerPoint = 4 + ParametrisedRows::kDoublesPerPoint;

    bool Initialise(int n, double x0, double y0, double xn, double yn, const ParametrisedFormulas& formulas);
    // The start: unknowns in the layout of `layout`, interpolated onto this grid.
    void StartFrom(const ParametrisedRows& layout, const double* w);
    // Newton at p from the current unknowns until the correction is at most tol
    // and stops falling (at most maxSteps steps); det J of the last step's rows.
    bool Solve(double p, double tol, long long maxSteps);

    const double* Unknowns() const { return w_.data(); }
    double* MutableUnknowns() { return w_.data(); }
    const Determinant& DeterminantOfJ() const { return determinant_; }
    const ParametrisedRows& Rows() const { return rows_; }

private:
    ParametrisedRows rows_;
    std::vector<double> w_, u_, z_, pivots_;
    Determinant determinant_;
};

// On the curve's grid: the branch point's unknowns and parameter.
struct BranchPointAt {
    const ParametrisedRows* rows = nullptr;
    const double* unknowns = nullptr;
    double parameter = 0.0;
};

struct BranchPointLimit {
    bool located = false;
    double values[3] = {0.0, 0.0, 0.0};  // the parameter on N, 2N, 4N steps
    double limit = 0.0;                  // EXT3
    double estimate = 0.0;               // |EXT3 - EXT2|
};

// A branch point located on steps, 2·steps and 4·steps steps (steps >= 2), each
// from the one before; two grids at a time, of 2·steps and 4·steps steps at the most.
BranchPointLimit ExtrapolateBranchPoint(const BranchPointAt& at, int steps, double tol, long long maxSteps);

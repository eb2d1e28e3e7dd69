// The k-th eigenvalue of a boundary-value problem linear and homogeneous in y and
// y', y'' = f(x, y, y', p) with f = α(x, p)·y + β(x, p)·y' (y'' + p·q(x)·y = 0,
// y'' + r(x)·y' + p·q(x)·y = 0) and homogeneous ends: Newton on the bordered
// system F(w, p) = 0, w_j = the start's w_j (j the start's entry of largest
// magnitude), the parameter the one more unknown, through the rows of
// ParametrisedRows and one Crout sweep with two right-hand sides a step; then on
// N, 2N and 4N steps and extrapolated.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "parametrised_rows.h"

// Why a problem has no eigenvalue problem in the parameter (EigenvalueProblemFault).
enum class EigenvalueFault {
    None,
    NotLinear,           // f is not linear in y and y'
    NotHomogeneous,      // f(x, 0, 0) is not 0
    NoParameter,         // f does not depend on the parameter
    EndNotHomogeneous,   // a given end value is not 0, or a condition not g = a·y + b·y'
};
// Checks f at sample points of [x0, xn] (y and y' at 0 and at two other values
// each, the parameter at p and p + 1.25) and the ends; equalities to 1e-9 of
// the values' size.
EigenvalueFault EigenvalueProblemFault(const ParametrisedFormulas& formulas, double x0, double xn, double y0,
                                       double yn, double p);

class EigenvalueSolve {
public:
    // Doubles held per unknown, the rows' own included.
    static constexpr std::size_t kDoublesPerPoint = 5 + ParametrisedRows::kDoublesPerPoint;

    bool Initialise(int n, double x0, double y0, double xn, double yn, const ParametrisedFormulas& formulas);
    // The start: the k-th eigenfunction of y'' + p·y = 0 with the problem's kind of
    // ends (sin(k·π·t) between given ends, sin((k - 1/2)·π·t) with a slope
    // condition at Xn, ..., t = (x - X0)/(Xn - X0)), or the start approximation at
    // `p`; the parameter from the start's residual, by least squares in p.
    void StartFromSine(int k, double p, bool startApproximation);
    // The start from another grid's eigenfunction and parameter.
    void StartFrom(const ParametrisedRows& layout, const double* w, double p);
    // Newton until the correction is at the rounding level (at most maxSteps);
    // true when it fell to tol with values finite.
    bool Solve(double tol, long long maxSteps);

    double Parameter() const { return parameter_; }
    long long Steps() const { return steps_; }
    const double* Unknowns() const { return w_.data(); }
    const ParametrisedRows& Rows() const { return rows_; }
    // y at grid point i, scaled so that the value of largest magnitude is +1.
    void NormalisedValues(double* values) const;
    // Sign changes of y at the interior points (values below 1e-8 of the largest
    // left out).
    int SignChanges() const;

private:
    void NormaliseStart(double p);

    ParametrisedRows rows_;
    std::vector<double> w_, u_, a_, b_, pivots_;
    double parameter_ = 0.0;
    long long steps_ = 0;
    std::size_t normal_ = 0;
    double normalValue_ = 1.0;
};

// The eigenvalue on steps, 2·steps and 4·steps steps (steps >= 2) and EXT3 with
// |EXT3 - EXT2| as its estimate.
struct EigenvalueLimit {
    enum class End { Found, NotConverged, WrongEigenfunction };
    End end = End::NotConverged;
    int failedGrid = 0;   // 0, 1, 2: the grid of steps·2^g steps that failed
    int signChanges = 0;  // of the eigenfunction found, when it was the wrong one
    double values[3] = {0.0, 0.0, 0.0};
    long long steps[3] = {0, 0, 0};
    double limit = 0.0, estimate = 0.0;
    std::vector<double> x, eigenfunction;  // on the grid of `steps` steps, normalised
};
EigenvalueLimit SolveEigenvalue(const ParametrisedFormulas& formulas, double x0, double xn, int k, double p,
                                bool startApproximation, int steps, double tol, long long maxSteps);

// Newton's method for the central-difference equations of y'' = f(x, y, y') on an
// equal grid with n interior points. The caller owns the loop: each Iterate() is one
// Newton step (rows of the tridiagonal Jacobian, Crout factorisation, correction)
// and returns the norm of the correction, so that the caller can log and test it.
#pragma once

#include <cstddef>
#include <vector>

#include "equation_formulas.h"

// One point of the result pass.
struct ResultPoint {
    double x;         // i * h + X0
    double computed;  // w[i]
    double exact;     // ExactSolution(x); NaN for a typed equation without one
    double error;     // |computed - exact|
};

struct BoundaryValueProblem {
    int problem = 1;  // catalogue number 1..5, or kOwnEquationProblem
    int n = 1;        // interior points, at least 1
    double x0 = 0.0, y0 = 0.0, xn = 0.0, yn = 0.0;
    // The typed equation of problem kOwnEquationProblem; the caller keeps it alive
    // while the solver uses it. Unused for the built-in problems.
    const EquationFormulas* formulas = nullptr;
    // A converged solution to start from instead (continuing from it): its points
    // in the order of its grid, interpolated linearly onto this grid; held by the
    // caller while Initialise runs. Null: the typed start approximation, if any,
    // else the straight line.
    const std::vector<ResultPoint>* previous = nullptr;
};

// What the pivots of a Newton step's Crout sweep show (difference_rows.h): the
// conditioning, and the grid point of the smallest pivot, whether it was zero.
struct PivotMeasure {
    double conditioning = 0.0;
    long long row = 0;
    bool zero = false;
};

class FiniteDifferenceNewton {
public:
    // Doubles held per grid point by the solver (for memory estimates).
    static constexpr std::size_t kDoublesPerPoint = 3;

    // Sets up the grid and the straight line between the boundary values as the
    // first approximation. False when n < 1 or the memory cannot be had.
    bool Initialise(const BoundaryValueProblem& problem);

    // One Newton step from the current approximation; returns the norm of the
    // correction (largest |v[i]|, i = 1 ... n + 1; NaN when |v[1]| is NaN).
    double Iterate();

    // Whether f, df/dy and df/dy' (and a condition and its derivatives) are finite
    // at every row of the current approximation.
    bool EquationFinite();
    // Whether the end conditions' values and derivatives alone are finite there
    // (true without conditions).
    bool ConditionsFinite() const;

    // Entries 0 ... n + 1 of the current approximation w and the last correction v.
    const double* Approximation() const { return w_.data(); }
    const double* Correction() const { return v_.data() + (slopeUnknown_[0] ? 1 : 0); }

    // The slope at an end that carries a condition on y' (an unknown of the system).
    double EndSlope(IntervalEnd end) const { return slope_[end == IntervalEnd::Left ? 0 : 1]; }

    // The pivots of the last step's sweep.
    const PivotMeasure& Pivots() const { return pivots_; }
    // Whether both ends carry a condition on y' alone (no y in it), where a y that
    // the equation does not name is only fixed up to a constant.
    bool SlopesOnlyAtBothEnds() const;

    int InteriorPoints() const { return problem_.n; }
    double StepWidth() const { return h_; }
    const BoundaryValueProblem& Problem() const { return problem_; }

    // The bytes of every array the solver holds (its room, not its length).
    std::size_t HeldBytes() const
    {
        return (w_.capacity() + v_.capacity() + u_.capacity() + rowF_.capacity() + rowFy_.capacity() +
                rowFyp_.capacity()) * sizeof(double);
    }

    // Abscissa of point i as the result pass computes it: i * h + X0.
    double GridAbscissa(int i) const { return static_cast<double>(i) * h_ + problem_.x0; }

private:
    BoundaryValueProblem problem_;
    double h_ = 0.0;
    std::vector<double> w_;  // approximation, 0 ... n + 1
    std::vector<double> v_;  // forward-substitution values z, then the correction
    std::vector<double> u_;  // super-diagonal of the unit upper Crout factor
    // A typed equation's values f, f_y, f_y' for a run of rows.
    std::vector<double> rowF_, rowFy_, rowFyp_;
    // Conditions at the ends (a typed equation's), left and right; with one on y'
    // the end's slope is an unknown before (left) or after (right) the values, and
    // u_ and v_ hold one entry more for it.
    const EndCondition* condition_[2] = {nullptr, nullptr};
    bool slopeUnknown_[2] = {false, false};
    double slope_[2] = {0.0, 0.0};
    PivotMeasure pivots_;

    double IterateWithConditions();
    // The first iterate from a previous solution or a start approximation.
    void StartFromGiven();
};

// Rows of a typed equation evaluated together (and at most this many held).
inline constexpr std::size_t kTypedEquationRowsPerPass = std::size_t(1) << 17;
// From this many rows on, they stream through that room as a ring while the sweep
// reads them (RowStream); fewer are evaluated in one pass.
inline constexpr std::size_t kTypedRowsStreamedFrom = std::size_t(1) << 14;

// The tolerance is reached when norm <= tol; a NaN norm never reaches it.
inline bool ToleranceReached(double norm, double tol) { return norm <= tol; }

// The result pass over points 0 ... n + 1: fills points (resized to n + 2) and
// returns the largest error (strictly greater replaces; NaN errors never count).
// A typed equation without an exact solution, or with one that is nowhere finite
// on the grid, gives nan exact values and errors and a nan largest error.
// Without an exact solution every exact value and error is NaN, and so is the
// largest error: there is none to show.
double ComputeResultPass(const FiniteDifferenceNewton& solver, std::vector<ResultPoint>& points);

// The same pass in parts, for threads that take one each: ComputeResultPoints
// fills points[begin, end) of an array of n + 2 points and returns the part's
// largest error and whether it met a finite exact value; Combined joins two parts'
// (in any order: the largest of the largest is one number); FinishResultPass
// gives the pass's largest error from all parts joined, as ComputeResultPass.
struct ResultPassPart {
    double largest = 0.0;
    bool anyFinite = false;
};
ResultPassPart ComputeResultPoints(const FiniteDifferenceNewton& solver, ResultPoint* points, std::size_t begin,
                                   std::size_t end);
ResultPassPart Combined(const ResultPassPart& a, const ResultPassPart& b);
double FinishResultPass(const FiniteDifferenceNewton& solver, std::vector<ResultPoint>& points,
                        const ResultPassPart& all);

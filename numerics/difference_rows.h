// The rows of the central-difference equations of y'' = f(x, y, y') and the Crout
// sweep that solves their tridiagonal system. Every solver, predictor and
// corrector forms its rows here, so that one order of operations holds for all of
// them: the interior row, the row of a given end value, and the rows of an end
// that carries a condition g(x, y, y') = 0.
//
// A row is the linearisation of one difference equation F = 0 about the current
// approximation: its entries at the unknown before its own (c), at its own (a) and
// after it (b), and d = -F, the right-hand side of the Newton step.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

// f, df/dy and df/dy' at a row's point.
struct RowValues {
    double fy, fyp, f;
};

struct DifferenceRow {
    double c, a, b, d;
};

// The difference equation at an interior point with approximation w,
//   h²·f(x, w, (after - before) / 2h) + 2·w - after - before = 0.
// The residual subtracts `first`, then `second`: the neighbour after, then the one
// before (InteriorRow); only the sweep of an equation with both end values given
// subtracts the neighbour before first in its row n (InteriorRowBeforeGivenEnd),
// the order the method fixes there. Both orders stay because the files of
// today's runs show either one's last digits.
inline DifferenceRow InteriorRowWithOrder(const RowValues& v, double h, double w, double first, double second)
{
    return {-1.0 - (v.fyp * h) * 0.5, (v.fy * h) * h + 2.0, (v.fyp * h) * 0.5 - 1.0,
            -((v.f * h) * h + (((w + w) - first) - second))};
}
inline DifferenceRow InteriorRow(const RowValues& v, double h, double before, double w, double after)
{
    return InteriorRowWithOrder(v, h, w, after, before);
}
inline DifferenceRow InteriorRowBeforeGivenEnd(const RowValues& v, double h, double before, double w, double given)
{
    return InteriorRowWithOrder(v, h, w, before, given);
}

// An end whose value Y is given, as a row of its own for the end's unknown y:
// y - Y = 0.
inline DifferenceRow GivenEndRow(double y, double given) { return {0.0, 1.0, 0.0, -(y - given)}; }

// An end whose condition names y only: g(y) = 0 for the end's unknown y.
inline DifferenceRow ValueConditionRow(double g, double gy) { return {0.0, gy, 0.0, -g}; }

// An end whose condition names y' (slope, Robin, nonlinear). The central
// difference y'(X0) = (y1 - y_{-1}) / 2h reaches a ghost point outside the grid;
// the end's slope s is an unknown of its own, y_{-1} = y1 - 2h·s, and the
// differential equation at the end eliminates the ghost:
//   at X0: h²·f(X0, y0, s) + 2·y0 - 2·y1 + 2h·s = 0,
//   at Xn: h²·f(Xn, y, s) + 2·y - 2·y_n - 2h·s = 0   (y_{n+2} = y_n + 2h·s).
// The unknowns are ordered (s0, y0, y1, ..., y_{n+1}, s_{n+1}), so the condition
// row and the ghost row each span at most three neighbours and the system stays
// tridiagonal.
// At X0: the condition row of (s0, y0), then the ghost row of (s0, y0, y1).
inline DifferenceRow LeftSlopeConditionRow(double g, double gy, double gyp) { return {0.0, gyp, gy, -g}; }
inline DifferenceRow LeftGhostRow(const RowValues& v, double h, double y0, double y1, double s0)
{
    return {(v.fyp * h) * h + (h + h), (v.fy * h) * h + 2.0, -2.0,
            -((v.f * h) * h + ((y0 + y0) - (y1 + y1)) + (h + h) * s0)};
}
// At Xn: the ghost row of (y_n, y_{n+1}, s), then the condition row of (y_{n+1}, s).
inline DifferenceRow RightGhostRow(const RowValues& v, double h, double yBefore, double y, double s)
{
    return {-2.0, (v.fy * h) * h + 2.0, (v.fyp * h) * h - (h + h),
            -((v.f * h) * h + ((y + y) - (yBefore + yBefore)) - (h + h) * s)};
}
inline DifferenceRow RightSlopeConditionRow(double g, double gy, double gyp) { return {gy, gyp, 0.0, -g}; }

// The derivative of an interior or ghost row's residual by a parameter p of f,
// h²·f_p: the right-hand side of the continuation's bordered solves. Formed as
// f_p·(h·h), the order whose results the continuation's files show.
inline double ParameterColumn(double fp, double h) { return fp * (h * h); }

// Crout's factorisation of a tridiagonal system without pivoting, a row at a time
// as the rows are formed, with the forward substitution of R right-hand sides
// carried along: l_r = a_r - c_r·u_{r-1} (the pivot), u_r = b_r / l_r,
// z_r = (d_r - c_r·z_{r-1}) / l_r; then the back substitution
// v_r = z_r - u_r·v_{r+1} from the last row. Rows are numbered as the caller's
// arrays are (u[r], z[k][r], pivots[r]); the sweep keeps the previous row's u and
// z, so a loop over rows holds them in registers. A zero pivot gives infinities
// or NaNs, which flow on.
template <std::size_t R = 1>
class CroutSweep {
public:
    using Sides = std::array<double, R>;

    // u: the super-diagonal of the unit upper factor; z[k]: the forward values of
    // right-hand side k, replaced by its solution in the back substitution;
    // pivots: the diagonal of the lower factor, or null when not kept.
    CroutSweep(double* u, std::array<double*, R> z, double* pivots = nullptr) : u_(u), z_(z), pivots_(pivots) {}

    // The first row r of the system (its c is not used).
    void First(std::size_t r, double a, double b, const Sides& d)
    {
        const double l = a;
        Measure(std::fabs(a) + std::fabs(b));
        uPrevious_ = b / a;
        u_[r] = uPrevious_;
        for (std::size_t k = 0; k < R; ++k) {
            zPrevious_[k] = d[k] / l;
            z_[k][r] = zPrevious_[k];
        }
        Pivot(r, l);
    }
    // Row r after row r - 1.
    void Next(std::size_t r, double c, double a, double b, const Sides& d)
    {
        const double l = a - c * uPrevious_;
        Measure(std::fabs(c) + std::fabs(a) + std::fabs(b));
        uPrevious_ = b / l;
        u_[r] = uPrevious_;
        for (std::size_t k = 0; k < R; ++k) {
            zPrevious_[k] = (d[k] - c * zPrevious_[k]) / l;
            z_[k][r] = zPrevious_[k];
        }
        Pivot(r, l);
    }
    // The last row r after row r - 1 (its b is not used and u[r] not set).
    void Last(std::size_t r, double c, double a, const Sides& d)
    {
        const double l = a - c * uPrevious_;
        Measure(std::fabs(c) + std::fabs(a));
        for (std::size_t k = 0; k < R; ++k)
            z_[k][r] = (d[k] - c * zPrevious_[k]) / l;
        Pivot(r, l);
    }
    // Row r, the first when no row came before it.
    void Row(std::size_t r, double c, double a, double b, const Sides& d)
    {
        started_ ? Next(r, c, a, b, d) : First(r, a, b, d);
        started_ = true;
    }
    void Row(std::size_t r, const DifferenceRow& row, const Sides& d) { Row(r, row.c, row.a, row.b, d); }
    void Row(std::size_t r, const DifferenceRow& row) { Row(r, row.c, row.a, row.b, {row.d}); }

    // The back substitution from row `last` down to row `first` (last >= first):
    // z[k][last] stays, every row above becomes z_r - u_r·z_{r+1}. visit(r, v) hears
    // each row's solution of the first right-hand side, the last row first.
    template <class Visit>
    void BackSubstitute(std::size_t first, std::size_t last, Visit&& visit)
    {
        Sides next;
        for (std::size_t k = 0; k < R; ++k)
            next[k] = z_[k][last];
        visit(last, next[0]);
        for (std::size_t r = last; r-- > first;) {
            for (std::size_t k = 0; k < R; ++k) {
                next[k] = z_[k][r] - u_[r] * next[k];
                z_[k][r] = next[k];
            }
            visit(r, next[0]);
        }
    }
    void BackSubstitute(std::size_t first, std::size_t last)
    {
        BackSubstitute(first, last, [](std::size_t, double) {});
    }

    // The conditioning the pivots show: the largest row sum of |entries| over the
    // smallest |pivot| (a lower bound of the condition number, and infinite for a
    // zero pivot); NaN where a row or pivot was NaN. Cheap, and enough to see a
    // pivot that cancels.
    double Conditioning() const { return largestRow_ / smallestPivot_; }
    // The row of the first zero pivot, or of the smallest.
    std::size_t SmallestPivotRow() const { return smallestPivotRow_; }
    bool ZeroPivot() const { return smallestPivot_ == 0.0; }

private:
    void Pivot(std::size_t r, double l)
    {
        if (pivots_)
            pivots_[r] = l;
        const double magnitude = std::fabs(l);
        if (!(magnitude >= smallestPivot_)) {
            if (std::isnan(magnitude)) {
                largestRow_ = magnitude;
            } else {
                smallestPivot_ = magnitude;
                smallestPivotRow_ = r;
            }
        }
    }
    void Measure(double rowSum)
    {
        if (rowSum > largestRow_ || std::isnan(rowSum))
            largestRow_ = rowSum;
    }

    double* u_;
    std::array<double*, R> z_;
    double* pivots_;
    double uPrevious_ = 0.0;
    Sides zPrevious_{};
    bool started_ = false;
    double smallestPivot_ = std::numeric_limits<double>::infinity();
    std::size_t smallestPivotRow_ = 0;
    double largestRow_ = 0.0;
};

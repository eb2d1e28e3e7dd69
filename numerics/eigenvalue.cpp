/*
 * Computes an eigenvalue together with its eigenfunction by Newton steps on the discretised
 * equation, on three grids whose step width is halved each time. SolveEigenvalue drives it: each
 * grid is initialised, given a start (a trigonometric shape or the start approximation on the
 * first, the previous grid's result after that), solved, and its sign changes counted before its
 * value is taken. An EigenvalueSolve needs Initialise, then one of the two starts, then Solve,
 * because the start picks the entry that Solve holds fixed. EigenvalueProblemFault stands apart:
 * it samples the formulas, and SolveEigenvalue does not call it.
 */
#include "eigenvalue.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <new>

#include "richardson_extrapolation.h"
#include "turning_point.h"

namespace {
// The tolerance is absolute up to size 1 and relative above it. A NaN difference compares false,
// so it ends as a fault in the caller.
bool Near(double a, double b, double size) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, size); }
}  // namespace

EigenvalueFault EigenvalueProblemFault(const ParametrisedFormulas& formulas, double x0, double xn, double y0,
                                       double yn, double p)
{
    const double ys[3] = {0.0, 0.8, -1.7}, slopes[3] = {0.0, 1.3, -0.6}, ps[2] = {p, p + 1.25};
    bool dependsOnParameter = false;
    for (int s = 0; s <= 6; ++s) {
        // Seven abscissae at 0.05, 0.20, ..., 0.95 of the interval; f is not evaluated at the ends
        // themselves.
        const double x = x0 + (xn - x0) * (0.05 + 0.15 * s);
        for (const double q : ps) {
            const ParametrisedFormulas::PointValues zero = formulas.At(x, 0.0, 0.0, q);
            if (!std::isfinite(zero.f) || !std::isfinite(zero.fy) || !std::isfinite(zero.fyp))
                return EigenvalueFault::NotLinear;
            const double size = std::fabs(zero.fy) + std::fabs(zero.fyp);
            if (!Near(zero.f, 0.0, size))
                return EigenvalueFault::NotHomogeneous;
            for (const double y : ys)
                for (const double yp : slopes) {
                    const ParametrisedFormulas::PointValues v = formulas.At(x, y, yp, q);
                    const double scale = size + std::fabs(v.fy) + std::fabs(v.fyp) + 1.0;
                    // A linear f has the same derivatives everywhere and equals its tangent at the
                    // origin. For f = y², f_y is 0 at the origin but 1.6 at y = 0.8, which gives
                    // NotLinear.
                    if (!Near(v.fy, zero.fy, scale) || !Near(v.fyp, zero.fyp, scale) ||
                        !Near(v.f, zero.fy * y + zero.fyp * yp, scale * 3.0))
                        return EigenvalueFault::NotLinear;
                    // A homogeneous f has f_p = 0 at the origin, so only the other samples can
                    // show the dependence: p·y has f_p = y, 0.8 at y = 0.8. One nonzero sample is
                    // enough.
                    if (v.fp != 0.0)
                        dependsOnParameter = true;
                }
        }
    }
    if (!dependsOnParameter)
        return EigenvalueFault::NoParameter;
    for (const IntervalEnd end : {IntervalEnd::Left, IntervalEnd::Right}) {
        const double x = end == IntervalEnd::Left ? x0 : xn;
        if (!formulas.HasCondition(end)) {
            // A given end value is compared with 0 exactly, without the tolerance used for the
            // formulas.
            if ((end == IntervalEnd::Left ? y0 : yn) != 0.0)
                return EigenvalueFault::EndNotHomogeneous;
            continue;
        }
        double gp = 0.0;
        const ConditionValues zero = formulas.ConditionAt(end, x, 0.0, 0.0, p, gp);
        const double size = std::fabs(zero.gy) + std::fabs(zero.gyp);
        if (!Near(zero.g, 0.0, size))
            return EigenvalueFault::EndNotHomogeneous;
        for (const double y : ys)
            for (const double yp : slopes) {
                const ConditionValues g = formulas.ConditionAt(end, x, y, yp, p, gp);
                if (!Near(g.gy, zero.gy, size) || !Near(g.gyp, zero.gyp, size) ||
                    !Near(g.g, zero.gy * y + zero.gyp * yp, size * 3.0))
                    return EigenvalueFault::EndNotHomogeneous;
            }
    }
    return EigenvalueFault::None;
}

// False when the rows cannot be set up or memory runs out. After true, each array has one entry
// per unknown, slope unknowns included, and w_ is all zero.
bool EigenvalueSolve::Initialise(int n, double x0, double y0, double xn, double yn,
                                 const ParametrisedFormulas& formulas)
{
    if (!rows_.Initialise(n, x0, y0, xn, yn, formulas))
        return false;
    try {
        for (auto* array : {&w_, &u_, &a_, &b_, &pivots_})
            array->assign(rows_.Unknowns(), 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void EigenvalueSolve::StartFromSine(int k, double p, bool startApproximation)
{
    const int n = rows_.InteriorPoints();
    const double h = rows_.StepWidth(), x0 = rows_.X0(), length = rows_.Xn() - rows_.X0();
    // Skips a slope unknown stored ahead of the values, so that y[i] belongs to grid point i.
    double* const y = w_.data() + rows_.First();
    const bool slopeLeft = rows_.Formulas().HasCondition(IntervalEnd::Left) &&
                           rows_.Formulas().ConditionNamesSlope(IntervalEnd::Left);
    const bool slopeRight = rows_.Formulas().HasCondition(IntervalEnd::Right) &&
                            rows_.Formulas().ConditionNamesSlope(IntervalEnd::Right);
    std::vector<double> x(static_cast<std::size_t>(n) + 2);
    for (int i = 0; i <= n + 1; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<double>(i) * h + x0;
    if (startApproximation) {
        rows_.Formulas().StartValues(x.size(), x.data(), p, y);
    } else {
        // The k-th eigenfunction of y'' + c·y = 0 with the same kinds of ends.
        const double pi = std::numbers::pi;
        // The count of half waves over the interval that meets both ends. For k = 2: sin(2πt)
        // between two values, cos(πt) between two slopes, and 1.5 half waves for mixed ends, where
        // sin(1.5πt) has slope 0 at t = 1 and cos(1.5πt) has value 0 there.
        const double waves = slopeLeft == slopeRight ? (slopeLeft ? k - 1.0 : static_cast<double>(k)) : k - 0.5;
        for (int i = 0; i <= n + 1; ++i) {
            const double t = (x[static_cast<std::size_t>(i)] - x0) / length;
            y[i] = slopeLeft ? std::cos(waves * pi * t) : std::sin(waves * pi * t);
        }
        // The slope unknowns are derivatives by x, not by t, hence the division by the length.
        if (rows_.SlopeUnknown(IntervalEnd::Left))
            w_[0] = slopeLeft ? 0.0 : waves * pi / length;
        if (rows_.SlopeUnknown(IntervalEnd::Right))
            w_[rows_.Unknowns() - 1] = slopeLeft ? -waves * pi / length * std::sin(waves * pi)
                                                 : waves * pi / length * std::cos(waves * pi);
    }
    NormaliseStart(p);
    // The parameter whose residual at the start is least: F(w, p0) + (p - p0)·F_p.
    double fd = 0.0, dd = 0.0;
    rows_.Form(w_.data(), p, [&](std::size_t, const DifferenceRow& row, double Fp) {
        fd += -row.d * Fp;
        dd += Fp * Fp;
    });
    // Minimises the sum of (F + (p' - p)·F_p)² over p'. One row with F = 3 and F_p = -0.5 at p = 1
    // gives fd = -1.5, dd = 0.25 and p' = 7, where the residual is 0. If F_p is 0 in all rows, p
    // stays.
    parameter_ = dd > 0.0 ? p - fd / dd : p;
}

void EigenvalueSolve::StartFrom(const ParametrisedRows& layout, const double* w, double p)
{
    // The interpolated values are normalised afresh, since the entry of largest magnitude has
    // another index on this grid. The parameter is taken over without the least-squares fit.
    InterpolateUnknowns(layout, w, rows_, w_.data());
    NormaliseStart(p);
    parameter_ = p;
}

void EigenvalueSolve::NormaliseStart(double)
{
    // The entry of largest magnitude keeps its value; scaled to 1.
    normal_ = static_cast<std::size_t>(rows_.First());
    const std::size_t first = normal_, points = static_cast<std::size_t>(rows_.InteriorPoints()) + 2;
    // Only grid values compete, not slope unknowns; of equal magnitudes the first wins.
    for (std::size_t i = first; i < first + points; ++i)
        if (std::fabs(w_[i]) > std::fabs(w_[normal_]))
            normal_ = i;
    const double largest = w_[normal_];
    // Dividing by the signed value makes the chosen entry +1. Slope unknowns are scaled too, which
    // keeps them consistent with y. A zero or non-finite start is left as it is.
    if (largest != 0.0 && std::isfinite(largest))
        for (double& value : w_)
            value /= largest;
    normalValue_ = 1.0;
    steps_ = 0;
}

bool EigenvalueSolve::Solve(double tol, long long maxSteps)
{
    const std::size_t m = rows_.Unknowns();
    double previous = INFINITY;
    for (long long step = 1; step <= maxSteps; ++step) {
        // One factorisation serves both sides: J·a = -F and J·b = F_p. The full correction is then
        // a - dp·b, with dp still free to meet the normalisation.
        CroutSweep<2> sweep(u_.data(), {a_.data(), b_.data()}, pivots_.data());
        rows_.Form(w_.data(), parameter_,
                   [&](std::size_t r, const DifferenceRow& row, double Fp) { sweep.Row(r, row, {row.d, Fp}); });
        sweep.BackSubstitute(0, m - 1);
        // (w + a - dp·b)_j = the start's value.
        const double dp = ((w_[normal_] + a_[normal_]) - normalValue_) / b_[normal_];
        double norm = std::fabs(dp), size = std::max(1.0, std::fabs(parameter_));
        bool finite = std::isfinite(dp);
        for (std::size_t r = 0; r < m; ++r) {
            const double dw = a_[r] - dp * b_[r];
            w_[r] += dw;
            // std::max(norm, NaN) returns norm, so a NaN correction would vanish from the norm;
            // this flag catches it.
            finite = finite && std::isfinite(dw);
            norm = std::max(norm, std::fabs(dw));
        }
        parameter_ += dp;
        steps_ = step;
        if (!finite)
            return false;
        // Reaching tol is not enough; steps go on while the correction still falls at least
        // fourfold. With tol = 1e-6 and corrections 1e-3, 1e-7, 1e-13, 5e-14, the loop returns at
        // the last, which exceeds a quarter of 1e-13.
        if (norm <= tol && (norm == 0.0 || norm > 0.25 * previous || norm <= 1e-15 * size))
            return true;
        previous = norm;
    }
    // Out of steps: a last correction within tol still counts, even if it was falling. With no
    // steps allowed, previous is infinite and a finite tol gives false.
    return previous <= tol;
}

void EigenvalueSolve::NormalisedValues(double* values) const
{
    const double* const y = w_.data() + rows_.First();
    const int points = rows_.InteriorPoints() + 2;
    double largest = 0.0;
    // Keeps the sign of the largest value, so the division turns a negative peak into +1. An
    // all-zero y is copied unchanged.
    for (int i = 0; i < points; ++i)
        if (std::fabs(y[i]) > std::fabs(largest))
            largest = y[i];
    for (int i = 0; i < points; ++i)
        values[i] = largest != 0.0 ? y[i] / largest : y[i];
}

int EigenvalueSolve::SignChanges() const
{
    const double* const y = w_.data() + rows_.First();
    const int n = rows_.InteriorPoints();
    double largest = 0.0;
    for (int i = 0; i <= n + 1; ++i)
        largest = std::max(largest, std::fabs(y[i]));
    int changes = 0, sign = 0;
    for (int i = 1; i <= n; ++i) {
        // A value near a node may have either sign by rounding. Skipping it keeps the last clear
        // sign, so +, 0, - counts as one change.
        if (std::fabs(y[i]) <= 1e-8 * largest)
            continue;
        const int s = y[i] > 0.0 ? 1 : -1;
        if (sign != 0 && s != sign)
            ++changes;
        sign = s;
    }
    return changes;
}

EigenvalueLimit SolveEigenvalue(const ParametrisedFormulas& formulas, double x0, double xn, int k, double p,
                                bool startApproximation, int steps, double tol, long long maxSteps)
{
    EigenvalueLimit limit;
    EigenvalueSolve grids[2];
    for (int g = 0; g < 3; ++g) {
        // Two solvers alternate: the third grid reuses the first one's place while the second
        // still holds the start it needs.
        EigenvalueSolve& solve = grids[g % 2];
        solve = EigenvalueSolve();
        // With steps = 10 the grids have 9, 19 and 39 interior points.
        const int interior = steps * (1 << g) - 1;
        if (!solve.Initialise(interior, x0, 0.0, xn, 0.0, formulas))
            throw std::bad_alloc();
        if (g == 0) {
            solve.StartFromSine(k, p, startApproximation);
        } else {
            const EigenvalueSolve& previous = grids[(g - 1) % 2];
            solve.StartFrom(previous.Rows(), previous.Unknowns(), previous.Parameter());
        }
        const bool converged = solve.Solve(tol, maxSteps);
        limit.steps[g] = solve.Steps();
        if (!converged) {
            limit.failedGrid = g;
            return limit;
        }
        // Newton may converge to a neighbouring eigenvalue. The k-th eigenfunction has k - 1
        // interior sign changes, as sin(3πt) has 2 for k = 3, so another count rejects the result.
        if (solve.SignChanges() != k - 1) {
            limit.end = EigenvalueLimit::End::WrongEigenfunction;
            limit.failedGrid = g;
            limit.signChanges = solve.SignChanges();
            return limit;
        }
        limit.values[g] = solve.Parameter();
        // The eigenfunction is copied out now because the third grid overwrites this solver.
        if (g == 0) {
            const std::size_t points = static_cast<std::size_t>(interior) + 2;
            limit.x.resize(points);
            limit.eigenfunction.resize(points);
            for (std::size_t i = 0; i < points; ++i)
                limit.x[i] = static_cast<double>(i) * solve.Rows().StepWidth() + x0;
            solve.NormalisedValues(limit.eigenfunction.data());
        }
    }
    const ExtrapolationValues e = Extrapolate(limit.values[0], limit.values[1], limit.values[2]);
    limit.end = EigenvalueLimit::End::Found;
    limit.limit = e.ext3;
    limit.estimate = std::fabs(e.ext3 - e.ext2);
    return limit;
}

/*
 * Follows the solution of the difference equations to the parameter where det J vanishes, on three
 * successively halved grids, and extrapolates the three parameters to step zero. On each grid a
 * Newton iteration solves the equations at a fixed parameter and leaves det J behind as a sign and
 * a logarithm, and a secant on that determinant picks the next parameter. Each grid starts from
 * the parameter and the interpolated unknowns of the one before. A solve needs Initialise first,
 * then StartFrom, then Solve, whose determinant is read before the next Solve replaces it.
 */
#include "branch_point.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "richardson_extrapolation.h"
#include "turning_point.h"

namespace {
// The secant on det J ends when the parameter moves by at most this part of its
// size, after at most kSecantTrials trials.
constexpr double kSecantSettled = 1e-12;
constexpr int kSecantTrials = 40;
// The secant's second value beside a coarser grid's: this part of the parameter
// (the grids' branch points lie about h² apart).
constexpr double kSecantOffset = 1e-3;
}  // namespace

Determinant DeterminantOfPivots(const double* pivots, std::size_t count)
{
    Determinant d;
    for (std::size_t r = 0; r < count; ++r) {
        if (pivots[r] < 0.0)
            d.sign = -d.sign;
        // Logarithms are summed because the product of many pivots can leave the range of a
        // double. Pivots 2 and -3 flip the sign once and add log 6.
        d.logMagnitude += std::log(std::fabs(pivots[r]));
    }
    return d;
}

double DeterminantRatio(const Determinant& b, const Determinant& a)
{
    // Subtracting before exp keeps the ratio representable: logarithms 800 and 799 give e, though
    // exp(800) overflows.
    return static_cast<double>(b.sign * a.sign) * std::exp(b.logMagnitude - a.logMagnitude);
}

bool FixedParameterSolve::Initialise(int n, double x0, double y0, double xn, double yn,
                                     const ParametrisedFormulas& formulas)
{
    if (!rows_.Initialise(n, x0, y0, xn, yn, formulas))
        return false;
    try {
        for (auto* array : {&w_, &u_, &z_, &pivots_})
            array->assign(rows_.Unknowns(), 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void FixedParameterSolve::StartFrom(const ParametrisedRows& layout, const double* w)
{
    InterpolateUnknowns(layout, w, rows_, w_.data());
}

// Newton continues from whatever w_ holds, so a solve at a nearby parameter starts close to its
// answer.
bool FixedParameterSolve::Solve(double p, double tol, long long maxSteps)
{
    const std::size_t m = rows_.Unknowns();
    double previous = INFINITY;
    for (long long step = 1; step <= maxSteps; ++step) {
        CroutSweep<1> sweep(u_.data(), {z_.data()}, pivots_.data());
        rows_.Form(w_.data(), p, [&](std::size_t r, const DifferenceRow& row, double) { sweep.Row(r, row); });
        sweep.BackSubstitute(0, m - 1);
        determinant_ = DeterminantOfPivots(pivots_.data(), m);
        double norm = 0.0, size = 1.0;
        for (std::size_t r = 0; r < m; ++r) {
            w_[r] += z_[r];
            norm = std::max(norm, std::fabs(z_[r]));
            size = std::max(size, std::fabs(w_[r]));
        }
        if (!std::isfinite(norm))
            return false;
        // Meeting tol is not enough while steps still shrink fast: with tol 1e-8, a step of 1e-9
        // after 1e-5 goes on, and one of 8e-16 ends it at rounding level.
        if (norm <= tol && (norm == 0.0 || norm > 0.25 * previous || norm <= 1e-15 * size))
            return true;
        previous = norm;
    }
    return previous <= tol;
}

BranchPointLimit ExtrapolateBranchPoint(const BranchPointAt& at, int steps, double tol, long long maxSteps)
{
    BranchPointLimit limit;
    if (steps < 2 || !at.rows)
        return limit;
    const ParametrisedRows& rows = *at.rows;
    FixedParameterSolve grids[2];
    const ParametrisedRows* previousRows = &rows;
    const double* previousUnknowns = at.unknowns;
    double p = at.parameter;
    for (int g = 0; g < 3; ++g) {
        FixedParameterSolve& solve = grids[g % 2];
        // Two slots serve three grids: the third reuses slot 0 while previousRows still points
        // into slot 1.
        solve = FixedParameterSolve();
        // With steps = 10 the grids have 9, 19 and 39 interior points.
        const int interior = steps * (1 << g) - 1;
        if (!solve.Initialise(interior, rows.X0(), rows.Y0(), rows.Xn(), rows.Yn(), rows.Formulas()))
            throw std::bad_alloc();
        solve.StartFrom(*previousRows, previousUnknowns);
        // The secant on det J(p) from p and p + offset, each solve from the last.
        double p0 = p, p1 = p + kSecantOffset * std::max(std::fabs(p), kSecantOffset);
        if (!solve.Solve(p0, tol, maxSteps))
            return limit;
        const Determinant reference = solve.DeterminantOfJ();
        double g0 = 1.0;
        if (!solve.Solve(p1, tol, maxSteps))
            return limit;
        double g1 = DeterminantRatio(solve.DeterminantOfJ(), reference);
        bool settled = false;
        for (int trial = 0; trial < kSecantTrials && !settled; ++trial) {
            // Equal values: the two last trials at the same root to rounding.
            if (g1 == 0.0 || g1 == g0) {
                settled = g1 == 0.0 || std::fabs(p1 - p0) <= kSecantSettled * std::max(1.0, std::fabs(p1));
                break;
            }
            if (!std::isfinite(g1))
                return limit;
            // Values 1 at p = 1 and 0.9 at 1.001 put the line's zero at 1.010.
            const double p2 = p1 - g1 * (p1 - p0) / (g1 - g0);
            if (!std::isfinite(p2) || !solve.Solve(p2, tol, maxSteps))
                return limit;
            settled = std::fabs(p2 - p1) <= kSecantSettled * std::max(1.0, std::fabs(p2));
            p0 = p1;
            g0 = g1;
            p1 = p2;
            g1 = DeterminantRatio(solve.DeterminantOfJ(), reference);
        }
        if (!settled)
            return limit;
        p = p1;
        // Stays in the result if a finer grid fails later, with located not set here.
        limit.values[g] = p;
        previousRows = &solve.Rows();
        previousUnknowns = solve.Unknowns();
    }
    const ExtrapolationValues e = Extrapolate(limit.values[0], limit.values[1], limit.values[2]);
    limit.located = true;
    limit.limit = e.ext3;
    limit.estimate = std::fabs(e.ext3 - e.ext2);
    return limit;
}

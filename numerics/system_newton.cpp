/*
 * Solves a system of coupled second-order boundary-value equations on a grid by Newton's method,
 * one full correction per call. Initialise sizes the arrays and sets the first iterate, and must
 * have returned true before Iterate picks the Step compiled for the number of unknowns. Step
 * linearises the equations at the iterate held in w_ and slope_, eliminates the block rows from
 * left to right into u_ and z_, substitutes back and adds the corrections. Iterate does not test
 * for convergence but returns the size of the correction for its caller to judge.
 * ComputeSystemResultPass reads the iterate and compares it with the exact solutions that exist.
 */
#include "system_newton.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "block_rows.h"

namespace {
// Points whose formulas are evaluated together (in parts on the formulas'
// threads), fewer the more unknowns: their values, slopes and Jacobian blocks
// stay within a few megabytes.
std::size_t RunPoints(int m) { return std::size_t(1) << 16 >> (m <= 2 ? 1 : m <= 4 ? 2 : 3); }
}  // namespace

// The first iterate is built in layers: zeros, then the formulas' start values if they have any,
// then the polygon through a previous solution, which overwrites both. False means that the
// problem was refused or that the memory could not be had.
bool SystemNewton::Initialise(const SystemProblem& problem)
{
    problem_ = problem;
    // Null formulas count as 0 unknowns, so the range test below refuses them before they are
    // dereferenced.
    m_ = problem.formulas ? problem.formulas->Unknowns() : 0;
    if (problem.n < 1 || m_ < 2 || m_ > kMaxSystemUnknowns)
        return false;
    const std::size_t m = static_cast<std::size_t>(m_);
    const std::size_t n = static_cast<std::size_t>(problem.n);
    try {
        w_.assign((n + 2) * m, 0.0);
        correction_.assign((n + 2) * m, 0.0);
        // The end blocks are double size because the slopes at the ends are unknowns too. With n =
        // 3 and m = 2, U_0 and U_3 take 8 doubles each and U_1, U_2 take 4 each, 24 = (3 + 3)·4 in
        // all; z takes 4 + 3·2 + 4 = 14 = (3 + 4)·2. The offsets in Step rely on these sizes.
        u_.assign((n + 3) * m * m, 0.0);
        z_.assign((n + 4) * m, 0.0);
        // Per point one abscissa, m slopes, m values of f and two m × m Jacobian blocks, in the
        // order in which Step divides the buffer. For m = 2 that is 13 doubles for each of 32768
        // points.
        buffer_.assign(RunPoints(m_) * (1 + 2 * m + 2 * m * m), 0.0);
        slope_[0].assign(m, 0.0);
        slope_[1].assign(m, 0.0);
    } catch (const std::bad_alloc&) {
        // Swapping with an empty vector gives the memory back, which clear() need not do, so a
        // failed attempt holds none of these arrays.
        for (auto* array : {&w_, &correction_, &u_, &z_, &buffer_, &slope_[0], &slope_[1]})
            std::vector<double>().swap(*array);
        return false;
    }
    h_ = (problem.xn - problem.x0) / static_cast<double>(problem.n + 1);
    if (problem.formulas->HasStart()) {
        const std::size_t run = RunPoints(m_);
        std::vector<double> x(run);
        for (std::size_t first = 0; first < n + 2; first += run) {
            const std::size_t count = std::min(run, n + 2 - first);
            for (std::size_t k = 0; k < count; ++k)
                x[k] = GridAbscissa(static_cast<int>(first + k));
            problem.formulas->StartValues(count, x.data(), w_.data() + first * m);
        }
    }
    const std::vector<double>* px = problem.previousX;
    const std::vector<double>* pv = problem.previousValues;
    // A previous solution with fewer than two points, or whose values do not match its abscissas
    // times m, is ignored and the start set above stands.
    if (px && pv && px->size() >= 2 && pv->size() == px->size() * m) {
        // The polygon through the previous points; beyond its ends the end value.
        const bool ascending = px->back() >= px->front();
        const auto before = [&](double a, double b) { return ascending ? a < b : a > b; };
        std::size_t segment = 0;
        for (int i = 0; i <= problem.n + 1; ++i) {
            const double x = GridAbscissa(i);
            std::size_t from = 0, to = 0;
            double t = 0.0;
            if (!before(px->front(), x)) {
                from = to = 0;
            } else if (!before(x, px->back())) {
                from = to = px->size() - 1;
            } else {
                // The segment only moves forward, so the whole grid costs one pass over the
                // previous points, which must run in the same direction as the grid. Repeated
                // abscissas are stepped over, so the width divided by below is not zero. With
                // points 0, 1, 2 and x = 1.5 the segment is 1 and t = 0.5.
                while (segment + 2 < px->size() && !before(x, (*px)[segment + 1]))
                    ++segment;
                from = segment;
                to = segment + 1;
                t = (x - (*px)[from]) / ((*px)[to] - (*px)[from]);
            }
            for (std::size_t k = 0; k < m; ++k) {
                const double a = (*pv)[from * m + k], b = (*pv)[to * m + k];
                w_[Index(i, static_cast<int>(k))] = a + t * (b - a);
            }
        }
    }
    for (int k = 0; k < m_; ++k) {
        // The end slopes start as one-sided differences of the first iterate, so this has to come
        // after all the layers above. From here on they are unknowns of their own, corrected by
        // Step.
        slope_[0][static_cast<std::size_t>(k)] = (Value(1, k) - Value(0, k)) / h_;
        slope_[1][static_cast<std::size_t>(k)] = (Value(problem.n + 1, k) - Value(problem.n, k)) / h_;
    }
    return true;
}

// One Newton step with the block size fixed at compile time; M must equal m_, since all offsets
// into the arrays are formed from it. Returns the largest absolute correction of a value, or NaN
// if one of them was NaN. The corrections of the end slopes are applied but do not count towards
// it.
template <int M>
double SystemNewton::Step()
{
    using namespace block_rows;
    constexpr std::size_t m = static_cast<std::size_t>(M);
    const int n = problem_.n;
    const double h = h_, x0 = problem_.x0, xn = problem_.xn, h2 = h + h;
    const SystemFormulas& formulas = *problem_.formulas;
    double* const w = w_.data();
    const auto y = [&](int i) { return w + static_cast<std::size_t>(i) * m; };
    // U blocks: U_0 (2M × M), U_1 ... U_{n-1} (M × M), U_n (M × 2M); z blocks:
    // z_0 (2M), z_1 ... z_n (M), z_{n+1} (2M).
    const auto uBlock = [&](int i) { return u_.data() + (i == 0 ? 0 : 2 * m * m + static_cast<std::size_t>(i - 1) * m * m); };
    const auto zBlock = [&](int i) { return z_.data() + (i == 0 ? 0 : 2 * m + static_cast<std::size_t>(i - 1) * m); };

    const std::size_t kRun = RunPoints(M);
    double* const xs = buffer_.data();
    double* const slopes = xs + kRun;
    double* const f = slopes + kRun * m;
    double* const fu = f + kRun * m;
    double* const fs = fu + kRun * m * m;
    double g[M], gu[M * M], gs[M * M];

    // The left end: its conditions and the equation at X0 with its ghost point.
    {
        double* const s0 = slope_[0].data();
        // The single end point borrows the first places of the run's buffer. Its block row
        // therefore has to be eliminated before the first run of interior points overwrites them.
        formulas.Evaluate(1, &x0, y(0), s0, f, fu, fs);
        formulas.Conditions(IntervalEnd::Left, x0, y(0), s0, g, gu, gs);
        BlockSweep::First(LeftEndBlockRow<M>({f, fu, fs}, g, gu, gs, h, y(0), y(1), s0), uBlock(0), zBlock(0));
    }
    // The interior rows, a run of points evaluated at a time; x and the slopes as
    // the scalar sweep forms them (InteriorRows).
    for (int first = 1; first <= n; first += static_cast<int>(kRun)) {
        const std::size_t count = std::min<std::size_t>(kRun, static_cast<std::size_t>(n - first + 1));
        for (std::size_t j = 0; j < count; ++j) {
            const int i = first + static_cast<int>(j);
            xs[j] = i == 1 ? h + x0 : i == n ? xn - h : static_cast<double>(i) * h + x0;
            // The central difference at the edge of a run reads a neighbour outside it. That works
            // because w is not changed until the back substitution is finished, so the division
            // into runs has no effect on the slopes.
            for (std::size_t k = 0; k < m; ++k)
                slopes[j * m + k] = (y(i + 1)[k] - y(i - 1)[k]) / h2;
        }
        formulas.Evaluate(count, xs, y(first), slopes, f, fu, fs);
        for (std::size_t j = 0; j < count; ++j) {
            const int i = first + static_cast<int>(j);
            const PointValues<M> v{f + j * m, fu + j * m * m, fs + j * m * m};
            // A row next to an end couples to a block of 2M unknowns there, the end's values and
            // slopes, and to M unknowns elsewhere. With n = 1 the only interior row touches both
            // ends, so this case must be tested first. Each call needs U and z of the row before
            // it, which fixes the ascending order.
            if (i == 1 && n == 1)
                BlockSweep::Next(InteriorBlockRow<M, 2 * M, 2 * M>(v, h, y(0), y(1), y(2)), uBlock(0), zBlock(0),
                                 uBlock(1), zBlock(1));
            else if (i == 1)
                BlockSweep::Next(InteriorBlockRow<M, 2 * M, M>(v, h, y(0), y(1), y(2)), uBlock(0), zBlock(0),
                                 uBlock(1), zBlock(1));
            else if (i == n)
                BlockSweep::Next(InteriorBlockRow<M, M, 2 * M>(v, h, y(i - 1), y(i), y(i + 1)), uBlock(i - 1),
                                 zBlock(i - 1), uBlock(i), zBlock(i));
            else
                BlockSweep::Next(InteriorBlockRow<M, M, M>(v, h, y(i - 1), y(i), y(i + 1)), uBlock(i - 1),
                                 zBlock(i - 1), uBlock(i), zBlock(i));
        }
    }
    // The right end.
    {
        double* const s = slope_[1].data();
        formulas.Evaluate(1, &xn, y(n + 1), s, f, fu, fs);
        formulas.Conditions(IntervalEnd::Right, xn, y(n + 1), s, g, gu, gs);
        // The last row has no right neighbour, hence no U block; its z is already the solution
        // from which the back substitution starts.
        BlockSweep::Next(RightEndBlockRow<M>({f, fu, fs}, g, gu, gs, h, y(n), y(n + 1), s), uBlock(n), zBlock(n),
                         nullptr, zBlock(n + 1));
    }

    // Back substitution, then the corrections.
    if (n == 1) {
        BlockSweep::Back<M, 2 * M>(uBlock(1), zBlock(1), zBlock(2));
    } else {
        BlockSweep::Back<M, 2 * M>(uBlock(n), zBlock(n), zBlock(n + 1));
        // Runs downwards because each z block is completed from the finished one to its right;
        // U_0, with its 2M rows, follows last.
        for (int i = n - 1; i >= 1; --i)
            BlockSweep::Back<M, M>(uBlock(i), zBlock(i), zBlock(i + 1));
    }
    BlockSweep::Back<2 * M, M>(uBlock(0), zBlock(0), zBlock(1));

    bool nan = false;
    double largest = 0.0;
    const auto correct = [&](int i, const double* v) {
        double* const value = y(i);
        double* const correction = correction_.data() + static_cast<std::size_t>(i) * m;
        for (std::size_t k = 0; k < m; ++k) {
            correction[k] = v[k];
            value[k] = v[k] + value[k];
            // The flag is needed because std::max(largest, NaN) keeps largest, so a NaN would
            // vanish from the maximum. An infinite correction does come through it. The iterate
            // has been overwritten in either case.
            nan = nan || std::isnan(v[k]);
            largest = std::max(largest, std::fabs(v[k]));
        }
    };
    const double* const left = zBlock(0);
    const double* const right = zBlock(n + 1);
    // The two end blocks are ordered differently: z_0 holds the slopes first and then the values,
    // z_{n+1} the values first and then the slopes. Hence left + m for the values at X0 and
    // right[m + k] for the slopes at the other end.
    for (std::size_t k = 0; k < m; ++k) {
        slope_[0][k] = left[k] + slope_[0][k];
        slope_[1][k] = right[m + k] + slope_[1][k];
    }
    correct(0, left + m);
    for (int i = 1; i <= n; ++i)
        correct(i, zBlock(i));
    correct(n + 1, right);
    return nan ? std::numeric_limits<double>::quiet_NaN() : largest;
}

double SystemNewton::Iterate()
{
    // Initialise admits only 2 to kMaxSystemUnknowns unknowns, so the default stands for 8.
    // Raising that limit needs further cases here, or a larger system would be run with blocks of
    // 8.
    switch (m_) {
    case 2: return Step<2>();
    case 3: return Step<3>();
    case 4: return Step<4>();
    case 5: return Step<5>();
    case 6: return Step<6>();
    case 7: return Step<7>();
    default: return Step<8>();
    }
}

// Fills one entry per grid point, ends included, and returns the largest error over the unknowns
// that have an exact solution, or NaN if none has. Unknowns without one keep NaN as exact value
// and error, which tells them apart from an error of 0.
double ComputeSystemResultPass(const SystemNewton& solver, std::vector<SystemResultPoint>& points)
{
    const int n = solver.InteriorPoints();
    const int m = solver.Unknowns();
    const SystemFormulas& formulas = *solver.Problem().formulas;
    const std::size_t count = static_cast<std::size_t>(n) + 2;
    points.resize(count);
    std::vector<double> x(count), exact(count);
    for (std::size_t i = 0; i < count; ++i)
        x[i] = solver.GridAbscissa(static_cast<int>(i));
    double largest = 0.0;
    bool anyExact = false;
    for (std::size_t i = 0; i < count; ++i) {
        SystemResultPoint& point = points[i];
        point.x = x[i];
        point.computed.resize(static_cast<std::size_t>(m));
        point.exact.assign(static_cast<std::size_t>(m), std::numeric_limits<double>::quiet_NaN());
        point.error.assign(static_cast<std::size_t>(m), std::numeric_limits<double>::quiet_NaN());
        for (int k = 0; k < m; ++k)
            point.computed[static_cast<std::size_t>(k)] = solver.Value(static_cast<int>(i), k);
    }
    for (int k = 0; k < m; ++k) {
        if (!formulas.HasExact(k))
            continue;
        anyExact = true;
        formulas.ExactValues(k, count, x.data(), exact.data());
        for (std::size_t i = 0; i < count; ++i) {
            SystemResultPoint& point = points[i];
            const std::size_t c = static_cast<std::size_t>(k);
            point.exact[c] = exact[i];
            point.error[c] = std::fabs(point.computed[c] - exact[i]);
            // A NaN error fails this comparison and leaves the maximum as it was, though it stays
            // visible in the point's own entry.
            if (point.error[c] > largest)
                largest = point.error[c];
        }
    }
    return anyExact ? largest : std::numeric_limits<double>::quiet_NaN();
}

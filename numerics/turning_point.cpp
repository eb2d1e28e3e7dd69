/*
 * Locates a turning point of a discretised boundary value problem by Newton's method on the
 * solution, its null vector and the parameter together. Initialise gives a system its arrays,
 * Start or StartFrom sets the first iterate, and Locate improves it in place; another order leaves
 * Locate without a usable start. Within a step the first sweep's solutions feed the right-hand
 * sides of the second, and the normalising condition then fixes the parameter's correction, which
 * combines the four solutions. ExtrapolateTurningPoint runs this on three successively halved
 * grids and extrapolates the parameters found.
 */
#include "turning_point.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "richardson_extrapolation.h"

namespace {
// The difference of J along v is taken at w + εv with ε this part of the point's
// size over v's: the second derivatives to about 1e-8, so that Newton still gains
// eight digits a step.
constexpr double kDifferenceStep = 1.4901161193847656e-08;  // 2^-26
}  // namespace

bool TurningPointSystem::Initialise(int n, double x0, double y0, double xn, double yn,
                                    const ParametrisedFormulas& formulas)
{
    // Set before Allocate, which reads the number of unknowns through rows_.
    rows_ = &ownRows_;
    if (!ownRows_.Initialise(n, x0, y0, xn, yn, formulas) || !Allocate())
        return false;
    try {
        // Sized only now, since Allocate has just set unknowns_.
        ownU_.assign(unknowns_, 0.0);
        ownMoved_.assign(unknowns_, 0.0);
    } catch (const std::bad_alloc&) {
        Release();
        return false;
    }
    u_ = ownU_.data();
    moved_ = ownMoved_.data();
    return true;
}

// Nothing is allocated for the scratch here, so ownU_ and ownMoved_ play no part and HeldBytes
// leaves the borrowed rows out.
bool TurningPointSystem::Initialise(ParametrisedRows& rows, double* factorScratch, double* movedScratch)
{
    rows_ = &rows;
    u_ = factorScratch;
    moved_ = movedScratch;
    return Allocate();
}

bool TurningPointSystem::Allocate()
{
    unknowns_ = rows_->Unknowns();
    try {
        for (auto* array : {&w_, &v_, &c_, &a_, &b_, &fp_, &za_, &zb_, &zc_, &zd_})
            array->assign(unknowns_, 0.0);
    } catch (const std::bad_alloc&) {
        // Swapping with an empty vector gives the memory back, which clear() would not promise; a
        // failed attempt so keeps none of the ten arrays.
        for (auto* array : {&w_, &v_, &c_, &a_, &b_, &fp_, &za_, &zb_, &zc_, &zd_})
            std::vector<double>().swap(*array);
        return false;
    }
    return true;
}

void TurningPointSystem::Release()
{
    for (auto* array : {&w_, &v_, &c_, &a_, &b_, &fp_, &za_, &zb_, &zc_, &zd_, &ownU_, &ownMoved_})
        std::vector<double>().swap(*array);
    u_ = moved_ = nullptr;
    // Back to empty rows of its own, so that rows_ no longer refers to a caller's object.
    // Initialise must run again before the system is used.
    ownRows_ = ParametrisedRows();
    rows_ = &ownRows_;
    unknowns_ = 0;
}

std::size_t TurningPointSystem::HeldBytes() const
{
    std::size_t doubles = 0;
    for (const auto* array : {&w_, &v_, &c_, &a_, &b_, &fp_, &za_, &zb_, &zc_, &zd_, &ownU_, &ownMoved_})
        doubles += array->capacity();
    return doubles * sizeof(double) + (rows_ == &ownRows_ ? ownRows_.HeldBytes() : 0);
}

void InterpolateUnknowns(const ParametrisedRows& fromLayout, const double* from, const ParametrisedRows& toLayout,
                         double* to)
{
    // Here m is the interior points of the target grid, not a number of unknowns.
    const int n = fromLayout.InteriorPoints(), m = toLayout.InteriorPoints();
    const double* const y = from + fromLayout.First();
    double* const z = to + toLayout.First();
    const double h = fromLayout.StepWidth(), x0 = fromLayout.X0();
    for (int j = 0; j <= m + 1; ++j) {
        const double x = static_cast<double>(j) * toLayout.StepWidth() + toLayout.X0();
        // The four nodes k ... k + 3 around x, inside 0 ... n + 1.
        const double t = (x - x0) / h;
        // With n = 3 (nodes 0 ... 4), t = 2.5 gives k = 1, the nodes 1 ... 4 with two on either
        // side. At t = 0.5 the -1 is raised to 0, and at t = 3.5 the 2 is lowered to n - 2 = 1, so
        // no node outside the grid is read.
        int k = static_cast<int>(std::floor(t)) - 1;
        k = std::clamp(k, 0, std::max(0, n + 1 - 3));
        // A grid with n = 1 has only three nodes; the interpolation is then quadratic.
        const int count = std::min(4, n + 2);
        double value = 0.0;
        // Lagrange weights in units of the step, so h cancels. For t = 2.5 and k = 1 they are
        // -1/16, 9/16, 9/16, -1/16; at a node its own weight is 1 and the others vanish.
        for (int a = 0; a < count; ++a) {
            double weight = 1.0;
            for (int b = 0; b < count; ++b)
                if (b != a)
                    weight *= (t - static_cast<double>(k + b)) / static_cast<double>(a - b);
            value += weight * y[k + a];
        }
        z[j] = value;
    }
    // An unknown slope sits outside the run of y values, as the first or last entry. If the source
    // has none there, 0 is the start value.
    if (toLayout.SlopeUnknown(IntervalEnd::Left))
        to[0] = fromLayout.SlopeUnknown(IntervalEnd::Left) ? from[0] : 0.0;
    if (toLayout.SlopeUnknown(IntervalEnd::Right))
        to[toLayout.Unknowns() - 1] =
            fromLayout.SlopeUnknown(IntervalEnd::Right) ? from[fromLayout.Unknowns() - 1] : 0.0;
}

// The null vector has the layout of the unknowns, so the same interpolation serves both; Start
// then restores its scale, which interpolation may change.
void TurningPointSystem::StartFrom(const ParametrisedRows& layout, const double* w, const double* v, double p)
{
    InterpolateUnknowns(layout, w, *rows_, w_.data());
    InterpolateUnknowns(layout, v, *rows_, v_.data());
    Start(p);
}

void TurningPointSystem::Start(double p)
{
    parameter_ = p;
    // The null vector scaled to largest magnitude 1, which its entry normal_ keeps.
    normal_ = 0;
    // Strictly greater, so the first of equal magnitudes is taken.
    for (std::size_t r = 0; r < unknowns_; ++r)
        if (std::fabs(v_[r]) > std::fabs(v_[normal_]))
            normal_ = r;
    // The signed value, so that the entry becomes +1: (1, -4, 2) turns into (-0.25, 1, -0.5) with
    // normal_ = 1. A zero vector is left undivided, and Locate then returns false.
    const double largest = v_[normal_];
    if (largest != 0.0 && std::isfinite(largest))
        for (std::size_t r = 0; r < unknowns_; ++r)
            v_[r] /= largest;
    normalValue_ = 1.0;
    steps_ = 0;
}

double TurningPointSystem::MaxAbs() const
{
    double largest = 0.0;
    // Starts at the first y value and takes n + 2 of them, so unknown end slopes do not count.
    const std::size_t first = static_cast<std::size_t>(rows_->First());
    for (std::size_t i = 0; i < static_cast<std::size_t>(rows_->InteriorPoints()) + 2; ++i)
        largest = std::max(largest, std::fabs(w_[first + i]));
    return largest;
}

bool TurningPointSystem::Locate(double tol, long long maxSteps)
{
    const std::size_t m = unknowns_;
    // Infinite, so the first step cannot pass as one whose correction has stopped falling.
    double previousNorm = INFINITY;
    for (long long step = 1; step <= maxSteps; ++step) {
        // J and F_p at the point; J·za = -F, J·zb = F_p; J·v.
        {
            CroutSweep<2> sweep(u_, {za_.data(), zb_.data()});
            rows_->Form(w_.data(), parameter_, [&](std::size_t r, const DifferenceRow& row, double Fp) {
                // The rows are kept because the second sweep and the difference of J both need
                // them at the unmoved point.
                c_[r] = row.c;
                a_[r] = row.a;
                b_[r] = row.b;
                fp_[r] = Fp;
                sweep.Row(r, row, {row.d, Fp});
            });
            sweep.BackSubstitute(0, m - 1);
        }
        // The rows at w + εv: (J(w + εv) - J(w))·x / ε is F_ww[v, x], and
        // (F_p(w + εv) - F_p(w)) / ε is F_pw·v.
        double size = 1.0, vSize = 0.0;
        for (std::size_t r = 0; r < m; ++r) {
            size = std::max(size, std::fabs(w_[r]));
            vSize = std::max(vSize, std::fabs(v_[r]));
        }
        if (!(vSize > 0.0) || !std::isfinite(vSize))
            return false;
        // The largest change of w is kDifferenceStep * size: for size = 4 and vSize = 1, ε is
        // 2^-24. As size is at least 1, ε does not vanish at w = 0.
        const double epsilon = kDifferenceStep * size / vSize;
        for (std::size_t r = 0; r < m; ++r)
            moved_[r] = w_[r] + epsilon * v_[r];
        // Reads 0 beyond either end, so the first and last rows need no case of their own.
        const auto at = [](const std::vector<double>& x, std::size_t r, std::ptrdiff_t offset, std::size_t count) {
            const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(r) + offset;
            return i < 0 || i >= static_cast<std::ptrdiff_t>(count) ? 0.0 : x[static_cast<std::size_t>(i)];
        };
        // zc and zd take the right-hand sides of the null vector's correction:
        //   J·zc = -J·v - F_ww[v, za],   J·zd = F_ww[v, zb] - F_pw·v.
        rows_->Form(moved_, parameter_, [&](std::size_t r, const DifferenceRow& row, double Fp) {
            // The parameter is still the one of the first Form, so these differences come from the
            // move along v alone. za and zb must be solved by now.
            const double dc = row.c - c_[r], da = row.a - a_[r], db = row.b - b_[r];
            const double jv = c_[r] * at(v_, r, -1, m) + a_[r] * v_[r] + b_[r] * at(v_, r, 1, m);
            const double wa = (dc * at(za_, r, -1, m) + da * za_[r] + db * at(za_, r, 1, m)) / epsilon;
            const double wb = (dc * at(zb_, r, -1, m) + da * zb_[r] + db * at(zb_, r, 1, m)) / epsilon;
            zc_[r] = -jv - wa;
            zd_[r] = wb - (Fp - fp_[r]) / epsilon;
        });
        {
            // The same factorisation, formed again from the kept rows.
            CroutSweep<2> sweep(u_, {zc_.data(), zd_.data()});
            // zc and zd hold the right-hand sides going in and the solutions coming out.
            for (std::size_t r = 0; r < m; ++r)
                sweep.Row(r, c_[r], a_[r], b_[r], {zc_[r], zd_[r]});
            sweep.BackSubstitute(0, m - 1);
        }
        // (v + zc + dp·zd)_k = the start's v_k.
        const std::size_t k0 = normal_;
        // With v_k = 1, zc_k = 0.02 and zd_k = -0.5, dp is 0.04 and the new v_k is 1 + 0.02 - 0.02
        // = 1. A zero zd_k makes dp infinite or NaN, which ends the search below.
        const double dp = ((normalValue_ - v_[k0]) - zc_[k0]) / zd_[k0];
        double norm = std::fabs(dp);
        bool finite = std::isfinite(dp);
        for (std::size_t r = 0; r < m; ++r) {
            const double dw = za_[r] - dp * zb_[r], dv = zc_[r] + dp * zd_[r];
            w_[r] += dw;
            v_[r] += dv;
            // Tracked separately because std::max, called in this order, passes over a NaN dw. The
            // size of dv does not enter the norm.
            finite = finite && std::isfinite(dw) && std::isfinite(dv);
            norm = std::max(norm, std::fabs(dw));
        }
        parameter_ += dp;
        steps_ = step;
        // The corrections are already added, so after this return the point may hold non-finite
        // values and needs a new start.
        if (!finite)
            return false;
        // On until the correction stops falling: the last digits are the
        // rounding's then.
        if (norm <= tol && (norm == 0.0 || norm > 0.25 * previousNorm || norm <= 1e-15 * size))
            return true;
        previousNorm = norm;
    }
    // Steps used up while the correction was still falling: the point counts if the last one met
    // the tolerance.
    return previousNorm <= tol;
}

TurningPointLimit ExtrapolateTurningPoint(const TurningPointSystem& start, int steps, double tol, long long maxSteps)
{
    TurningPointLimit limit;
    if (steps < 2)
        return limit;
    const ParametrisedRows& rows = start.Rows();
    TurningPointSystem grids[2];
    const TurningPointSystem* previous = &start;
    for (int g = 0; g < 3; ++g) {
        // The third grid reuses the first system while previous points at the second, so releasing
        // it does not destroy its own start.
        TurningPointSystem& system = grids[g % 2];
        // The N-step grid's arrays go before the 4N-step grid's are taken.
        system.Release();
        // For steps = 10 the grids have 9, 19 and 39 interior points, that is 10, 20 and 40 steps.
        const int interior = steps * (1 << g) - 1;
        // Lack of memory is thrown, whereas a grid that does not converge returns with located
        // false and the values found so far.
        if (!system.Initialise(interior, rows.X0(), rows.Y0(), rows.Xn(), rows.Yn(), rows.Formulas()))
            throw std::bad_alloc();
        system.StartFrom(previous->Rows(), previous->Unknowns(), previous->NullVector(), previous->Parameter());
        if (!system.Locate(tol, maxSteps))
            return limit;
        limit.values[g] = system.Parameter();
        previous = &system;
    }
    const ExtrapolationValues e = Extrapolate(limit.values[0], limit.values[1], limit.values[2]);
    limit.located = true;
    limit.limit = e.ext3;
    limit.estimate = std::fabs(e.ext3 - e.ext2);
    return limit;
}

#include "newton_failure.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {
bool AllFinite(const double* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// The last norms, once the further steps have run: a tail still falling step by
// step is a slow convergence; a tail that stopped far below the first norm is the
// rounding level; anything else wandered.
NewtonFailure FromTail(const std::vector<double>& all)
{
    NewtonFailure failure;
    const std::size_t tail = std::min<std::size_t>(5, all.size());
    const auto begin = all.end() - static_cast<std::ptrdiff_t>(tail);
    bool falling = tail >= 2;
    for (auto it = begin + 1; it != all.end(); ++it)
        falling = falling && *it < *(it - 1);
    const double largest = *std::max_element(begin, all.end());
    if (falling) {
        failure.kind = NewtonFailureKind::StillFalling;
    } else if (largest <= 1e-3 * std::max(all.front(), 1.0)) {
        failure.kind = NewtonFailureKind::Stalled;
        failure.stallLevel = largest;
    }
    return failure;
}
}  // namespace

bool CorrectionsUntrustworthy(double conditioning, double tol)
{
    return !(conditioning < kIllConditioned) && !(conditioning * DBL_EPSILON <= tol);
}

NewtonFailure DiagnoseNewtonFailure(FiniteDifferenceNewton& solver, const std::vector<double>& norms,
                                    long long firstNotFinite, double tol)
{
    const int length = solver.InteriorPoints() + 2;
    if (firstNotFinite > 0) {
        NewtonFailure failure;
        failure.kind = NewtonFailureKind::NotFinite;
        failure.step = firstNotFinite;
        // The iterate the step started from, made again: the steps are deterministic.
        const BoundaryValueProblem problem = solver.Problem();
        if (solver.Initialise(problem)) {
            failure.startNotFinite = !AllFinite(solver.Approximation(), length);
            for (long long k = 1; k < firstNotFinite; ++k)
                solver.Iterate();
            const bool fromFinite = !failure.startNotFinite && AllFinite(solver.Approximation(), length);
            failure.conditionNotFinite = fromFinite && !solver.ConditionsFinite();
            failure.equationNotFinite = fromFinite && !failure.conditionNotFinite && !solver.EquationFinite();
            // The step itself, made again: a zero pivot is the cause, not the values.
            if (!failure.startNotFinite && !failure.equationNotFinite && !failure.conditionNotFinite) {
                failure.slopesOnly = solver.SlopesOnlyAtBothEnds();
                solver.Iterate();
                if (solver.Pivots().zero)
                    failure.zeroPivotRow = solver.Pivots().row;
            }
        }
        return failure;
    }
    if (norms.empty())
        return {};
    // A matrix too near to singular for TOL: no start and no ITMAX cures it.
    if (CorrectionsUntrustworthy(solver.Pivots().conditioning, tol)) {
        NewtonFailure failure;
        failure.kind = NewtonFailureKind::IllConditioned;
        failure.conditioning = solver.Pivots().conditioning;
        return failure;
    }
    std::vector<double> all = norms;
    for (int k = 0; k < kDiagnosisSteps; ++k) {
        const double norm = solver.Iterate();
        if (!std::isfinite(norm))
            return {};
        if (ToleranceReached(norm, tol)) {
            NewtonFailure failure;
            failure.kind = NewtonFailureKind::StillFalling;
            return failure;
        }
        all.push_back(norm);
    }
    return FromTail(all);
}

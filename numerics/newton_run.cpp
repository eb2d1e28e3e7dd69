#include "newton_run.h"

#include <algorithm>
#include <cmath>

NewtonRunEnd RunNewton(FiniteDifferenceNewton& solver, long long maxSteps, double tol, NewtonObserver& observer)
{
    const int length = solver.InteriorPoints() + 2;
    NewtonRunEnd run;
    const auto end = [&](NewtonEnd how) {
        run.end = how;
        observer.End(how, run.steps);
        return run;
    };
    for (long long k = 1; k <= maxSteps; ++k) {
        if (!observer.BeforeStep(k, solver.Approximation(), length))
            return end(NewtonEnd::Stopped);
        const double norm = solver.Iterate();
        run.steps = k;
        if (!observer.AfterStep(k, solver.Correction(), length, norm))
            return end(NewtonEnd::Stopped);
        if (ToleranceReached(norm, tol))
            return end(NewtonEnd::ToleranceReached);
    }
    return end(NewtonEnd::StepsExhausted);
}

double NewtonErrorLeft(const std::vector<double>& norms)
{
    if (norms.empty())
        return INFINITY;
    const double last = norms.back();
    if (norms.size() == 1)
        return last;
    // The next correction as a linear convergence of the last ratio would make it:
    // above what Newton's quadratic convergence leaves, and the level itself
    // where the norms stopped falling.
    const double ratio = last / norms[norms.size() - 2];
    return ratio < 1.0 ? last * ratio : last;
}

bool IterateBelow(FiniteDifferenceNewton& solver, double target, double& newtonError)
{
    double last = newtonError;
    for (int k = 0; k < kNewtonStepsBelowTol && newtonError > target; ++k) {
        const double norm = solver.Iterate();
        if (!std::isfinite(norm))
            return false;
        if (!(norm < last)) {
            // At the rounding level: the corrections are its noise.
            newtonError = std::max(norm, last);
            return true;
        }
        newtonError = norm * (norm / last);
        last = norm;
    }
    return true;
}

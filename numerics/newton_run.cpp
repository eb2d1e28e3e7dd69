#include "newton_run.h"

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

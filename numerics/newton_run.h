// The Newton loop of one run, with its observer: the loop asks the solver for one
// step at a time, tests the tolerance and tells the observer what happens. What
// is logged, kept or shown is the observer's; the loop knows none of it.
#pragma once

#include <vector>

#include "finite_difference_newton.h"

enum class NewtonEnd {
    ToleranceReached,  // the norm of a correction reached TOL
    StepsExhausted,    // the steps allowed were taken without reaching it
    Stopped,           // the observer stopped the run
};

// Every hook does nothing by default. `length` is the number of entries of the
// vector (the grid points, n + 2).
class NewtonObserver {
public:
    virtual ~NewtonObserver() = default;
    // Before step `step` (from 1) from the approximation; false stops the run.
    virtual bool BeforeStep(long long /*step*/, const double* /*approximation*/, int /*length*/) { return true; }
    // After step `step`, with its correction and the norm of it; false stops the run.
    virtual bool AfterStep(long long /*step*/, const double* /*correction*/, int /*length*/, double /*norm*/)
    {
        return true;
    }
    // The end, after `steps` steps taken.
    virtual void End(NewtonEnd /*end*/, long long /*steps*/) {}
};

struct NewtonRunEnd {
    NewtonEnd end = NewtonEnd::StepsExhausted;
    long long steps = 0;  // steps taken
};

// Up to `maxSteps` Newton steps of an initialised solver, until the norm of a
// correction reaches `tol` (ToleranceReached). No step for maxSteps < 1.
NewtonRunEnd RunNewton(FiniteDifferenceNewton& solver, long long maxSteps, double tol, NewtonObserver& observer);

// The Newton error a run's values may still hold after the steps of these norms.
double NewtonErrorLeft(const std::vector<double>& norms);
// Further Newton steps beyond TOL, at most kNewtonStepsBelowTol, until the error
// left is at most `target` or the norms stop falling (the rounding level);
// `newtonError` is the error left before and after. False when a correction was
// not finite (the approximation is then spoilt).
inline constexpr int kNewtonStepsBelowTol = 20;
bool IterateBelow(FiniteDifferenceNewton& solver, double target, double& newtonError);

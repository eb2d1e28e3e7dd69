// The points of a solution curve as data: what the curve reports, what the run
// engine keeps of a continuation and what its file lists.
#pragma once

// One point of the curve, in the order it was followed.
struct CurvePoint {
    double parameter = 0.0;
    double maxAbs = 0.0;  // max |y| over the grid points 0 ... n + 1
    long long steps = 0;  // corrector steps (the start: the caller's Newton steps)
};

// A point where the curve turns back in the parameter (dλ/ds changes its sign),
// or with `branch` a branch point (det J changes its sign, dλ/ds does not).
struct TurningPoint {
    double parameter = 0.0;
    double maxAbs = 0.0;
    bool branch = false;
    // Located again on N, 2N and 4N steps and extrapolated: the limit and the
    // difference of the last two extrapolations as its estimated error.
    bool extrapolated = false;
    double limit = 0.0;
    double estimate = 0.0;
};

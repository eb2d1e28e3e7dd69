// Why a Newton run missed its tolerance, told from the norms of its corrections
// and, where they leave it open, from a few further steps that nobody logs.
#pragma once

#include <vector>

#include "finite_difference_newton.h"

enum class NewtonFailureKind {
    Stalled,       // the norm stopped falling at the rounding level, above TOL
    StillFalling,  // the norm was still falling: more steps reach TOL
    Wandered,      // the norm grew or wandered: no convergence from this start
    NotFinite,     // nan or inf appeared in a correction
    IllConditioned,  // the difference matrix is nearly singular: its rounding error exceeds TOL
};

// A conditioning of the difference matrix whose rounding error, conditioning times
// the machine epsilon, lies above TOL makes the corrections untrustworthy; below
// this figure a healthy matrix's small estimate never counts, however small TOL.
inline constexpr double kIllConditioned = 1e8;
bool CorrectionsUntrustworthy(double conditioning, double tol);

struct NewtonFailure {
    NewtonFailureKind kind = NewtonFailureKind::Wandered;
    long long step = 0;             // NotFinite: the first step with a value not finite
    bool startNotFinite = false;    // NotFinite: the first iterate held such a value
    bool equationNotFinite = false; // NotFinite: f or a derivative was not finite before that step
    bool conditionNotFinite = false; // NotFinite: an end condition's value or derivative was, before that step
    double stallLevel = 0.0;        // Stalled: the largest of the last norms
    // NotFinite: the step's sweep met a zero pivot at this grid point (-1: none);
    // both ends carry conditions on y' alone (y then fixed up to a constant, if at
    // all). IllConditioned: the conditioning the pivots show.
    long long zeroPivotRow = -1;
    bool slopesOnly = false;
    double conditioning = 0.0;
};

// Further steps a diagnosis may take beyond the run.
inline constexpr int kDiagnosisSteps = 20;

// The diagnosis of a run of `norms.size()` steps that missed `tol`. `solver` is as
// the run left it; it is stepped on (and, for NotFinite, set up again and stepped
// to the step before the first value not finite). `firstNotFinite` is the first
// step whose correction held nan or inf (0: none).
NewtonFailure DiagnoseNewtonFailure(FiniteDifferenceNewton& solver, const std::vector<double>& norms,
                                    long long firstNotFinite, double tol);

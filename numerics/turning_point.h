// A turning point of a solution curve located directly on one grid: Newton on the
// extended system
//   F(w, p) = 0,   J(w, p)·v = 0,   v_k = the start's v_k,
// J = F_w the tridiagonal Jacobian of the difference rows (ParametrisedRows), v its
// null vector and k the entry of the start's null vector of largest magnitude. Each step factorises
// J once and solves it for four right-hand sides (bordered, the tridiagonal
// structure kept): J·a = -F and J·b = F_p, then, with the second derivatives in
// the direction v taken as a difference of J at w + εv, the two of the null
// vector's correction. The converged point is the grid's own turning point, so its
// parameter and max |y| hold every digit the tolerance gives.
//
// The same on N, 2N and 4N steps, each started from the one before, and
// extrapolated as Start extrapolates a solution: ExtrapolateTurningPoint.
#pragma once

#include <cstddef>
#include <vector>

#include "parametrised_rows.h"

class TurningPointSystem {
public:
    TurningPointSystem() = default;
    // It may point at its own rows: not copied.
    TurningPointSystem(const TurningPointSystem&) = delete;
    TurningPointSystem& operator=(const TurningPointSystem&) = delete;

    // Doubles held per unknown, the rows' own included (without them, and with
    // the two scratch arrays borrowed: kOwnDoublesPerPoint).
    static constexpr std::size_t kOwnDoublesPerPoint = 10;
    static constexpr std::size_t kDoublesPerPoint = kOwnDoublesPerPoint + 2 + ParametrisedRows::kDoublesPerPoint;

    bool Initialise(int n, double x0, double y0, double xn, double yn, const ParametrisedFormulas& formulas);
    // On the grid of `rows`, whose arrays it shares, with two arrays of
    // rows.Unknowns() doubles for its scratch (the factor, w + εv) that the caller
    // does not use while Locate runs (all held by the caller).
    bool Initialise(ParametrisedRows& rows, double* factorScratch, double* movedScratch);

    // The arrays of the start (the layout of Rows()), to be filled before Start.
    double* StartUnknowns() { return w_.data(); }
    double* StartNullVector() { return v_.data(); }
    void Start(double p);

    // The start: unknowns w and a null vector v in the layout of `layout` (another
    // grid of the same interval and ends, or this one), interpolated onto this
    // grid; the parameter p.
    void StartFrom(const ParametrisedRows& layout, const double* w, const double* v, double p);

    // Newton until the correction is at the rounding level of the point (at most
    // `maxSteps` steps); true when it fell to `tol` or below with values finite.
    bool Locate(double tol, long long maxSteps);

    double Parameter() const { return parameter_; }
    // max |y| over the grid points 0 ... n + 1.
    double MaxAbs() const;
    long long Steps() const { return steps_; }
    const double* Unknowns() const { return w_.data(); }
    const double* NullVector() const { return v_.data(); }
    const ParametrisedRows& Rows() const { return *rows_; }
    std::size_t HeldBytes() const;
    // Gives back every array.
    void Release();

private:
    bool Allocate();

    ParametrisedRows ownRows_;
    ParametrisedRows* rows_ = &ownRows_;
    std::size_t unknowns_ = 0;
    // The normalising condition: the null vector's entry `normal_` keeps the
    // start's value `normalValue_` (its entry of largest magnitude).
    std::size_t normal_ = 0;
    double normalValue_ = 1.0;
    double parameter_ = 0.0;
    long long steps_ = 0;
    // The point, its null vector, the fixed normalising vector; the rows of J
    // (c, a, b) and F_p at the point; the factor's super-diagonal; the four
    // right-hand sides and their solutions; w + εv.
    std::vector<double> w_, v_, c_, a_, b_, fp_, za_, zb_, zc_, zd_;
    std::vector<double> ownU_, ownMoved_;
    double* u_ = nullptr;
    double* moved_ = nullptr;
};

// Interpolates the unknowns `from` of the grid `fromLayout` onto the grid
// `toLayout` (the same interval and ends): y by the cubic through the four
// nearest grid points, an unknown end slope as it is.
void InterpolateUnknowns(const ParametrisedRows& fromLayout, const double* from, const ParametrisedRows& toLayout,
                         double* to);

// Newton steps of the extended system on one grid (it gains about eight digits a
// step once near).
inline constexpr long long kTurningPointNewtonSteps = 30;

// A turning point on N, 2N and 4N steps and its extrapolation.
struct TurningPointLimit {
    bool located = false;      // all three grids converged
    double values[3] = {0.0, 0.0, 0.0};  // the parameter on N, 2N, 4N steps
    double limit = 0.0;        // EXT3 of the three
    double estimate = 0.0;     // |EXT3 - EXT2|
};

// From the turning point `start` located on its own grid: the grids of
// steps, 2·steps and 4·steps steps (steps >= 2), each located from the one before.
// Holds two systems at a time, of 2·steps and 4·steps steps at the most.
inline constexpr std::size_t kTurningPointLimitDoublesPerStep = 6 * TurningPointSystem::kDoublesPerPoint + 2;
TurningPointLimit ExtrapolateTurningPoint(const TurningPointSystem& start, int steps, double tol, long long maxSteps);

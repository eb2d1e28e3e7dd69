// The solution curve of a parametrised boundary-value problem, followed by
// pseudo-arclength continuation in (parameter, solution): a predictor along the
// tangent, a Newton corrector on the bordered system (the tridiagonal Jacobian
// factorised once per step and solved for two right-hand sides), a step size that
// follows the corrector's steps, and the turning points where d(parameter)/ds
// changes sign, located by a secant on it over the arclength. The caller owns the
// observer that hears each point and may stop the curve.
#pragma once

#include <cstddef>
#include <vector>

#include "branch_point.h"
#include "curve_point.h"
#include "equation_formulas.h"
#include "parametrised_rows.h"
#include "turning_point.h"

// The largest number of points a curve is followed for (the start included):
// enough for Bratu's curve from 0 to 3.6 at N = 100 to come back along the upper
// branch below 1.
inline constexpr long long kCurvePointLimit = 200;
// Newton steps of the corrector at one point before the step is shortened.
inline constexpr long long kCorrectorSteps = 8;
// A turning point is located to this width in the parameter (at least).
inline constexpr double kTurningPointTolerance = 1e-9;
// The least width |B - A| of a range, and the least as a part of the larger of
// |A| and |B|: the curve's least step is a part of the width and must stay a
// normal double, so that halving it ends, and its first step must change the
// parameter, so that the curve moves at all.
inline constexpr double kLeastRangeWidth = 1e-290;
inline constexpr double kLeastRelativeRangeWidth = 1e-12;

// Whether a curve can be followed from A to B: both finite, and |B - A| finite
// (1e308 to -1e308 is not) and at least both least widths.
bool CurveRangeCanBeFollowed(double from, double to);

// The problem at a fixed value of the parameter, as the solver takes an equation:
// the start of a curve is solved by the same Newton run as Berechne's.
class FormulasAtParameter final : public EquationFormulas {
public:
    FormulasAtParameter(const ParametrisedFormulas& formulas, double parameter);

    void EvaluateRows(const InteriorRows& rows, int first, int last, double* f, double* fy,
                      double* fyp) const override;
    void Evaluate(std::size_t count, const double* x, const double* y, const double* yp, double* f, double* fy,
                  double* fyp) const override;
    bool HasExact() const override { return false; }
    double Exact(double x) const override;
    bool HasStart() const override { return formulas_.HasStart(); }
    void StartValues(std::size_t count, const double* x, double* values) const override;
    const EndCondition* Condition(IntervalEnd end) const override;

private:
    class ConditionAtParameter final : public EndCondition {
    public:
        ConditionAtParameter(const ParametrisedFormulas& formulas, IntervalEnd end, double parameter)
            : formulas_(formulas), end_(end), parameter_(parameter)
        {
        }
        bool NamesSlope() const override { return formulas_.ConditionNamesSlope(end_); }
        ConditionValues At(double x, double y, double yp) const override;

    private:
        const ParametrisedFormulas& formulas_;
        IntervalEnd end_;
        double parameter_;
    };

    const ParametrisedFormulas& formulas_;
    double parameter_;
    ConditionAtParameter left_, right_;
    mutable std::vector<double> derivative_;  // f_p of a pass of rows, unused here
};

struct CurveProblem {
    int n = 1;  // interior points
    double x0 = 0.0, y0 = 0.0, xn = 0.0, yn = 0.0;
    const ParametrisedFormulas* formulas = nullptr;  // held by the caller
    double from = 0.0, to = 1.0;                     // the range A ... B
    double tol = 1e-10;                              // of the corrector's correction
    long long pointLimit = kCurvePointLimit;
    // At the first branch point, leave the curve along the other branch.
    bool switchBranch = false;
};

enum class CurveEnd {
    LeftRange,        // the parameter left [A, B]: the last point is at A or B itself
    StepLimit,        // pointLimit points were followed
    CorrectorFailed,  // the step size fell below its least value (the solution at the
                      // range's end not reached included)
    Stopped,          // the observer stopped it
};

class CurveObserver {
public:
    virtual ~CurveObserver() = default;
    // Each point, the start first; `solution`: y at the grid points 0 ... n + 1.
    // False stops the curve.
    virtual bool Point(const CurvePoint& /*point*/, const double* /*solution*/, int /*length*/) { return true; }
    // A turning point between the last point and the next; `located`: the grid's
    // turning point from the extended system (its parameter and max |y| are the
    // ones given), null when that did not converge and the figures are those of
    // the curve's point nearest to it.
    virtual void TurningPoint(double /*parameter*/, double /*maxAbs*/, const TurningPointSystem* /*located*/) {}
    // A branch point between the last point and the next (det J changed its sign,
    // d(parameter)/ds did not), located to the rounding of det J's secant; `at`
    // holds it while the call lasts. `switched`: the curve goes on along the other
    // branch from here.
    virtual void BranchPoint(double /*parameter*/, double /*maxAbs*/, const BranchPointAt& /*at*/, bool /*switched*/) {}
};

class SolutionCurve {
public:
    // Doubles held per unknown (for memory estimates).
    static constexpr std::size_t kDoublesPerPoint =
        9 + ParametrisedRows::kDoublesPerPoint + TurningPointSystem::kOwnDoublesPerPoint;

    // The arrays for the problem and the start: the converged solution at A
    // (`start`: y at the grid points 0 ... n + 1, and the slopes at the ends that
    // carry a condition on y'), reached in `startSteps` Newton steps. False when
    // n < 1 or the memory cannot be had.
    bool Initialise(const CurveProblem& problem, const double* start, double leftSlope, double rightSlope,
                    long long startSteps);
    // Follows the curve from the start towards B.
    CurveEnd Follow(CurveObserver& observer);

    std::size_t HeldBytes() const;
    // After CurveEnd::CorrectorFailed: whether the last corrector stopped on values
    // that were not finite (nan or inf) rather than short of the tolerance.
    bool FailedOnValuesNotFinite() const { return notFinite_; }

private:
    // The border row of the corrector: tangent·(u - base, p - basep) = s.
    struct Border {
        const double* tangent;  // null: the row is p = baseParameter + s
        double tangentParameter;
        double s;
    };
    // Newton on the bordered system from (w_, parameter_); true when a correction
    // reached tol within `maxSteps` steps. b_ then holds J^-1·F_p of the iterate
    // before the last correction, from which TangentFromSolve forms the point's
    // tangent (one evaluation less per point; the difference is of the order of
    // tol).
    bool Correct(const Border& border, long long maxSteps, long long& steps);
    // One step: rows, factorisation, the two solves into a_ and b_.
    void AssembleAndSolve();
    // The tangent (-b, 1), normalised, oriented like (previous, previousParameter)
    // or, without one, towards B.
    void TangentFromSolve(const double* previous, double previousParameter, double* tangent, double& tangentParameter);
    double WeightedDot(const double* a, const double* b) const;
    double MaxAbs() const;
    // Locates the turning point between the base and next_ (at `step`), reports
    // it, and leaves its point in fold_'s unknowns and bestParameter_.
    void LocateTurningPoint(double step, CurveObserver& observer);
    // det J changed its sign between the base and the point in w_: locates the
    // branch point by Illinois' regula falsi in the parameter on det J of the
    // solutions at fixed parameter, into fold_'s unknowns; false when a trial's
    // Newton failed. The point stays in w_.
    bool LocateBranchPoint(double& parameter, double& maxAbs);
    // The direction of the other branch at the branch point in fold_'s unknowns:
    // the null vector of J there (two steps of inverse iteration), its part
    // across the curve's tangent, into tangent_.
    bool OtherBranchDirection(double parameter);
    Determinant DeterminantOfJ() const;

    CurveProblem problem_;
    ParametrisedRows rows_;
    // The turning points on the curve's grid, on the rows' arrays; while one is
    // located its arrays keep the best trial.
    TurningPointSystem fold_;
    std::size_t unknowns_ = 0;
    int first_ = 0;  // the entry of y0 (1 with an unknown slope at X0)
    // The current iterate (u, p); the last accepted point and its tangent; the
    // point after a sign change of dp/ds and its tangent, kept while the turning
    // point between them is located.
    std::vector<double> w_, base_, tangent_, next_, nextTangent_;
    // The parameter of the turning point last located (or of the trial nearest to it).
    double bestParameter_ = 0.0;
    double parameter_ = 0.0, baseParameter_ = 0.0, tangentParameter_ = 0.0;
    double nextParameter_ = 0.0, nextTangentParameter_ = 0.0;
    // The factorisation's super-diagonal, the right-hand sides -F and F_p and
    // their solutions, the sub-diagonal of the rows; f, f_y, f_y', f_p of the rows.
    std::vector<double> u_, a_, b_;
    std::vector<double> pivots_;  // of the last factorisation: det J
    bool switched_ = false;       // the curve left along another branch
    long long startSteps_ = 0;
    bool notFinite_ = false;  // the last corrector's values were not finite
};

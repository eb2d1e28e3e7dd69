#include "solution_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "difference_rows.h"
#include "turning_point.h"

FormulasAtParameter::FormulasAtParameter(const ParametrisedFormulas& formulas, double parameter)
    : formulas_(formulas), parameter_(parameter), left_(formulas, IntervalEnd::Left, parameter),
      right_(formulas, IntervalEnd::Right, parameter)
{
}

void FormulasAtParameter::EvaluateRows(const InteriorRows& rows, int first, int last, double* f, double* fy,
                                       double* fyp) const
{
    if (last < first)
        return;
    derivative_.resize(static_cast<std::size_t>(last - first) + 1);
    formulas_.EvaluateRows(rows, first, last, parameter_, f, fy, fyp, derivative_.data());
}

void FormulasAtParameter::Evaluate(std::size_t count, const double* x, const double* y, const double* yp, double* f,
                                   double* fy, double* fyp) const
{
    for (std::size_t i = 0; i < count; ++i) {
        const ParametrisedFormulas::PointValues values = formulas_.At(x[i], y[i], yp[i], parameter_);
        f[i] = values.f;
        fy[i] = values.fy;
        fyp[i] = values.fyp;
    }
}

double FormulasAtParameter::Exact(double) const { return std::numeric_limits<double>::quiet_NaN(); }

void FormulasAtParameter::StartValues(std::size_t count, const double* x, double* values) const
{
    formulas_.StartValues(count, x, parameter_, values);
}

const EndCondition* FormulasAtParameter::Condition(IntervalEnd end) const
{
    if (!formulas_.HasCondition(end))
        return nullptr;
    return end == IntervalEnd::Left ? &left_ : &right_;
}

ConditionValues FormulasAtParameter::ConditionAtParameter::At(double x, double y, double yp) const
{
    double gp = 0.0;
    return formulas_.ConditionAt(end_, x, y, yp, parameter_, gp);
}

bool CurveRangeCanBeFollowed(double from, double to)
{
    const double width = std::fabs(to - from);
    return std::isfinite(from) && std::isfinite(to) && std::isfinite(width) && width >= kLeastRangeWidth &&
           width >= kLeastRelativeRangeWidth * std::max(std::fabs(from), std::fabs(to));
}

namespace {
// Step sizes in the weighted arclength, as parts of the range's width: the first,
// the largest and the least (below it the corrector has failed).
constexpr double kFirstStep = 1.0 / 100.0;
constexpr double kLargestStep = 1.0 / 10.0;
constexpr double kLeastStep = 1e-10;
// The step grows after a corrector that needed at most this many steps and shrinks
// after one that needed at least kSlowCorrector.
constexpr long long kFastCorrector = 3;
constexpr long long kSlowCorrector = 6;
constexpr int kTurningPointTrials = 50;
// The cosine of the largest angle the tangent may turn by in one step (about 11
// degrees in the weighted arclength), and of the angle below which the step may
// grow.
constexpr double kLeastTangentCosine = 0.98;
constexpr double kGrowTangentCosine = 0.995;
}  // namespace

bool SolutionCurve::Initialise(const CurveProblem& problem, const double* start, double leftSlope, double rightSlope,
                               long long startSteps)
{
    problem_ = problem;
    if (problem.n < 1 || !problem.formulas)
        return false;
    const ParametrisedFormulas& formulas = *problem.formulas;
    if (!rows_.Initialise(problem.n, problem.x0, problem.y0, problem.xn, problem.yn, formulas))
        return false;
    first_ = rows_.First();
    unknowns_ = rows_.Unknowns();
    const std::size_t points = static_cast<std::size_t>(problem.n) + 2;
    try {
        for (auto* array : {&w_, &base_, &tangent_, &next_, &nextTangent_, &u_, &a_, &b_, &pivots_})
            array->assign(unknowns_, 0.0);
    } catch (const std::bad_alloc&) {
        for (auto* array : {&w_, &base_, &tangent_, &next_, &nextTangent_, &u_, &a_, &b_, &pivots_})
            std::vector<double>().swap(*array);
        return false;
    }
    // The extended system's factor and w + εv in u_ and a_, which no corrector
    // uses while a turning point is located.
    if (!fold_.Initialise(rows_, u_.data(), a_.data()))
        return false;
    std::copy(start, start + points, w_.begin() + first_);
    if (rows_.SlopeUnknown(IntervalEnd::Left))
        w_[0] = leftSlope;
    if (rows_.SlopeUnknown(IntervalEnd::Right))
        w_[unknowns_ - 1] = rightSlope;
    parameter_ = problem.from;
    startSteps_ = startSteps;
    return true;
}

std::size_t SolutionCurve::HeldBytes() const
{
    std::size_t doubles = 0;
    for (const auto* array : {&w_, &base_, &tangent_, &next_, &nextTangent_, &u_, &a_, &b_, &pivots_})
        doubles += array->capacity();
    return doubles * sizeof(double) + rows_.HeldBytes() + fold_.HeldBytes();
}

// The rows of the difference equations (ParametrisedRows), each factorised as it
// is formed (Crout), with both right-hand sides, -F and F_p, carried through the
// forward sweep.
void SolutionCurve::AssembleAndSolve()
{
    CroutSweep<2> sweep(u_.data(), {a_.data(), b_.data()}, pivots_.data());
    rows_.Form(w_.data(), parameter_,
               [&](std::size_t row, const DifferenceRow& r, double Fp) { sweep.Row(row, r, {r.d, Fp}); });
    // Back substitution of both right-hand sides.
    sweep.BackSubstitute(0, unknowns_ - 1);
}

double SolutionCurve::WeightedDot(const double* a, const double* b) const
{
    double sum = 0.0;
    for (std::size_t r = 0; r < unknowns_; ++r)
        sum += a[r] * b[r];
    return sum / static_cast<double>(unknowns_);
}

double SolutionCurve::MaxAbs() const
{
    double largest = 0.0;
    for (int i = 0; i <= problem_.n + 1; ++i)
        largest = std::max(largest, std::fabs(w_[static_cast<std::size_t>(first_ + i)]));
    return largest;
}

bool SolutionCurve::Correct(const Border& border, long long maxSteps, long long& steps)
{
    const double* const a = a_.data();
    const double* const b = b_.data();
    double* const w = w_.data();
    for (long long k = 1; k <= maxSteps; ++k) {
        AssembleAndSolve();
        // The border row, tangent·(u - base) + tp·(p - basep) = s, eliminated: the
        // correction is a - dp·b with dp from the row.
        double dp = 0.0;
        if (border.tangent) {
            double residual = 0.0, ta = 0.0, tb = 0.0;
            for (std::size_t r = 0; r < unknowns_; ++r) {
                residual += border.tangent[r] * (w[r] - base_[r]);
                ta += border.tangent[r] * a[r];
                tb += border.tangent[r] * b[r];
            }
            const double m = static_cast<double>(unknowns_);
            residual = residual / m + border.tangentParameter * (parameter_ - baseParameter_) - border.s;
            dp = (-residual - ta / m) / (border.tangentParameter - tb / m);
        } else {
            dp = (baseParameter_ + border.s) - parameter_;
        }
        double norm = std::fabs(dp);
        bool finite = std::isfinite(dp);
        for (std::size_t r = 0; r < unknowns_; ++r) {
            const double correction = a[r] - dp * b[r];
            w[r] += correction;
            finite = finite && std::isfinite(correction);
            norm = std::max(norm, std::fabs(correction));
        }
        parameter_ += dp;
        steps = k;
        notFinite_ = !finite;
        if (!finite)
            return false;
        if (norm <= problem_.tol)
            return true;
    }
    return false;
}

void SolutionCurve::TangentFromSolve(const double* previous, double previousParameter, double* tangent,
                                     double& tangentParameter)
{
    const double* const b = b_.data();
    const double length = std::sqrt(WeightedDot(b, b) + 1.0);
    double sign = 1.0;
    if (previous) {
        double dot = 0.0;
        for (std::size_t r = 0; r < unknowns_; ++r)
            dot -= b[r] * previous[r];
        if (dot / static_cast<double>(unknowns_) + previousParameter < 0.0)
            sign = -1.0;
    } else if (problem_.to < problem_.from) {
        sign = -1.0;
    }
    for (std::size_t r = 0; r < unknowns_; ++r)
        tangent[r] = -sign * b[r] / length;
    tangentParameter = sign / length;
}

// Between the last accepted point (base, at arclength 0) and the next (at `step`),
// dp/ds changed its sign. Regula falsi with the Illinois rule on dp/ds over s, each
// trial corrected on the curve from the base, gives the trial with the smallest
// |dp/ds|; from it Newton on the extended system finds the grid's turning point
// itself. The trial's parameter is right to the square of its distance in s only,
// its max |y| to the distance.
void SolutionCurve::LocateTurningPoint(double step, CurveObserver& observer)
{
    double sa = 0.0, fa = tangentParameter_, sb = step, fb = nextTangentParameter_;
    // The best so far: the next point (its J^-1·F_p is the last corrector's b_,
    // which the caller keeps) or the base.
    double* const best = fold_.StartUnknowns();
    double* const bestNull = fold_.StartNullVector();
    const auto keep = [&](const std::vector<double>& point, const std::vector<double>& null, double parameter) {
        std::copy(point.begin(), point.end(), best);
        std::copy(null.begin(), null.end(), bestNull);
        bestParameter_ = parameter;
    };
    double bestSlope = std::fabs(fb);
    keep(next_, b_, nextParameter_);
    if (std::fabs(fa) < bestSlope) {
        bestSlope = std::fabs(fa);
        keep(base_, tangent_, baseParameter_);
    }
    double lastParameter = bestParameter_;
    for (int trial = 0; trial < kTurningPointTrials && fa != fb; ++trial) {
        const double s = sb - fb * (sb - sa) / (fb - fa);
        for (std::size_t r = 0; r < unknowns_; ++r)
            w_[r] = base_[r] + s * tangent_[r];
        parameter_ = baseParameter_ + s * tangentParameter_;
        long long steps = 0;
        if (!Correct({tangent_.data(), tangentParameter_, s}, kCorrectorSteps, steps))
            break;
        // dp/ds of the trial, oriented like the base's tangent.
        const double* const b = b_.data();
        double dot = 0.0;
        for (std::size_t r = 0; r < unknowns_; ++r)
            dot -= b[r] * tangent_[r];
        const double length = std::sqrt(WeightedDot(b, b) + 1.0);
        const double fc = (dot / static_cast<double>(unknowns_) + tangentParameter_ < 0.0 ? -1.0 : 1.0) / length;
        if (std::fabs(fc) < bestSlope) {
            bestSlope = std::fabs(fc);
            keep(w_, b_, parameter_);
        }
        const bool settled = std::fabs(parameter_ - lastParameter) <= kTurningPointTolerance && trial > 0;
        lastParameter = parameter_;
        if (fc == 0.0 || settled)
            break;
        if ((fc < 0.0) != (fb < 0.0)) {
            sa = sb;
            fa = fb;
        } else {
            fa *= 0.5;
        }
        sb = s;
        fb = fc;
    }
    // The extended system from the best trial; its null vector from J^-1·F_p,
    // which grows along the null vector as the point nears the turn. Kept when it
    // converged near the trial (within the distance of the two points the turn
    // lies between).
    // The trial's figures, for when the extended system does not converge.
    std::copy(best, best + unknowns_, w_.begin());
    const double trialMaxAbs = MaxAbs();
    const double trialParameter = bestParameter_;
    fold_.Start(bestParameter_);
    const double reach = std::fabs(nextParameter_ - baseParameter_) + kTurningPointTolerance;
    const bool located = fold_.Locate(problem_.tol, kTurningPointNewtonSteps) &&
                         std::fabs(fold_.Parameter() - trialParameter) <= reach;
    if (located) {
        bestParameter_ = fold_.Parameter();
        observer.TurningPoint(bestParameter_, fold_.MaxAbs(), &fold_);
    } else {
        // The trial itself, back into the system's arrays for the crossing.
        std::copy(w_.begin(), w_.end(), best);
        observer.TurningPoint(trialParameter, trialMaxAbs, nullptr);
    }
}

Determinant SolutionCurve::DeterminantOfJ() const { return DeterminantOfPivots(pivots_.data(), unknowns_); }

bool SolutionCurve::LocateBranchPoint(double& located, double& maxAbs)
{
    next_.swap(w_);
    nextParameter_ = parameter_;
    // det J at the base (the trials' reference) and at the point itself.
    std::copy(base_.begin(), base_.end(), w_.begin());
    parameter_ = baseParameter_;
    AssembleAndSolve();
    const Determinant reference = DeterminantOfJ();
    std::copy(next_.begin(), next_.end(), w_.begin());
    parameter_ = nextParameter_;
    AssembleAndSolve();
    double pa = baseParameter_, ga = 1.0, pb = nextParameter_;
    double gb = DeterminantRatio(DeterminantOfJ(), reference);
    double* const point = fold_.StartUnknowns();
    bool found = false;
    double last = pb;
    for (int trial = 0; trial < kTurningPointTrials && ga != gb; ++trial) {
        const double pc = pb - gb * (pb - pa) / (gb - ga);
        // From the straight line between the two points, at pc fixed.
        const double t = (pc - baseParameter_) / (nextParameter_ - baseParameter_);
        for (std::size_t r = 0; r < unknowns_; ++r)
            w_[r] = base_[r] + t * (next_[r] - base_[r]);
        parameter_ = pc;
        long long steps = 0;
        if (!Correct({nullptr, 1.0, pc - baseParameter_}, kCorrectorSteps, steps))
            break;
        AssembleAndSolve();  // det J at the solution itself
        const double gc = DeterminantRatio(DeterminantOfJ(), reference);
        std::copy(w_.begin(), w_.end(), point);
        located = pc;
        found = true;
        if (gc == 0.0 || !std::isfinite(gc) || std::fabs(pc - last) <= 1e-14 * std::max(1.0, std::fabs(pc)))
            break;
        last = pc;
        if ((gc < 0.0) != (gb < 0.0)) {
            pa = pb;
            ga = gb;
        } else {
            ga *= 0.5;
        }
        pb = pc;
        gb = gc;
    }
    if (found) {
        std::copy(point, point + unknowns_, w_.begin());
        maxAbs = MaxAbs();
    }
    next_.swap(w_);
    parameter_ = nextParameter_;
    return found;
}

bool SolutionCurve::OtherBranchDirection(double parameter)
{
    const double* const point = fold_.StartUnknowns();
    // Two steps of inverse iteration from a vector of ones on J at the point.
    for (std::size_t r = 0; r < unknowns_; ++r)
        b_[r] = 1.0;
    for (int k = 0; k < 2; ++k) {
        CroutSweep<1> sweep(u_.data(), {a_.data()});
        rows_.Form(point, parameter,
                   [&](std::size_t r, const DifferenceRow& row, double) { sweep.Row(r, row, {b_[r]}); });
        sweep.BackSubstitute(0, unknowns_ - 1);
        double largest = 0.0;
        for (std::size_t r = 0; r < unknowns_; ++r)
            if (std::fabs(a_[r]) > std::fabs(largest))
                largest = a_[r];
        if (!(largest != 0.0) || !std::isfinite(largest))
            return false;
        // Scaled so that the entry of largest magnitude is +1: the new branch is
        // taken the way where that entry grows.
        for (std::size_t r = 0; r < unknowns_; ++r)
            b_[r] = a_[r] / largest;
    }
    // Its part across the curve's tangent (t, tp), normalised in the weighted
    // arclength; the parameter's part of it is -(phi·t)·tp.
    const double along = WeightedDot(b_.data(), tangent_.data());
    double across = 0.0;
    for (std::size_t r = 0; r < unknowns_; ++r)
        b_[r] -= along * tangent_[r];
    double parameterPart = -along * tangentParameter_;
    across = std::sqrt(WeightedDot(b_.data(), b_.data()) + parameterPart * parameterPart);
    if (!(across > 0.0) || !std::isfinite(across))
        return false;
    for (std::size_t r = 0; r < unknowns_; ++r)
        tangent_[r] = b_[r] / across;
    tangentParameter_ = parameterPart / across;
    return true;
}

CurveEnd SolutionCurve::Follow(CurveObserver& observer)
{
    const double width = std::fabs(problem_.to - problem_.from);
    const double lowest = std::min(problem_.from, problem_.to), highest = std::max(problem_.from, problem_.to);
    const double largestStep = kLargestStep * width, leastStep = kLeastStep * width;
    double step = kFirstStep * width;

    // The start's tangent, towards B.
    AssembleAndSolve();
    TangentFromSolve(nullptr, 0.0, tangent_.data(), tangentParameter_);
    Determinant baseDeterminant = DeterminantOfJ();
    switched_ = false;
    if (!observer.Point({parameter_, MaxAbs(), startSteps_}, w_.data() + first_, problem_.n + 2))
        return CurveEnd::Stopped;
    base_ = w_;
    baseParameter_ = parameter_;
    // A range whose steps cannot be taken in doubles (a width that overflows, or
    // one so narrow that the least step is no normal number) is not followed.
    notFinite_ = false;
    if (!CurveRangeCanBeFollowed(problem_.from, problem_.to))
        return CurveEnd::CorrectorFailed;

    for (long long points = 1; points < problem_.pointLimit;) {
        // Predictor along the tangent, then the corrector on the curve.
        for (std::size_t r = 0; r < unknowns_; ++r)
            w_[r] = base_[r] + step * tangent_[r];
        parameter_ = baseParameter_ + step * tangentParameter_;
        long long steps = 0;
        if (!Correct({tangent_.data(), tangentParameter_, step}, kCorrectorSteps, steps)) {
            step *= 0.5;
            if (step < leastStep)
                return CurveEnd::CorrectorFailed;
            continue;
        }
        TangentFromSolve(tangent_.data(), tangentParameter_, nextTangent_.data(), nextTangentParameter_);
        // det J of the last corrector step's rows, next to the point.
        const Determinant determinant = DeterminantOfJ();
        // The step follows the curve: one over which the tangent turned further
        // than kLeastTangentCosine allows is taken again with half the length, so
        // that no turn (nor two, there and back) lies unseen inside one step,
        // whatever the width of the range made the step.
        const double cosine = WeightedDot(tangent_.data(), nextTangent_.data()) + tangentParameter_ * nextTangentParameter_;
        if (!(cosine >= kLeastTangentCosine) && step * 0.5 >= leastStep) {
            step *= 0.5;
            continue;
        }

        // A turn first, also in a step that leaves the range: the turning point
        // lies inside it, and the rest of the step is on the far side of the turn.
        bool turned = false;
        if ((tangentParameter_ < 0.0) != (nextTangentParameter_ < 0.0) && tangentParameter_ != 0.0 &&
            nextTangentParameter_ != 0.0) {
            next_.swap(w_);
            nextParameter_ = parameter_;
            LocateTurningPoint(step, observer);
            next_.swap(w_);
            parameter_ = nextParameter_;
            turned = true;
        }

        // det J changed its sign without a turn: a branch point inside the step.
        if (!turned && determinant.sign != baseDeterminant.sign) {
            double located = 0.0, maxAbs = 0.0;
            if (LocateBranchPoint(located, maxAbs) && located >= lowest && located <= highest) {
                const bool switching = problem_.switchBranch && !switched_ && OtherBranchDirection(located);
                observer.BranchPoint(located, maxAbs, {&rows_, fold_.StartUnknowns(), located}, switching);
                if (switching) {
                    // On along the other branch from the branch point, with a
                    // step of a tenth; the corrector's border row keeps the new
                    // direction. The point on the old branch is not kept.
                    switched_ = true;
                    std::copy(fold_.StartUnknowns(), fold_.StartUnknowns() + unknowns_, base_.begin());
                    baseParameter_ = located;
                    step = std::max(0.1 * step, leastStep);
                    for (std::size_t r = 0; r < unknowns_; ++r)
                        w_[r] = base_[r] + step * tangent_[r];
                    parameter_ = baseParameter_ + step * tangentParameter_;
                    long long switchSteps = 0;
                    if (!Correct({tangent_.data(), tangentParameter_, step}, kCorrectorSteps, switchSteps))
                        return CurveEnd::CorrectorFailed;
                    TangentFromSolve(tangent_.data(), tangentParameter_, nextTangent_.data(), nextTangentParameter_);
                    baseDeterminant = DeterminantOfJ();
                    if (parameter_ >= lowest && parameter_ <= highest) {
                        if (!observer.Point({parameter_, MaxAbs(), switchSteps}, w_.data() + first_, problem_.n + 2))
                            return CurveEnd::Stopped;
                        ++points;
                    }
                    base_.swap(w_);
                    baseParameter_ = parameter_;
                    tangent_.swap(nextTangent_);
                    tangentParameter_ = nextTangentParameter_;
                    continue;
                }
            }
        }

        if (parameter_ < lowest || parameter_ > highest) {
            // The crossing: the solution at the end of the range itself, from the
            // straight line between the point before (after a turn: the turning
            // point) and this one, when Newton reaches it.
            const double* const from = turned ? fold_.Unknowns() : base_.data();
            const double fromParameter = turned ? bestParameter_ : baseParameter_;
            const double end = parameter_ < lowest ? lowest : highest;
            const double t = (end - fromParameter) / (parameter_ - fromParameter);
            for (std::size_t r = 0; r < unknowns_; ++r)
                w_[r] = from[r] + t * (w_[r] - from[r]);
            parameter_ = end;
            const double saved = baseParameter_;
            baseParameter_ = end;
            const bool reached = Correct({nullptr, 1.0, 0.0}, kCorrectorSteps, steps);
            baseParameter_ = saved;
            if (!reached) {
                // No solution at the end from this step: a failed correction like
                // any other, tried again with a shorter step, never a curve that
                // left its range.
                step *= 0.5;
                if (step < leastStep)
                    return CurveEnd::CorrectorFailed;
                continue;
            }
            if (!observer.Point({end, MaxAbs(), steps}, w_.data() + first_, problem_.n + 2))
                return CurveEnd::Stopped;
            return CurveEnd::LeftRange;
        }

        if (!observer.Point({parameter_, MaxAbs(), steps}, w_.data() + first_, problem_.n + 2))
            return CurveEnd::Stopped;
        ++points;
        base_.swap(w_);
        baseParameter_ = parameter_;
        tangent_.swap(nextTangent_);
        tangentParameter_ = nextTangentParameter_;
        baseDeterminant = determinant;
        if (steps <= kFastCorrector && cosine >= kGrowTangentCosine)
            step = std::min(step * 1.5, largestStep);
        else if (steps >= kSlowCorrector)
            step *= 0.7;
    }
    return CurveEnd::StepLimit;
}

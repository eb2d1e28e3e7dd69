#include "solution_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "difference_rows.h"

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
}  // namespace

bool SolutionCurve::Initialise(const CurveProblem& problem, const double* start, double leftSlope, double rightSlope,
                               long long startSteps)
{
    problem_ = problem;
    if (problem.n < 1 || !problem.formulas)
        return false;
    const ParametrisedFormulas& formulas = *problem.formulas;
    for (int end = 0; end < 2; ++end) {
        const IntervalEnd at = end == 0 ? IntervalEnd::Left : IntervalEnd::Right;
        condition_[end] = formulas.HasCondition(at);
        slope_[end] = condition_[end] && formulas.ConditionNamesSlope(at);
    }
    first_ = slope_[0] ? 1 : 0;
    const std::size_t points = static_cast<std::size_t>(problem.n) + 2;
    unknowns_ = points + (slope_[0] ? 1 : 0) + (slope_[1] ? 1 : 0);
    const std::size_t rows = static_cast<std::size_t>(problem.n);
    try {
        for (auto* array : {&w_, &base_, &tangent_, &next_, &nextTangent_, &u_, &a_, &b_})
            array->assign(unknowns_, 0.0);
        for (auto* array : {&f_, &fy_, &fyp_, &fp_})
            array->assign(rows, 0.0);
    } catch (const std::bad_alloc&) {
        for (auto* array : {&w_, &base_, &tangent_, &next_, &nextTangent_, &u_, &a_, &b_, &f_, &fy_, &fyp_, &fp_})
            std::vector<double>().swap(*array);
        return false;
    }
    h_ = (problem.xn - problem.x0) / static_cast<double>(problem.n + 1);
    std::copy(start, start + points, w_.begin() + first_);
    if (slope_[0])
        w_[0] = leftSlope;
    if (slope_[1])
        w_[unknowns_ - 1] = rightSlope;
    parameter_ = problem.from;
    startSteps_ = startSteps;
    return true;
}

std::size_t SolutionCurve::HeldBytes() const
{
    std::size_t doubles = 0;
    for (const auto* array : {&w_, &base_, &tangent_, &next_, &nextTangent_, &u_, &a_, &b_, &f_, &fy_, &fyp_, &fp_})
        doubles += array->capacity();
    return doubles * sizeof(double);
}

// The rows of the difference equations as FiniteDifferenceNewton forms them
// (difference_rows.h), with an end whose value is given as the row y0 - Y0 = 0
// (or y_{n+1} - Yn = 0), so that every end is an unknown and the system keeps one
// shape. Each row is factorised as it is formed (Crout), and both right-hand
// sides, -F and F_p, are carried through the forward sweep.
void SolutionCurve::AssembleAndSolve()
{
    const int n = problem_.n;
    const double h = h_, x0 = problem_.x0, xn = problem_.xn, p = parameter_;
    const ParametrisedFormulas& formulas = *problem_.formulas;
    double* const w = w_.data();
    double* const y = w + first_;
    formulas.EvaluateRows(InteriorRows{n, h, x0, xn, y}, 1, n, p, f_.data(), fy_.data(), fyp_.data(), fp_.data());

    CroutSweep<2> sweep(u_.data(), {a_.data(), b_.data()});
    std::size_t row = 0;
    // A row with F_p, the derivative of its residual by the parameter.
    const auto eliminate = [&](const DifferenceRow& r, double Fp) { sweep.Row(row++, r, {r.d, Fp}); };
    const auto atEnd = [&](double x, double value, double slope) {
        const ParametrisedFormulas::PointValues end = formulas.At(x, value, slope, p);
        return std::pair{RowValues{end.fy, end.fyp, end.f}, ParameterColumn(end.fp, h)};
    };

    if (slope_[0]) {
        double gp = 0.0;
        const ConditionValues g = formulas.ConditionAt(IntervalEnd::Left, x0, y[0], w[0], p, gp);
        eliminate(LeftSlopeConditionRow(g.g, g.gy, g.gyp), gp);
        const auto [values, Fp] = atEnd(x0, y[0], w[0]);
        eliminate(LeftGhostRow(values, h, y[0], y[1], w[0]), Fp);
    } else if (condition_[0]) {
        double gp = 0.0;
        const ConditionValues g = formulas.ConditionAt(IntervalEnd::Left, x0, y[0], 0.0, p, gp);
        eliminate(ValueConditionRow(g.g, g.gy), gp);
    } else {
        eliminate(GivenEndRow(y[0], problem_.y0), 0.0);
    }

    for (int i = 1; i <= n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i - 1);
        eliminate(InteriorRow({fy_[k], fyp_[k], f_[k]}, h, y[i - 1], y[i], y[i + 1]), ParameterColumn(fp_[k], h));
    }

    if (slope_[1]) {
        const double s = w[unknowns_ - 1];
        const auto [values, Fp] = atEnd(xn, y[n + 1], s);
        eliminate(RightGhostRow(values, h, y[n], y[n + 1], s), Fp);
        double gp = 0.0;
        const ConditionValues g = formulas.ConditionAt(IntervalEnd::Right, xn, y[n + 1], s, p, gp);
        eliminate(RightSlopeConditionRow(g.g, g.gy, g.gyp), gp);
    } else if (condition_[1]) {
        double gp = 0.0;
        const ConditionValues g = formulas.ConditionAt(IntervalEnd::Right, xn, y[n + 1], 0.0, p, gp);
        eliminate(ValueConditionRow(g.g, g.gy), gp);
    } else {
        eliminate(GivenEndRow(y[n + 1], problem_.yn), 0.0);
    }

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
// trial corrected on the curve from the base; reports the trial with the smallest
// |dp/ds|.
void SolutionCurve::LocateTurningPoint(double step, CurveObserver& observer)
{
    double sa = 0.0, fa = tangentParameter_, sb = step, fb = nextTangentParameter_;
    double bestSlope = std::fabs(fb), bestParameter = nextParameter_;
    std::swap(w_, next_);
    double bestMaxAbs = MaxAbs();
    std::swap(w_, next_);
    if (std::fabs(fa) < bestSlope) {
        bestSlope = std::fabs(fa);
        bestParameter = baseParameter_;
        std::swap(w_, base_);
        bestMaxAbs = MaxAbs();
        std::swap(w_, base_);
    }
    double lastParameter = bestParameter;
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
            bestParameter = parameter_;
            bestMaxAbs = MaxAbs();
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
    observer.TurningPoint(bestParameter, bestMaxAbs);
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

        if (parameter_ < lowest || parameter_ > highest) {
            // The crossing: the solution at the end of the range itself, from the
            // straight line between the two points, when Newton reaches it.
            const double end = parameter_ < lowest ? lowest : highest;
            const double t = (end - baseParameter_) / (parameter_ - baseParameter_);
            for (std::size_t r = 0; r < unknowns_; ++r)
                w_[r] = base_[r] + t * (w_[r] - base_[r]);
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

        if ((tangentParameter_ < 0.0) != (nextTangentParameter_ < 0.0) && tangentParameter_ != 0.0 &&
            nextTangentParameter_ != 0.0) {
            next_.swap(w_);
            nextParameter_ = parameter_;
            LocateTurningPoint(step, observer);
            next_.swap(w_);
            parameter_ = nextParameter_;
        }
        if (!observer.Point({parameter_, MaxAbs(), steps}, w_.data() + first_, problem_.n + 2))
            return CurveEnd::Stopped;
        ++points;
        base_.swap(w_);
        baseParameter_ = parameter_;
        tangent_.swap(nextTangent_);
        tangentParameter_ = nextTangentParameter_;
        if (steps <= kFastCorrector)
            step = std::min(step * 1.5, largestStep);
        else if (steps >= kSlowCorrector)
            step *= 0.7;
    }
    return CurveEnd::StepLimit;
}

// The solution curve of a parametrised problem: Bratu's curve through its turning
// point against a solver of the extended system written here, back along the upper
// branch, a point of it solved again by Berechne's Newton run, the same turning
// point with a slope condition at the middle, and where a curve ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "dense_solve.h"
#include "finite_difference_newton.h"
#include "newton_run.h"
#include "solution_curve.h"
#include "typed_equation.h"

namespace {
struct Recorded {
    std::vector<CurvePoint> points;
    std::vector<std::vector<double>> solutions;
    std::vector<CurvePoint> turns;
    std::vector<bool> located;              // by the extended system
    std::vector<TurningPointLimit> limits;  // on N, 2N, 4N steps, where asked for
    std::vector<CurvePoint> branches;       // branch points
    std::vector<BranchPointLimit> branchLimits;
    std::size_t pointsBeforeSwitch = 0;     // points followed before the curve switched branches
};

class Recorder final : public CurveObserver {
public:
    explicit Recorder(Recorded& recorded, long long stopAfter = -1, int limitSteps = 0)
        : recorded_(recorded), stopAfter_(stopAfter), limitSteps_(limitSteps)
    {
    }
    bool Point(const CurvePoint& point, const double* solution, int length) override
    {
        recorded_.points.push_back(point);
        recorded_.solutions.emplace_back(solution, solution + length);
        return stopAfter_ < 0 || static_cast<long long>(recorded_.points.size()) < stopAfter_;
    }
    void TurningPoint(double parameter, double maxAbs, const TurningPointSystem* located) override
    {
        recorded_.turns.push_back({parameter, maxAbs, 0});
        recorded_.located.push_back(located != nullptr);
        if (located && limitSteps_ > 0)
            recorded_.limits.push_back(ExtrapolateTurningPoint(*located, limitSteps_, 1e-11, kTurningPointNewtonSteps));
    }

    void BranchPoint(double parameter, double maxAbs, const BranchPointAt& at, bool switched) override
    {
        recorded_.branches.push_back({parameter, maxAbs, 0});
        if (switched)
            recorded_.pointsBeforeSwitch = recorded_.points.size();
        if (limitSteps_ > 0)
            recorded_.branchLimits.push_back(ExtrapolateBranchPoint(at, limitSteps_, 1e-11, kTurningPointNewtonSteps));
    }

private:
    Recorded& recorded_;
    long long stopAfter_;
    int limitSteps_;
};

struct Curve {
    std::shared_ptr<const EquationFormulas> formulas;
    Recorded recorded;
    CurveEnd end = CurveEnd::StepLimit;
};

// The texts with the parameter "lambda", the start solved at `from` by Berechne's
// Newton run, then the curve followed to `to`.
Curve Follow(formulas::TypedEquationTexts texts, int n, double x0, double xn, double from, double to,
             long long stopAfter = -1, int limitSteps = 0, bool switchBranch = false)
{
    Curve curve;
    texts.parameterName = "lambda";
    texts.parameterValue = from;
    const formulas::TypedEquationResult compiled = formulas::CompileTypedEquation(texts);
    curve.formulas = compiled.formulas;
    if (!curve.formulas || !curve.formulas->Parametrised()) {
        ADD_FAILURE() << "not compiled with its parameter";
        return curve;
    }
    const ParametrisedFormulas& parametrised = *curve.formulas->Parametrised();
    const FormulasAtParameter atStart(parametrised, from);
    FiniteDifferenceNewton solver;
    EXPECT_TRUE(solver.Initialise({kOwnEquationProblem, n, x0, 0.0, xn, 0.0, &atStart}));
    NewtonObserver quiet;
    const NewtonRunEnd start = RunNewton(solver, 50, 1e-12, quiet);
    EXPECT_EQ(start.end, NewtonEnd::ToleranceReached);
    CurveProblem problem;
    problem.n = n;
    problem.x0 = x0;
    problem.xn = xn;
    problem.formulas = &parametrised;
    problem.from = from;
    problem.to = to;
    problem.tol = 1e-11;
    problem.switchBranch = switchBranch;
    SolutionCurve solution;
    EXPECT_TRUE(solution.Initialise(problem, solver.Approximation(), solver.EndSlope(IntervalEnd::Left),
                                    solver.EndSlope(IntervalEnd::Right), start.steps));
    Recorder recorder(curve.recorded, stopAfter, limitSteps);
    curve.end = solution.Follow(recorder);
    return curve;
}

// The turning point of Bratu's discrete problem on n interior points of [0, 1]
// from the extended system F(w, lambda) = 0, J(w, lambda)·v = 0, sum(v) = n, by
// Newton's method with a Jacobian of forward differences: {lambda, max w}.
std::pair<double, double> BratuTurningPoint(int n)
{
    const double h = 1.0 / (n + 1);
    const std::size_t m = 2 * static_cast<std::size_t>(n) + 1;
    std::vector<double> z(m);
    for (int i = 1; i <= n; ++i) {
        const double x = i * h;
        z[i - 1] = 5.5 * x * (1 - x);          // w
        z[n + i - 1] = std::sin(std::numbers::pi * x);     // v
    }
    z[m - 1] = 3.5;  // lambda
    const auto residual = [&](const std::vector<double>& u) {
        std::vector<double> r(m);
        const double lambda = u[m - 1];
        double sum = 0.0;
        for (int i = 1; i <= n; ++i) {
            const double w = u[i - 1], left = i > 1 ? u[i - 2] : 0.0, right = i < n ? u[i] : 0.0;
            const double v = u[n + i - 1], vl = i > 1 ? u[n + i - 2] : 0.0, vr = i < n ? u[n + i] : 0.0;
            r[i - 1] = left - 2 * w + right + h * h * lambda * std::exp(w);
            r[n + i - 1] = vl - 2 * v + vr + h * h * lambda * std::exp(w) * v;
            sum += v;
        }
        r[m - 1] = sum - n;
        return r;
    };
    for (int step = 0; step < 40; ++step) {
        std::vector<double> r = residual(z);
        std::vector<std::vector<double>> jacobian(m, std::vector<double>(m));
        for (std::size_t j = 0; j < m; ++j) {
            std::vector<double> moved = z;
            const double delta = 1e-7 * std::max(1.0, std::fabs(z[j]));
            moved[j] += delta;
            const std::vector<double> rj = residual(moved);
            for (std::size_t i = 0; i < m; ++i)
                jacobian[i][j] = (rj[i] - r[i]) / delta;
        }
        for (double& value : r)
            value = -value;
        SolveDense(jacobian, r);
        double largest = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            z[i] += r[i];
            largest = std::max(largest, std::fabs(r[i]));
        }
        if (largest < 1e-13)
            break;
    }
    return {z[m - 1], *std::max_element(z.begin(), z.begin() + n)};
}

const formulas::TypedEquationTexts kBratu("-lambda*exp(y)", "");
}  // namespace

TEST(SolutionCurve, BratuThroughItsTurningPointAndBackAlongTheUpperBranch)
{
    const int n = 100;
    const Curve curve = Follow(kBratu, n, 0.0, 1.0, 0.0, 3.6);
    const Recorded& recorded = curve.recorded;
    ASSERT_EQ(recorded.turns.size(), 1u);
    const auto [lambda, largest] = BratuTurningPoint(n);
    EXPECT_NEAR(recorded.turns[0].parameter, lambda, 1e-6);
    EXPECT_NEAR(recorded.turns[0].maxAbs, largest, 1e-3);
    EXPECT_NEAR(lambda, 3.5138, 1e-3);  // the discrete problem's, near the continuous one's

    // The start at 0 is y = 0; the curve rises to the turning point, then the
    // parameter falls while max |y| goes on growing.
    ASSERT_GE(recorded.points.size(), 3u);
    EXPECT_EQ(recorded.points[0].parameter, 0.0);
    EXPECT_EQ(recorded.points[0].maxAbs, 0.0);
    const auto below1Upper = std::find_if(recorded.points.begin(), recorded.points.end(), [](const CurvePoint& p) {
        return p.parameter < 1.0 && p.maxAbs > 4.0;
    });
    EXPECT_NE(below1Upper, recorded.points.end());
    for (std::size_t k = 1; k < recorded.points.size(); ++k)
        EXPECT_GT(recorded.points[k].maxAbs, recorded.points[k - 1].maxAbs) << "point " << k;
    EXPECT_EQ(curve.end, CurveEnd::StepLimit);
    EXPECT_EQ(static_cast<long long>(recorded.points.size()), kCurvePointLimit);
}

// A point on the upper branch, solved again by Berechne's run with the parameter as
// its number and the curve's solution as the start, stays where it is.
TEST(SolutionCurve, APointOfTheCurveSolvedAgainDirectly)
{
    const int n = 100;
    const Curve curve = Follow(kBratu, n, 0.0, 1.0, 0.0, 3.6, 60);
    const Recorded& recorded = curve.recorded;
    std::size_t k = 0;
    while (k < recorded.points.size() && !(recorded.points[k].parameter < 2.5 && recorded.points[k].maxAbs > 2.0))
        ++k;
    ASSERT_LT(k, recorded.points.size()) << "no point on the upper branch below 2.5";
    formulas::TypedEquationTexts texts = kBratu;
    texts.parameterName = "lambda";
    texts.parameterValue = recorded.points[k].parameter;
    const auto formulas = formulas::CompileTypedEquation(texts).formulas;
    ASSERT_TRUE(formulas);
    std::vector<ResultPoint> previous;
    for (int i = 0; i <= n + 1; ++i)
        previous.push_back({i / (n + 1.0), recorded.solutions[k][static_cast<std::size_t>(i)], 0.0, 0.0});
    BoundaryValueProblem bvp{kOwnEquationProblem, n, 0.0, 0.0, 1.0, 0.0, formulas.get()};
    bvp.previous = &previous;
    FiniteDifferenceNewton solver;
    ASSERT_TRUE(solver.Initialise(bvp));
    NewtonObserver quiet;
    ASSERT_EQ(RunNewton(solver, 20, 1e-12, quiet).end, NewtonEnd::ToleranceReached);
    double difference = 0.0;
    for (int i = 0; i <= n + 1; ++i)
        difference = std::max(difference, std::fabs(solver.Approximation()[i] - previous[static_cast<std::size_t>(i)].computed));
    EXPECT_LT(difference, 1e-9);
}

// y'(1/2) = 0 on [0, 1/2] is the symmetric half of Bratu's problem on [0, 1]: with
// the same h (51 intervals in the half, 102 in the whole) the ghost point mirrors
// the whole grid's equations, so the turning point is the same.
TEST(SolutionCurve, ASlopeConditionGivesTheSameTurningPoint)
{
    formulas::TypedEquationTexts half = kBratu;
    half.right = "y' = 0";
    const Curve halfCurve = Follow(half, 50, 0.0, 0.5, 0.0, 3.6, 80);
    const Curve wholeCurve = Follow(kBratu, 101, 0.0, 1.0, 0.0, 3.6, 80);
    ASSERT_EQ(halfCurve.recorded.turns.size(), 1u);
    ASSERT_EQ(wholeCurve.recorded.turns.size(), 1u);
    EXPECT_NEAR(halfCurve.recorded.turns[0].parameter, wholeCurve.recorded.turns[0].parameter, 1e-7);
    EXPECT_NEAR(halfCurve.recorded.turns[0].maxAbs, wholeCurve.recorded.turns[0].maxAbs, 1e-4);
    EXPECT_NEAR(halfCurve.recorded.turns[0].parameter, BratuTurningPoint(101).first, 1e-6);
}

// A curve that leaves the range ends on its end: y'' = -lambda has
// y = lambda·x(1 - x)/2, max 0.25 at lambda = 2 on a grid through x = 1/2. Down
// from A > B as well, and with the parameter in a condition: y'' = 0 with
// y(0) = lambda and y'(1) = 0 is y = lambda. An observer that says stop ends it at
// once.
TEST(SolutionCurve, EndsAtTheEndOfItsRangeOrWhenStopped)
{
    const struct {
        formulas::TypedEquationTexts texts;
        double from, to;
        double lastParameter, lastMaxAbs;
    } cases[] = {{{"-lambda", ""}, 0.0, 2.0, 2.0, 0.25},
                 {{"-lambda", ""}, 2.0, -1.0, -1.0, 0.125},
                 {{"0*y", "", "y = lambda", "y' = 0"}, 0.5, 3.0, 3.0, 3.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const Curve curve = Follow(c.texts, 9, 0.0, 1.0, c.from, c.to);
        EXPECT_EQ(curve.end, CurveEnd::LeftRange);
        ASSERT_FALSE(curve.recorded.points.empty());
        EXPECT_GT(curve.recorded.points.size(), 5u);
        EXPECT_TRUE(curve.recorded.turns.empty());
        EXPECT_EQ(curve.recorded.points.back().parameter, c.lastParameter);
        EXPECT_NEAR(curve.recorded.points.back().maxAbs, c.lastMaxAbs, 1e-12);
    }
    const Curve stopped = Follow(kBratu, 20, 0.0, 1.0, 0.0, 3.6, 3);
    EXPECT_EQ(stopped.end, CurveEnd::Stopped);
    EXPECT_EQ(stopped.recorded.points.size(), 3u);
    // A range whose first step cannot change the parameter ends after its start
    // instead of giving the point limit's points at A.
    const Curve narrow = Follow({"-lambda", ""}, 9, 0.0, 1.0, 1.0, std::nextafter(1.0, 2.0));
    EXPECT_EQ(narrow.end, CurveEnd::CorrectorFailed);
    EXPECT_EQ(narrow.recorded.points.size(), 1u);
}

// The formulas with the parameter as an input give, at any value of it, what the
// formulas compiled with that value give, and the derivatives by it.
TEST(SolutionCurve, ParametrisedFormulasAtAnyValue)
{
    formulas::TypedEquationTexts texts("lambda^2*sin(y) - lambda*y' + x", "", "y + lambda*y' = 2*lambda");
    texts.start = "lambda*x";
    texts.parameterName = "lambda";
    texts.parameterValue = 0.25;
    const auto compiled = formulas::CompileTypedEquation(texts).formulas;
    ASSERT_TRUE(compiled);
    ASSERT_TRUE(compiled->Parametrised());
    const ParametrisedFormulas& parametrised = *compiled->Parametrised();
    EXPECT_FALSE(formulas::CompileTypedEquation(formulas::TypedEquationTexts("-exp(y)", "")).formulas->Parametrised());

    const int n = 300;  // more than one block of rows
    std::vector<double> w(n + 2);
    for (int i = 0; i <= n + 1; ++i)
        w[static_cast<std::size_t>(i)] = std::cos(0.1 * i);
    const InteriorRows rows{n, 1.0 / (n + 1), 0.0, 1.0, w.data()};
    for (const double lambda : {1.5, -3.0}) {
        SCOPED_TRACE(lambda);
        texts.parameterValue = lambda;
        const auto fixed = formulas::CompileTypedEquation(texts).formulas;
        std::vector<double> f(n), fy(n), fyp(n), fp(n), f1(n), fy1(n), fyp1(n);
        parametrised.EvaluateRows(rows, 1, n, lambda, f.data(), fy.data(), fyp.data(), fp.data());
        fixed->EvaluateRows(rows, 1, n, f1.data(), fy1.data(), fyp1.data());
        for (int i = 1; i <= n; ++i) {
            const std::size_t k = static_cast<std::size_t>(i - 1);
            // The same formulas, folded differently: equal to rounding.
            const auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-14 * std::max(1.0, std::fabs(b)); };
            EXPECT_PRED2(near, f[k], f1[k]);
            EXPECT_PRED2(near, fy[k], fy1[k]);
            EXPECT_PRED2(near, fyp[k], fyp1[k]);
            EXPECT_PRED2(near, fp[k], 2 * lambda * std::sin(w[k + 1]) - rows.Slope(i));
        }
        double gp = 0.0;
        const ConditionValues g = parametrised.ConditionAt(IntervalEnd::Left, 0.0, 0.5, 2.0, lambda, gp);
        EXPECT_NEAR(g.g, 0.5 + lambda * 2.0 - 2 * lambda, 1e-15);
        EXPECT_EQ(g.gy, 1.0);
        EXPECT_EQ(g.gyp, lambda);
        EXPECT_EQ(gp, 2.0 - 2.0);
        EXPECT_TRUE(parametrised.ConditionNamesSlope(IntervalEnd::Left));
        EXPECT_FALSE(parametrised.HasCondition(IntervalEnd::Right));
        const double x[2] = {0.5, 2.0};
        double start[2] = {0.0, 0.0};
        parametrised.StartValues(2, x, lambda, start);
        EXPECT_EQ(start[0], lambda * 0.5);
        EXPECT_EQ(start[1], lambda * 2.0);
    }
}

// The continuation's last point is Berechne's solution at lambda = B, for each
// kind of end. y = lambda·x(1 - x) solves y'' = -2·lambda + y·y' - lambda²·x(1 - x)(1 - 2x)
// with y(0) = y(1) = 0, y'(0) = lambda, y'(1) = -lambda; central differences are
// exact for a quadratic, ghost points included, so Berechne's solution is the
// exact one to rounding, and a fault in a row that both share shows as well.
TEST(SolutionCurve, LastPointIsBerechnesSolutionAtTheEndOfTheRange)
{
    const char* const equation = "-2*lambda + y*y' - lambda^2*x*(1-x)*(1-2*x)";
    const struct {
        const char* name;
        const char *left, *right;
    } cases[] = {{"given values", "", ""},
                 {"slope at X0", "y' = lambda", ""},
                 {"Robin at X0", "y - y' = -lambda", ""},
                 {"slope at Xn", "", "y' = -lambda"},
                 {"nonlinear at Xn", "", "exp(y') + y = exp(-lambda)"},
                 {"nonlinear at X0, Robin at Xn", "exp(y') - y = exp(lambda)", "y + y' = -lambda"}};
    const int n = 40;
    const double from = 0.5, to = 1.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const formulas::TypedEquationTexts texts(equation, "", c.left, c.right);
        const Curve curve = Follow(texts, n, 0.0, 1.0, from, to);
        ASSERT_EQ(curve.end, CurveEnd::LeftRange);
        ASSERT_GT(curve.recorded.points.size(), 2u);
        EXPECT_EQ(curve.recorded.points.back().parameter, to);

        formulas::TypedEquationTexts atEnd = texts;
        atEnd.parameterName = "lambda";
        atEnd.parameterValue = to;
        const auto formulas = formulas::CompileTypedEquation(atEnd).formulas;
        ASSERT_TRUE(formulas);
        FiniteDifferenceNewton solver;
        ASSERT_TRUE(solver.Initialise({kOwnEquationProblem, n, 0.0, 0.0, 1.0, 0.0, formulas.get()}));
        NewtonObserver quiet;
        ASSERT_EQ(RunNewton(solver, 50, 1e-13, quiet).end, NewtonEnd::ToleranceReached);

        const std::vector<double>& last = curve.recorded.solutions.back();
        ASSERT_EQ(last.size(), static_cast<std::size_t>(n) + 2);
        double fromCurve = 0.0, fromExact = 0.0;
        for (int i = 0; i <= n + 1; ++i) {
            const double x = solver.GridAbscissa(i), w = solver.Approximation()[i];
            fromCurve = std::max(fromCurve, std::fabs(last[static_cast<std::size_t>(i)] - w));
            fromExact = std::max(fromExact, std::fabs(to * x * (1.0 - x) - w));
        }
        EXPECT_LT(fromCurve, 1e-9);
        EXPECT_LT(fromExact, 1e-10);
    }
}

namespace {
// Formulas whose values are nan at one value of the parameter and only there.
class NanAtParameter final : public ParametrisedFormulas {
public:
    NanAtParameter(const ParametrisedFormulas& inner, double bad) : inner_(inner), bad_(bad) {}
    void EvaluateRows(const InteriorRows& rows, int first, int last, double p, double* f, double* fy, double* fyp,
                      double* fp) const override
    {
        inner_.EvaluateRows(rows, first, last, p, f, fy, fyp, fp);
        if (p == bad_)
            std::fill(f, f + (last - first + 1), std::nan(""));
    }
    PointValues At(double x, double y, double yp, double p) const override
    {
        PointValues values = inner_.At(x, y, yp, p);
        if (p == bad_)
            values.f = std::nan("");
        return values;
    }
    bool HasCondition(IntervalEnd end) const override { return inner_.HasCondition(end); }
    bool ConditionNamesSlope(IntervalEnd end) const override { return inner_.ConditionNamesSlope(end); }
    ConditionValues ConditionAt(IntervalEnd end, double x, double y, double yp, double p, double& gp) const override
    {
        return inner_.ConditionAt(end, x, y, yp, p, gp);
    }
    bool HasStart() const override { return inner_.HasStart(); }
    void StartValues(std::size_t count, const double* x, double p, double* values) const override
    {
        inner_.StartValues(count, x, p, values);
    }

private:
    const ParametrisedFormulas& inner_;
    double bad_;
};
}  // namespace

// A correction that fails at the end of the range, where the curve would leave it,
// is a failed correction: the curve ends as one, on values that are not finite,
// not as a curve that left its range.
TEST(SolutionCurve, AFailedCorrectionAtTheEndOfTheRangeIsAFailure)
{
    formulas::TypedEquationTexts texts("-lambda*exp(y)", "", "y' = 1");
    texts.parameterName = "lambda";
    texts.parameterValue = 0.5;
    const auto compiled = formulas::CompileTypedEquation(texts).formulas;
    ASSERT_TRUE(compiled && compiled->Parametrised());
    const NanAtParameter formulas(*compiled->Parametrised(), 1.0);
    const int n = 20;
    FiniteDifferenceNewton solver;
    ASSERT_TRUE(solver.Initialise({kOwnEquationProblem, n, 0.0, 0.0, 1.0, 0.0, compiled.get()}));
    NewtonObserver quiet;
    const NewtonRunEnd start = RunNewton(solver, 50, 1e-12, quiet);
    ASSERT_EQ(start.end, NewtonEnd::ToleranceReached);
    CurveProblem problem;
    problem.n = n;
    problem.x0 = 0.0;
    problem.xn = 1.0;
    problem.formulas = &formulas;
    problem.from = 0.5;
    problem.to = 1.0;
    problem.tol = 1e-11;
    SolutionCurve curve;
    ASSERT_TRUE(curve.Initialise(problem, solver.Approximation(), solver.EndSlope(IntervalEnd::Left),
                                 solver.EndSlope(IntervalEnd::Right), start.steps));
    Recorded recorded;
    Recorder recorder(recorded);
    EXPECT_EQ(curve.Follow(recorder), CurveEnd::CorrectorFailed);
    EXPECT_TRUE(curve.FailedOnValuesNotFinite());
    ASSERT_FALSE(recorded.points.empty());
    EXPECT_LT(recorded.points.back().parameter, 1.0);
    EXPECT_GT(recorded.points.back().parameter, 0.9);
}

// The turning point's figures are the grid's turning point's to the last digits:
// the parameter and max |y| against the dense solve of the extended system, on
// the whole interval and on its half with a slope condition.
TEST(SolutionCurve, TurningPointToTheLastDigit)
{
    formulas::TypedEquationTexts half = kBratu;
    half.right = "y' = 0";
    const struct {
        formulas::TypedEquationTexts texts;
        int n;
        double xn;
        int referenceN;
    } cases[] = {{kBratu, 100, 1.0, 100}, {kBratu, 31, 1.0, 31}, {half, 50, 0.5, 101}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const Curve curve = Follow(c.texts, c.n, 0.0, c.xn, 0.0, 3.6, 80);
        ASSERT_EQ(curve.recorded.turns.size(), 1u);
        EXPECT_TRUE(curve.recorded.located[0]);
        const auto [lambda, largest] = BratuTurningPoint(c.referenceN);
        EXPECT_NEAR(curve.recorded.turns[0].parameter, lambda, 1e-11);
        EXPECT_NEAR(curve.recorded.turns[0].maxAbs, largest, 1e-10);
    }
}

// A range whose first step would leap over the turn: from 3.5, just below it,
// towards 40 and towards 10 the curve turns at the turning point and leaves the
// range at 3.5 on the upper branch; from 3.6 down to 3.5 on the upper branch it
// would have nowhere to go but back, and the step leaving the range is checked
// for a turn first.
TEST(SolutionCurve, NeverSkipsATurn)
{
    const auto [lambda, largest] = BratuTurningPoint(100);
    for (const double to : {40.0, 10.0, 1000.0}) {
        SCOPED_TRACE(to);
        const Curve curve = Follow(kBratu, 100, 0.0, 1.0, 3.5, to);
        EXPECT_EQ(curve.end, CurveEnd::LeftRange);
        ASSERT_EQ(curve.recorded.turns.size(), 1u);
        EXPECT_NEAR(curve.recorded.turns[0].parameter, lambda, 1e-11);
        EXPECT_NEAR(curve.recorded.turns[0].maxAbs, largest, 1e-10);
        ASSERT_GE(curve.recorded.points.size(), 2u);
        EXPECT_EQ(curve.recorded.points.back().parameter, 3.5);
        EXPECT_GT(curve.recorded.points.back().maxAbs, largest);  // the upper branch
        for (const CurvePoint& point : curve.recorded.points)
            EXPECT_LE(point.parameter, lambda);
    }
}

// λ* of y'' + λ·exp(y) = 0, y(0) = y(L) = 0: λ = θ²/(2·cosh²(θ/4)) / L² at the root
// θ of θ·tanh(θ/4) = 4 (the largest λ of the family y = ln(...) of solutions).
double BratuLimit(double length)
{
    double low = 1.0, high = 10.0;
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (low + high);
        (mid * std::tanh(mid / 4.0) < 4.0 ? low : high) = mid;
    }
    const double theta = 0.5 * (low + high), c = std::cosh(theta / 4.0);
    return theta * theta / (2.0 * c * c) / (length * length);
}

// The turning point on N, 2N and 4N steps, extrapolated: the differential
// equation's own λ* to 1e-9 from N = 50, with an estimate that is at least a
// third of the error, on [0, 1] and on [0, 2].
TEST(SolutionCurve, TurningPointExtrapolatedToTheProblemsOwn)
{
    EXPECT_NEAR(BratuLimit(1.0), 3.51383071912516, 1e-13);
    for (const double length : {1.0, 2.0}) {
        SCOPED_TRACE(length);
        const Curve curve = Follow(kBratu, 50, 0.0, length, 0.0, 3.6 / (length * length), 80, 50);
        ASSERT_EQ(curve.recorded.limits.size(), 1u);
        const TurningPointLimit& limit = curve.recorded.limits[0];
        ASSERT_TRUE(limit.located);
        const double exact = BratuLimit(length);
        const double error = std::fabs(limit.limit - exact);
        EXPECT_LT(error, 1e-9);
        if (error > 1e-13) {
            EXPECT_GE(limit.estimate, error / 3.0);
        }
        EXPECT_LT(limit.estimate, 1e-7);
        // Each grid's value is the grid's: the N-step one is far from the limit.
        EXPECT_GT(std::fabs(limit.values[0] - exact), 1e-4 / (length * length));
    }
}

// The buckling rod y'' + λ·sin(y) = 0, y(0) = y(π) = 0: y = 0 for every λ, and
// branches leave it where J = tridiag(-1, 2 - h²λ, -1) is singular, at
// λ_k = (4/h²)·sin²(k·h/2) with h = π/(n + 1) on n interior points; their limits
// are k². The curve along y = 0 has no turn, so each sign change of det J is a
// branch point.
const formulas::TypedEquationTexts kRod("-lambda*sin(y)", "");
const double kPi = std::numbers::pi;

double RodBranchPoint(int k, int n)
{
    const double h = kPi / (n + 1), s = std::sin(k * h / 2.0);
    return 4.0 / (h * h) * s * s;
}

TEST(SolutionCurve, BranchPointsOfTheBucklingRod)
{
    const int n = 49;
    const Curve curve = Follow(kRod, n, 0.0, kPi, 0.5, 10.0, -1, n + 1);
    EXPECT_EQ(curve.end, CurveEnd::LeftRange);
    EXPECT_TRUE(curve.recorded.turns.empty());
    ASSERT_EQ(curve.recorded.branches.size(), 3u);
    ASSERT_EQ(curve.recorded.branchLimits.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const CurvePoint& branch = curve.recorded.branches[static_cast<std::size_t>(k - 1)];
        EXPECT_NEAR(branch.parameter, RodBranchPoint(k, n), 1e-9 * k * k);
        EXPECT_EQ(branch.maxAbs, 0.0);
        // On N = n + 1, 2N and 4N steps: the grids' own, and a limit near k²
        // within three times its estimate.
        const BranchPointLimit& limit = curve.recorded.branchLimits[static_cast<std::size_t>(k - 1)];
        ASSERT_TRUE(limit.located);
        for (int g = 0; g < 3; ++g)
            EXPECT_NEAR(limit.values[g], RodBranchPoint(k, (n + 1) * (1 << g) - 1), 1e-9 * k * k) << g;
        const double error = std::fabs(limit.limit - k * k);
        EXPECT_LE(error, 3.0 * limit.estimate + 1e-12);
        EXPECT_LT(limit.estimate, 1e-5 * std::pow(k, 8));
        if (k == 1)
            EXPECT_LT(error, 1e-9);
    }
}

// K(m) with modulus m by the arithmetic-geometric mean: π / (2·AGM(1, √(1 - m²))).
double EllipticK(double m)
{
    double a = 1.0, b = std::sqrt(1.0 - m * m);
    for (int k = 0; k < 40; ++k) {
        const double c = 0.5 * (a + b);
        b = std::sqrt(a * b);
        a = c;
    }
    return kPi / (2.0 * a);
}

// The rod's discrete problem at λ by a dense Newton from θ·sin(x): max |y|.
double RodAmplitude(int n, double lambda, double theta)
{
    const double h = kPi / (n + 1);
    const std::size_t m = static_cast<std::size_t>(n);
    std::vector<double> y(m);
    for (int i = 1; i <= n; ++i)
        y[static_cast<std::size_t>(i - 1)] = theta * std::sin(i * h);
    for (int step = 0; step < 50; ++step) {
        std::vector<std::vector<double>> jacobian(m, std::vector<double>(m, 0.0));
        std::vector<double> r(m);
        for (std::size_t i = 0; i < m; ++i) {
            const double left = i > 0 ? y[i - 1] : 0.0, right = i + 1 < m ? y[i + 1] : 0.0;
            r[i] = -(left - 2 * y[i] + right + h * h * lambda * std::sin(y[i]));
            jacobian[i][i] = -2 + h * h * lambda * std::cos(y[i]);
            if (i > 0)
                jacobian[i][i - 1] = 1;
            if (i + 1 < m)
                jacobian[i][i + 1] = 1;
        }
        SolveDense(jacobian, r);
        double largest = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            y[i] += r[i];
            largest = std::max(largest, std::fabs(r[i]));
        }
        if (largest < 1e-14)
            break;
    }
    double largest = 0.0;
    for (const double v : y)
        largest = std::max(largest, std::fabs(v));
    return largest;
}

// Abzweigen: from 0.5 towards 5 the curve leaves y = 0 at its first branch point
// along the first buckled branch, whose max |y| grows from 0 while λ grows to 5.
// Two of its points against a dense solve of the discrete problem at their λ, and
// against the differential equation's λ = (2·K(sin(θ/2))/π)² at amplitude θ to
// the grid's O(h²).
TEST(SolutionCurve, SwitchesToTheBuckledBranch)
{
    const int n = 49;
    const Curve curve = Follow(kRod, n, 0.0, kPi, 0.5, 5.0, -1, 0, true);
    EXPECT_EQ(curve.end, CurveEnd::LeftRange);
    ASSERT_EQ(curve.recorded.branches.size(), 1u);
    EXPECT_NEAR(curve.recorded.branches[0].parameter, RodBranchPoint(1, n), 1e-9);
    const std::vector<CurvePoint>& points = curve.recorded.points;
    const std::size_t switched = curve.recorded.pointsBeforeSwitch;
    ASSERT_GT(switched, 1u);
    ASSERT_GT(points.size(), switched + 4);
    for (std::size_t k = 0; k < switched; ++k)
        EXPECT_EQ(points[k].maxAbs, 0.0) << k;
    for (std::size_t k = switched; k < points.size(); ++k) {
        EXPECT_GT(points[k].maxAbs, 0.0) << k;
        EXPECT_GT(points[k].parameter, RodBranchPoint(1, n)) << k;
        if (k > switched)
            EXPECT_GT(points[k].maxAbs, points[k - 1].maxAbs) << k;
    }
    EXPECT_EQ(points.back().parameter, 5.0);
    for (const std::size_t k : {switched + 2, points.size() - 1}) {
        SCOPED_TRACE(k);
        const CurvePoint& point = points[k];
        EXPECT_NEAR(point.maxAbs, RodAmplitude(n, point.parameter, point.maxAbs), 1e-9);
        const double continuous = std::pow(2.0 * EllipticK(std::sin(point.maxAbs / 2.0)) / kPi, 2);
        EXPECT_NEAR(point.parameter, continuous, 2e-3 * point.parameter);
    }
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "finite_difference_newton.h"
#include "newton_run.h"
#include "problem_catalogue.h"
#include "typed_equation.h"

namespace {
// The method written out plainly with its nine arrays, row by row and in the
// order of the calls; the solver's fused passes must give the same bits.
struct LiteralNewton {
    int problem, n;
    double x0, y0, xn, yn, h;
    const EquationFormulas* typed;  // a typed equation, evaluated one row at a time
    std::vector<double> w, a, b, c, d, l, u, z, v;

    LiteralNewton(const BoundaryValueProblem& p)
        : problem(p.problem), n(p.n), x0(p.x0), y0(p.y0), xn(p.xn), yn(p.yn),
          typed(p.problem == kOwnEquationProblem ? p.formulas : nullptr)
    {
        for (auto* array : {&w, &a, &b, &c, &d, &l, &u, &z, &v})
            array->assign(n + 2, 0.0);
        h = (xn - x0) / (n + 1);
        w[0] = y0;
        w[n + 1] = yn;
        for (int i = 1; i <= n; ++i)
            w[i] = ((i * (yn - y0)) * h) / (xn - x0) + y0;
    }

    double Step()
    {
        const double x1 = h + x0, xl = xn - h, h2 = h + h;
        auto row = [&](int i, double x, bool first, bool last) {
            const double t = (w[i + 1] - w[i - 1]) / h2;
            double f = 0.0, fy = 0.0, fyp = 0.0;
            if (typed) {
                typed->Evaluate(1, &x, &w[i], &t, &f, &fy, &fyp);
            } else {
                fy = EvalFy(x, w[i], t, problem);
                fyp = EvalFyp(x, w[i], t, problem);
                f = EvalF(x, w[i], t, problem);
            }
            const double fyp2 = (!first && !last && !typed) ? EvalFyp(x, w[i], t, problem) : fyp;
            a[i] = (fy * h) * h + 2;
            if (!last || first) b[i] = (fyp * h) * 0.5 - 1;
            if (!first) c[i] = -1 - (fyp2 * h) * 0.5;
            // Row n subtracts w[n - 1] first, every other row w[i + 1].
            const bool rowN = last && !first;
            const double other = rowN ? w[i - 1] : w[i + 1];
            const double outer = rowN ? w[i + 1] : w[i - 1];
            d[i] = -((f * h) * h + (((w[i] + w[i]) - other) - outer));
        };
        row(1, x1, true, n == 1);
        for (int i = 2; i <= n - 1; ++i)
            row(i, i * h + x0, false, false);
        if (n >= 2)
            row(n, xl, false, true);
        l[1] = a[1];
        u[1] = b[1] / a[1];
        z[1] = d[1] / l[1];
        for (int i = 2; i <= n - 1; ++i) {
            l[i] = a[i] - c[i] * u[i - 1];
            u[i] = b[i] / l[i];
            z[i] = (d[i] - c[i] * z[i - 1]) / l[i];
        }
        if (n >= 2) {
            l[n] = a[n] - c[n] * u[n - 1];
            z[n] = (d[n] - c[n] * z[n - 1]) / l[n];
        }
        v[0] = 0;
        v[n] = z[n];
        v[n + 1] = 0;
        w[n] = v[n] + w[n];
        for (int i = n - 1; i >= 1; --i) {
            v[i] = z[i] - u[i] * v[i + 1];
            w[i] = v[i] + w[i];
        }
        double norm = std::fabs(v[1]);
        for (int i = 2; i <= n + 1; ++i)
            if (std::fabs(v[i]) > norm)
                norm = std::fabs(v[i]);
        return norm;
    }
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

// The solver's passes give exactly the bits of the plain method, step by step, for
// every problem, small grids (1 and 2 points), descending intervals and a grid
// whose norms turn NaN.
TEST(FiniteDifferenceNewton, SameBitsAsThePlainMethod)
{
    const BoundaryValueProblem cases[] = {
        {1, 3, 1, 17, 3, 14.333333333333334}, {1, 20, 1, 17, 3, 14.333333333333334}, {2, 10, 1, 2, 2, 2.5},
        {3, 10, 1, 0.5, 2, 1.0 / 3}, {4, 10, 2, 1.1931471805599454, 3, 1.4319456220014432},
        {5, 20, 1, 0, 2, 5.545177444479562}, {1, 1, 1, 17, 3, 14.333333333333334}, {3, 2, 1, 0.5, 2, 0.3},
        {2, 7, 2, 2.5, 1, 2}, {1, 5, 1, 17, 1, 14}, {5, 33, -1, 3, 1, -2},
    };
    for (const BoundaryValueProblem& problem : cases) {
        FiniteDifferenceNewton solver;
        ASSERT_TRUE(solver.Initialise(problem));
        LiteralNewton literal(problem);
        for (int i = 0; i <= problem.n + 1; ++i)
            ASSERT_TRUE(SameBits(solver.Approximation()[i], literal.w[i]));
        for (int step = 0; step < 6; ++step) {
            const double norm = solver.Iterate();
            const double expected = literal.Step();
            ASSERT_TRUE(SameBits(norm, expected) || (std::isnan(norm) && std::isnan(expected)))
                << "problem " << problem.problem << " n " << problem.n << " step " << step;
            for (int i = 0; i <= problem.n + 1; ++i) {
                ASSERT_TRUE(SameBits(solver.Approximation()[i], literal.w[i]) ||
                            (std::isnan(solver.Approximation()[i]) && std::isnan(literal.w[i])));
                ASSERT_TRUE(SameBits(solver.Correction()[i], literal.v[i]) ||
                            (std::isnan(solver.Correction()[i]) && std::isnan(literal.v[i])));
            }
        }
    }
}

// A typed equation's rows, evaluated in chunks by threads ahead of the sweep and
// by the sweep itself, give the bits of the plain method that evaluates each row
// where it stands: one pass, and a ring of chunks that wraps, with a short last
// chunk and a last block of fewer rows.
TEST(FiniteDifferenceNewton, TypedRowsInPassesGiveTheBitsOfThePlainMethod)
{
    const auto typed = formulas::CompileTypedEquation("(32 + 2x³ - y*y') / 8 + sin(x y) exp(-y'²)", "");
    ASSERT_TRUE(typed.formulas);
    for (const int n : {9000, 140037, 300001}) {
        BoundaryValueProblem problem{kOwnEquationProblem, n, 1, 17, 3, 14.333333333333334};
        problem.formulas = typed.formulas.get();
        FiniteDifferenceNewton solver;
        ASSERT_TRUE(solver.Initialise(problem));
        LiteralNewton literal(problem);
        for (int step = 0; step < 3; ++step) {
            ASSERT_TRUE(SameBits(solver.Iterate(), literal.Step())) << "n " << n << " step " << step;
            for (int i = 0; i <= n + 1; ++i)
                ASSERT_TRUE(SameBits(solver.Approximation()[i], literal.w[i])) << "n " << n << " i " << i;
        }
    }
}

// Problem 1 on N = 3 converges as the worked example says.
TEST(FiniteDifferenceNewton, WorkedExampleNorms)
{
    FiniteDifferenceNewton solver;
    ASSERT_TRUE(solver.Initialise({1, 3, 1, 17, 3, 14.333333333333334}));
    EXPECT_EQ(solver.StepWidth(), 0.5);
    EXPECT_NEAR(solver.Iterate(), 3.548243, 5e-7);
    EXPECT_NEAR(solver.Iterate(), 0.181874, 5e-7);
    EXPECT_NEAR(solver.Iterate(), 0.000475, 5e-7);
    const double last = solver.Iterate();
    EXPECT_LT(last, 1e-8);
    EXPECT_GT(last, 1e-9);
    EXPECT_NEAR(solver.Approximation()[1], 12.850802164691, 1e-12);
}

// The norm scan: a NaN |v[1]| makes the norm NaN; equal to the tolerance counts.
TEST(FiniteDifferenceNewton, NormAndToleranceRules)
{
    FiniteDifferenceNewton flat;
    ASSERT_TRUE(flat.Initialise({1, 4, 1, 17, 1, 17}));  // Xn = X0: h = 0, NaN everywhere
    EXPECT_TRUE(std::isnan(flat.Iterate()));
    EXPECT_FALSE(ToleranceReached(NAN, 1e300));
    EXPECT_TRUE(ToleranceReached(1e-8, 1e-8));
    EXPECT_FALSE(ToleranceReached(1e-8, -1e-8));
    FiniteDifferenceNewton none;
    EXPECT_FALSE(none.Initialise({1, 0, 1, 17, 3, 14}));
}

// The discretisation is of second order: the error falls by about 4 per halving of h.
TEST(FiniteDifferenceNewton, ErrorFallsWithTheSquareOfTheStep)
{
    double previous = 0;
    for (int n : {9, 19, 39}) {
        FiniteDifferenceNewton solver;
        ASSERT_TRUE(solver.Initialise({1, n, 1, 17, 3, 14.333333333333334}));
        for (int step = 0; step < 8; ++step)
            solver.Iterate();
        std::vector<ResultPoint> points;
        const double error = ComputeResultPass(solver, points);
        ASSERT_EQ(points.size(), static_cast<std::size_t>(n) + 2);
        if (previous > 0) {
            EXPECT_GT(previous / error, 3.5);
            EXPECT_LT(previous / error, 4.5);
        }
        previous = error;
    }
}

// The loop tells its observer each step before and after, then how it ended: at
// the tolerance, after the steps allowed, or where the observer stopped it.
TEST(NewtonRun, TheObserverHearsEveryStepAndTheEnd)
{
    struct Recorder : NewtonObserver {
        std::string events;
        long long stopBefore = 0, stopAfter = 0;
        bool BeforeStep(long long step, const double* w, int length) override
        {
            events += "B" + std::to_string(step) + (length == 5 && w[0] == 17 ? "" : "?");
            return step != stopBefore;
        }
        bool AfterStep(long long step, const double* v, int length, double norm) override
        {
            events += "A" + std::to_string(step) + (length == 5 && v[0] == 0 && norm > 0 ? "" : "?");
            return step != stopAfter;
        }
        void End(NewtonEnd end, long long steps) override
        {
            events += "E" + std::to_string(static_cast<int>(end)) + ":" + std::to_string(steps);
        }
    };
    struct Case {
        long long steps, stopBefore, stopAfter;
        double tol;
        NewtonEnd end;
        long long taken;
        const char* events;
    } cases[] = {
        {10, 0, 0, 1e-8, NewtonEnd::ToleranceReached, 4, "B1A1B2A2B3A3B4A4E0:4"},
        {2, 0, 0, 1e-8, NewtonEnd::StepsExhausted, 2, "B1A1B2A2E1:2"},
        {0, 0, 0, 1e-8, NewtonEnd::StepsExhausted, 0, "E1:0"},
        {10, 2, 0, 1e-8, NewtonEnd::Stopped, 1, "B1A1B2E2:1"},
        {10, 0, 3, 1e-8, NewtonEnd::Stopped, 3, "B1A1B2A2B3A3E2:3"},
        {10, 0, 0, -1.0, NewtonEnd::StepsExhausted, 10, nullptr},
    };
    for (const Case& c : cases) {
        FiniteDifferenceNewton solver;
        ASSERT_TRUE(solver.Initialise({1, 3, 1, 17, 3, 14.333333333333334}));
        Recorder recorder;
        recorder.stopBefore = c.stopBefore;
        recorder.stopAfter = c.stopAfter;
        const NewtonRunEnd run = RunNewton(solver, c.steps, c.tol, recorder);
        EXPECT_EQ(run.end, c.end) << c.steps << " " << c.stopBefore << " " << c.stopAfter;
        EXPECT_EQ(run.steps, c.taken);
        if (c.events)
            EXPECT_EQ(recorder.events, c.events);
    }
    // The default observer hears nothing and stops nothing.
    FiniteDifferenceNewton solver;
    ASSERT_TRUE(solver.Initialise({1, 3, 1, 17, 3, 14.333333333333334}));
    NewtonObserver none;
    EXPECT_EQ(RunNewton(solver, 10, 1e-8, none).steps, 4);
}

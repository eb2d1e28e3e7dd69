// The rows of the difference equations against a dense reference written here from
// the equations themselves: one Newton step for every kind of end is the solution
// of the dense system whose Jacobian is taken by central differences of the
// residual; and the Crout sweep with two right-hand sides and its pivots against a
// dense elimination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "dense_solve.h"
#include "difference_rows.h"
#include "finite_difference_newton.h"
#include "typed_equation.h"

namespace {
using Condition = std::function<double(double y, double yp)>;  // g; null: the value is given

struct EndCase {
    const char* name;
    const char *left, *right;  // typed conditions; empty: Y0 or Yn
    Condition gLeft, gRight;
};

// f of the typed equation below.
double F(double x, double y, double yp) { return -y + 0.3 * y * yp + std::sin(x); }
}  // namespace

TEST(DifferenceRows, NewtonStepSolvesTheDenseSystemForEveryKindOfEnd)
{
    const EndCase cases[] = {
        {"values given", "", "", nullptr, nullptr},
        {"value at X0", "y = 0.2", "", [](double y, double) { return y - 0.2; }, nullptr},
        {"nonlinear value at X0", "y + y^3 = 0.5", "", [](double y, double) { return y + y * y * y - 0.5; }, nullptr},
        {"slope at X0", "y' = 1", "", [](double, double yp) { return yp - 1.0; }, nullptr},
        {"Robin at X0", "y - 2*y' = 1", "", [](double y, double yp) { return y - 2.0 * yp - 1.0; }, nullptr},
        {"nonlinear at X0", "exp(y') + y = 2", "", [](double y, double yp) { return std::exp(yp) + y - 2.0; },
         nullptr},
        {"value at Xn", "", "y = 0.2", nullptr, [](double y, double) { return y - 0.2; }},
        {"slope at Xn", "", "y' = -1", nullptr, [](double, double yp) { return yp + 1.0; }},
        {"Robin at Xn", "", "y + 2*y' = 1", nullptr, [](double y, double yp) { return y + 2.0 * yp - 1.0; }},
        {"nonlinear at Xn", "", "exp(y') - y = 1", nullptr, [](double y, double yp) { return std::exp(yp) - y - 1.0; }},
        {"slope at X0, Robin at Xn", "y' = 1", "y + y' = 0", [](double, double yp) { return yp - 1.0; },
         [](double y, double yp) { return y + yp; }},
    };
    const int n = 6;
    const double x0 = 0.0, xn = 1.0, y0 = 0.3, yn = 0.7;
    const double h = (xn - x0) / (n + 1);
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto formulas =
            formulas::CompileTypedEquation(formulas::TypedEquationTexts("-y + 0.3*y*y' + sin(x)", "", c.left, c.right))
                .formulas;
        ASSERT_TRUE(formulas);
        FiniteDifferenceNewton solver;
        ASSERT_TRUE(solver.Initialise({kOwnEquationProblem, n, x0, y0, xn, yn, formulas.get()}));
        const std::vector<double> start(solver.Approximation(), solver.Approximation() + n + 2);
        const double s0 = solver.EndSlope(IntervalEnd::Left), sn = solver.EndSlope(IntervalEnd::Right);
        solver.Iterate();

        // The unknowns: [s0] [y0] y1 ... yn [y_{n+1}] [s_{n+1}], an end's value
        // where it has a condition, its slope where that names y'.
        const bool leftSlope = c.gLeft && std::string(c.left).find('\'') != std::string::npos;
        const bool rightSlope = c.gRight && std::string(c.right).find('\'') != std::string::npos;
        std::vector<double> u;
        if (leftSlope)
            u.push_back(s0);
        for (int i = c.gLeft ? 0 : 1; i <= (c.gRight ? n + 1 : n); ++i)
            u.push_back(start[static_cast<std::size_t>(i)]);
        if (rightSlope)
            u.push_back(sn);
        const auto residual = [&](const std::vector<double>& z) {
            std::size_t k = 0;
            const double sl = leftSlope ? z[k++] : 0.0;
            std::vector<double> y(static_cast<std::size_t>(n) + 2);
            y[0] = c.gLeft ? z[k++] : y0;
            for (int i = 1; i <= n; ++i)
                y[static_cast<std::size_t>(i)] = z[k++];
            y[static_cast<std::size_t>(n) + 1] = c.gRight ? z[k++] : yn;
            const double sr = rightSlope ? z[k++] : 0.0;
            std::vector<double> r;
            if (c.gLeft)
                r.push_back(c.gLeft(y[0], sl));
            if (leftSlope)  // y'' at X0 with the ghost y_{-1} = y1 - 2h·s0
                r.push_back(h * h * F(x0, y[0], sl) - ((y[1] - 2 * h * sl) - 2 * y[0] + y[1]));
            for (int i = 1; i <= n; ++i) {
                const double left = y[static_cast<std::size_t>(i - 1)], mid = y[static_cast<std::size_t>(i)],
                             right = y[static_cast<std::size_t>(i + 1)];
                r.push_back(h * h * F(x0 + i * h, mid, (right - left) / (2 * h)) - (left - 2 * mid + right));
            }
            if (rightSlope)  // y'' at Xn with the ghost y_{n+2} = y_n + 2h·s
                r.push_back(h * h * F(xn, y[n + 1], sr) - (y[n] - 2 * y[n + 1] + (y[n] + 2 * h * sr)));
            if (c.gRight)
                r.push_back(c.gRight(y[n + 1], sr));
            return r;
        };
        const std::size_t m = u.size();
        std::vector<double> rhs = residual(u);
        ASSERT_EQ(rhs.size(), m);
        DenseMatrix jacobian(m, std::vector<double>(m));
        for (std::size_t j = 0; j < m; ++j) {
            const double delta = 1e-6;
            std::vector<double> up = u, down = u;
            up[j] += delta;
            down[j] -= delta;
            const std::vector<double> rUp = residual(up), rDown = residual(down);
            for (std::size_t i = 0; i < m; ++i)
                jacobian[i][j] = (rUp[i] - rDown[i]) / (2 * delta);
        }
        for (double& value : rhs)
            value = -value;
        SolveDense(jacobian, rhs);

        // The reference's Jacobian is good to about 1e-9 of its entries.
        const auto near = [](double value, double reference) {
            return std::fabs(value - reference) <= 1e-7 * (1.0 + std::fabs(reference));
        };
        std::size_t k = 0;
        if (leftSlope) {
            EXPECT_PRED2(near, solver.EndSlope(IntervalEnd::Left) - s0, rhs[k]) << "slope at X0";
            ++k;
        }
        for (int i = c.gLeft ? 0 : 1; i <= (c.gRight ? n + 1 : n); ++i, ++k)
            EXPECT_PRED2(near, solver.Approximation()[i] - start[static_cast<std::size_t>(i)], rhs[k]) << "point " << i;
        if (rightSlope) {
            EXPECT_PRED2(near, solver.EndSlope(IntervalEnd::Right) - sn, rhs[k]) << "slope at Xn";
            ++k;
        }
        if (!c.gLeft) {
            EXPECT_EQ(solver.Approximation()[0], y0);
        }
        if (!c.gRight) {
            EXPECT_EQ(solver.Approximation()[n + 1], yn);
        }
    }
}

// The sweep factorises once and solves two right-hand sides; its pivots are the
// lower factor's diagonal, whose product is the determinant.
TEST(DifferenceRows, CroutSweepSolvesTwoRightHandSidesAndKeepsItsPivots)
{
    const std::size_t m = 7;
    std::vector<double> c(m), a(m), b(m), d(m), e(m);
    for (std::size_t r = 0; r < m; ++r) {
        c[r] = -1.0 + 0.1 * static_cast<double>(r);
        a[r] = 3.0 + std::sin(static_cast<double>(r));
        b[r] = -1.5 + 0.05 * static_cast<double>(r * r);
        d[r] = std::cos(static_cast<double>(r));
        e[r] = 1.0 / (1.0 + static_cast<double>(r));
    }
    std::vector<double> u(m), z(m), y(m), pivots(m);
    CroutSweep<2> sweep(u.data(), {z.data(), y.data()}, pivots.data());
    for (std::size_t r = 0; r < m; ++r)
        sweep.Row(r, c[r], a[r], r + 1 < m ? b[r] : 0.0, {d[r], e[r]});
    std::vector<std::size_t> visited;
    sweep.BackSubstitute(0, m - 1, [&](std::size_t r, double) { visited.push_back(r); });

    DenseMatrix dense(m, std::vector<double>(m));
    for (std::size_t r = 0; r < m; ++r) {
        dense[r][r] = a[r];
        if (r > 0)
            dense[r][r - 1] = c[r];
        if (r + 1 < m)
            dense[r][r + 1] = b[r];
    }
    std::vector<double> first = d, second = e;
    const double det = SolveDense(dense, first);
    SolveDense(dense, second);
    double product = 1.0;
    for (std::size_t r = 0; r < m; ++r) {
        EXPECT_NEAR(z[r], first[r], 1e-13) << r;
        EXPECT_NEAR(y[r], second[r], 1e-13) << r;
        product *= pivots[r];
    }
    EXPECT_NEAR(product, det, 1e-12 * std::fabs(det));
    EXPECT_EQ(visited.front(), m - 1);
    EXPECT_EQ(visited.back(), 0u);
    EXPECT_EQ(visited.size(), m);
}

// Entry 6's parameter and start approximation: a parameter is its number wherever
// it is typed, and a start picks which of two solutions Newton's method finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "finite_difference_newton.h"
#include "typed_equation.h"

namespace {
std::shared_ptr<const EquationFormulas> Compile(formulas::TypedEquationTexts texts)
{
    const formulas::TypedEquationResult result = formulas::CompileTypedEquation(texts);
    EXPECT_TRUE(result.formulas) << static_cast<int>(result.error.fault) << " at " << result.error.position;
    return result.formulas;
}

// Newton's method for w[i-1] - 2w[i] + w[i+1] + h²·lambda·exp(w[i]) = 0 with
// w[0] = w[n+1] = 0, each step a tridiagonal solve by elimination: the same grid
// as the program's, solved another way.
std::vector<double> BratuByHand(double lambda, int n, std::vector<double> w)
{
    const double h = 1.0 / (n + 1);
    std::vector<double> diagonal(n + 2), rhs(n + 2);
    for (int step = 0; step < 50; ++step) {
        for (int i = 1; i <= n; ++i) {
            const double e = h * h * lambda * std::exp(w[i]);
            diagonal[i] = -2.0 + e;
            rhs[i] = -(w[i - 1] - 2.0 * w[i] + w[i + 1] + e);
        }
        for (int i = 2; i <= n; ++i) {  // sub- and super-diagonal are 1
            const double m = 1.0 / diagonal[i - 1];
            diagonal[i] -= m;
            rhs[i] -= m * rhs[i - 1];
        }
        double largest = 0.0;
        double next = 0.0;
        for (int i = n; i >= 1; --i) {
            next = (rhs[i] - (i < n ? next : 0.0)) / diagonal[i];
            w[i] += next;
            largest = std::max(largest, std::fabs(next));
        }
        if (largest < 1e-14)
            break;
    }
    return w;
}
}  // namespace

// Bratu's problem at lambda = 3.5 has two solutions; the straight line and a start
// near each find the lower one and the upper one, as a solver written here does.
TEST(StartApproximation, PicksEitherOfBratusSolutions)
{
    const int n = 100;
    const struct {
        const char* start;  // empty: the straight line
        double largest;
    } cases[] = {{"", 1.0856}, {"x*(1-x)", 1.0856}, {"6*x*(1-x)", 1.2937}, {"5*sin(pi*x)", 1.2937}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        formulas::TypedEquationTexts texts("-lambda*exp(y)", "");
        texts.start = c.start;
        texts.parameterName = "lambda";
        texts.parameterValue = 3.5;
        const auto formulas = Compile(texts);
        ASSERT_TRUE(formulas);
        FiniteDifferenceNewton solver;
        ASSERT_TRUE(solver.Initialise({kOwnEquationProblem, n, 0.0, 0.0, 1.0, 0.0, formulas.get()}));
        const std::vector<double> start(solver.Approximation(), solver.Approximation() + n + 2);
        int steps = 0;
        while (steps < 30 && !(solver.Iterate() <= 1e-12))
            ++steps;
        ASSERT_LT(steps, 30);
        const std::vector<double> byHand = BratuByHand(3.5, n, start);
        double largest = 0.0, difference = 0.0;
        for (int i = 0; i <= n + 1; ++i) {
            largest = std::max(largest, solver.Approximation()[i]);
            difference = std::max(difference, std::fabs(solver.Approximation()[i] - byHand[i]));
        }
        EXPECT_NEAR(largest, c.largest, 5e-5);
        EXPECT_LT(difference, 1e-11);
    }
}

// The start's values at the grid's points, except at an end whose value is given:
// that end keeps Y0 or Yn. An end with a condition starts from the formula.
TEST(StartApproximation, EndsWithAGivenValueKeepIt)
{
    for (const char* left : {"", "y' = 0"}) {
        SCOPED_TRACE(left);
        formulas::TypedEquationTexts texts("y", "", left, "");
        texts.start = "1 + x";
        const auto formulas = Compile(texts);
        ASSERT_TRUE(formulas);
        FiniteDifferenceNewton solver;
        ASSERT_TRUE(solver.Initialise({kOwnEquationProblem, 3, 0.0, -2.0, 1.0, 7.0, formulas.get()}));
        const double* w = solver.Approximation();
        EXPECT_EQ(w[0], *left ? 1.0 : -2.0);
        EXPECT_EQ(w[1], 1.25);
        EXPECT_EQ(w[3], 1.75);
        EXPECT_EQ(w[4], 7.0);
    }
}

// A named parameter is the number it stands for in every formula: the same values
// as with the number typed, to the bit.
TEST(StartApproximation, AParameterIsItsNumberInEveryFormula)
{
    formulas::TypedEquationTexts named("a*y*y' + x/a", "a*x^2", "y' = a", "y + a*y' = 1");
    named.start = "a*x";
    named.parameterName = "a";
    named.parameterValue = 0.3;
    formulas::TypedEquationTexts typed("0.3*y*y' + x/0.3", "0.3*x^2", "y' = 0.3", "y + 0.3*y' = 1");
    typed.start = "0.3*x";
    const auto a = Compile(named), b = Compile(typed);
    ASSERT_TRUE(a && b);
    const double x[] = {0.25, 1.5}, y[] = {2.0, -1.0}, yp[] = {0.5, 3.0};
    double fa[2], fya[2], fypa[2], fb[2], fyb[2], fypb[2], sa[2], sb[2];
    a->Evaluate(2, x, y, yp, fa, fya, fypa);
    b->Evaluate(2, x, y, yp, fb, fyb, fypb);
    a->StartValues(2, x, sa);
    b->StartValues(2, x, sb);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(fa[k], fb[k]);
        EXPECT_EQ(fya[k], fyb[k]);
        EXPECT_EQ(fypa[k], fypb[k]);
        EXPECT_EQ(sa[k], sb[k]);
        EXPECT_EQ(a->Exact(x[k]), b->Exact(x[k]));
    }
    for (IntervalEnd end : {IntervalEnd::Left, IntervalEnd::Right}) {
        const ConditionValues ga = a->Condition(end)->At(1.0, 2.0, 3.0), gb = b->Condition(end)->At(1.0, 2.0, 3.0);
        EXPECT_EQ(ga.g, gb.g);
        EXPECT_EQ(ga.gyp, gb.gyp);
    }
    // Names of the formula language cannot name a parameter.
    for (const char* name : {"x", "y", "yp", "pi", "e", "exp", "sin", "2a", "a b", ""})
        EXPECT_FALSE(formulas::IsParameterName(name)) << name;
    EXPECT_TRUE(formulas::IsParameterName("lambda"));
}

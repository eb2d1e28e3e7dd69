/*
 * Checks the catalogue's problems 1 to 5, equations y'' = f(x, y, y'), against closed forms
 * written out again here. EvalF gets the exact solution and its slope and must return the second
 * derivative; EvalFy and EvalFyp are then held against difference quotients of EvalF. One table of
 * intervals drives these loops and the check of the default boundary values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "number_format.h"
#include "problem_catalogue.h"
#include "problem_entries.h"

namespace {
// y'' of the exact solution, for checking that f reproduces it.
double ExactSecondDerivative(double x, int problem)
{
    switch (problem) {
    case 1: return 2 + 32 / (x * x * x);
    case 2: return 2 / (x * x * x);
    case 3: return 2 / ((x + 1) * (x + 1) * (x + 1));
    case 4: return 2 / (x * x * x) - 1 / (x * x);
    case 5: return 6 * x * std::log(x) + 5 * x;
    }
    // NaN fails every comparison, so a problem added to kIntervals but not to this switch fails
    // its test instead of passing unnoticed.
    return NAN;
}

double ExactFirstDerivative(double x, int problem)
{
    switch (problem) {
    case 1: return 2 * x - 16 / (x * x);
    case 2: return 1 - 1 / (x * x);
    case 3: return -1 / ((x + 1) * (x + 1));
    case 4: return 1 / x - 1 / (x * x);
    case 5: return 3 * x * x * std::log(x) + x * x;
    }
    return NAN;
}

// The exact solution in wider precision, nearer the true value than a double.
long double ExactValue(long double x, int problem)
{
    switch (problem) {
    case 1: return x * x + 16 / x;
    case 2: return 1 / x + x;
    case 3: return 1 / (x + 1);
    case 4: return std::log(x) + 1 / x;
    case 5: return x * x * x * std::log(x);
    }
    return NAN;
}

// The intervals stay right of 0, where several of the solutions divide by x or take its logarithm.
struct Interval { int problem; double x0, xn; };
const Interval kIntervals[] = {{1, 1, 3}, {2, 1, 2}, {3, 1, 2}, {4, 2, 3}, {5, 1, 2}};
}  // namespace

TEST(ProblemCatalogue, RightHandSideReproducesTheExactSecondDerivative)
{
    for (const Interval& interval : kIntervals) {
        for (int step = 0; step <= 10; ++step) {
            // Multiplying before dividing makes step 10 land exactly on xn.
            const double x = interval.x0 + (interval.xn - interval.x0) * step / 10.0;
            const double f = EvalF(x, ExactSolution(x, interval.problem), ExactFirstDerivative(x, interval.problem),
                                   interval.problem);
            // The tolerance is relative for large f and absolute near zero: problem 1 at x = 1 has
            // f = 34, which allows 3.5e-11.
            EXPECT_NEAR(f, ExactSecondDerivative(x, interval.problem), 1e-12 * (1 + std::fabs(f)))
                << "problem " << interval.problem << " x " << x;
        }
    }
    EXPECT_EQ(EvalF(2, 2.5, 0.75, 2), 0.25);
}

TEST(ProblemCatalogue, PartialDerivativesAgreeWithDifferenceQuotients)
{
    for (const Interval& interval : kIntervals) {
        const int p = interval.problem;
        // Shifting y by 0.1 and fixing yp tests the partials away from the exact solution.
        const double x = (interval.x0 + interval.xn) / 2, y = ExactSolution(x, p) + 0.1, yp = 0.7;
        const double e = 1e-6;
        // In a central quotient the error terms of first order in e cancel, which leaves room
        // under the 1e-6 tolerance.
        const double dy = (EvalF(x, y + e, yp, p) - EvalF(x, y - e, yp, p)) / (2 * e);
        const double dyp = (EvalF(x, y, yp + e, p) - EvalF(x, y, yp - e, p)) / (2 * e);
        EXPECT_NEAR(EvalFy(x, y, yp, p), dy, 1e-6 * (1 + std::fabs(dy))) << p;
        EXPECT_NEAR(EvalFyp(x, y, yp, p), dyp, 1e-6 * (1 + std::fabs(dyp))) << p;
    }
}

TEST(ProblemCatalogue, UnknownProblemsGiveTheMarkerValueAndNoEntry)
{
    for (int problem : {0, 6, -1}) {
        EXPECT_EQ(EvalF(1, 2, 3, problem), 13371337.0);
        EXPECT_EQ(EvalFy(1, 2, 3, problem), 13371337.0);
        EXPECT_EQ(EvalFyp(1, 2, 3, problem), 13371337.0);
        EXPECT_EQ(ExactSolution(1, problem), 13371337.0);
        ProblemEntry entry;
        EXPECT_FALSE(FindProblemEntry(problem, entry));
    }
}

TEST(ProblemCatalogue, ExactValuesToTheLastBit)
{
    EXPECT_EQ(ExactSolution(3, 1), 14.333333333333332);
    EXPECT_EQ(ExactSolution(1, 5), 0.0);
    EXPECT_EQ(ExactSolution(2, 5), 5.545177444479562);
    EXPECT_EQ(ExactSolution(2, 5), 8 * std::log(2.0));
}

TEST(ProblemCatalogue, NumericDefaultsLieWithinHalfAUnitOfTheFifteenthDecimalOfTheExactValues)
{
    for (const Interval& interval : kIntervals) {
        ProblemEntry entry;
        ASSERT_TRUE(FindProblemEntry(interval.problem, entry));
        for (const auto& [value, x] : {std::pair{entry.y0, interval.x0}, std::pair{entry.yn, interval.xn}}) {
            const double number = value.kind == ProblemDefault::Kind::Number ? value.number : std::stod(value.text);
            const double text = std::stod(FormatFixed(number, 15));
            // Doubles near 14.33 lie 1.78e-15 apart. The one nearest 43/3 is off by about 0.59e-15
            // and passes; its lower neighbour, the value of ExactSolution(3, 1), is off by about
            // 1.18e-15 and would fail.
            EXPECT_LT(std::fabs(static_cast<long double>(text) - ExactValue(x, interval.problem)), 1e-15L)
                << interval.problem;
        }
    }
    ProblemEntry first;
    ASSERT_TRUE(FindProblemEntry(1, first));
    EXPECT_EQ(first.yn.number, 14.333333333333334);  // 43/3, not ExactSolution(3)
}

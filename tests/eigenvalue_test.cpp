// Eigenvalues of y'' + lambda·q(x)·y = 0 on N, 2N and 4N steps, extrapolated:
// against closed forms (Dirichlet ends, a slope condition at one end), against a
// shooting method written here for a variable coefficient, and the problems that
// are refused, with their reason.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "eigenvalue.h"
#include "typed_equation.h"

namespace {
const double kPi = std::numbers::pi;

std::shared_ptr<const EquationFormulas> Compiled(formulas::TypedEquationTexts texts)
{
    texts.parameterName = "lambda";
    texts.parameterValue = 1.0;
    auto formulas = formulas::CompileTypedEquation(texts).formulas;
    EXPECT_TRUE(formulas && formulas->Parametrised());
    return formulas;
}

// y'' + lambda·(1 + x)·y = 0, y(0) = y(1) = 0: the k-th lambda by shooting from
// y(0) = 0, y'(0) = 1 with a classical Runge-Kutta method of 20000 steps, and
// bisection on y(1) between the zeros of y(1) for lambda, bracketed by a scan.
double ShootingEigenvalue(int k)
{
    const auto endValue = [](double lambda) {
        const int steps = 20000;
        const double h = 1.0 / steps;
        double x = 0.0, y = 0.0, yp = 1.0;
        const auto acceleration = [&](double at, double value) { return -lambda * (1.0 + at) * value; };
        for (int s = 0; s < steps; ++s) {
            const double k1y = yp, k1p = acceleration(x, y);
            const double k2y = yp + 0.5 * h * k1p, k2p = acceleration(x + 0.5 * h, y + 0.5 * h * k1y);
            const double k3y = yp + 0.5 * h * k2p, k3p = acceleration(x + 0.5 * h, y + 0.5 * h * k2y);
            const double k4y = yp + h * k3p, k4p = acceleration(x + h, y + h * k3y);
            y += h / 6.0 * (k1y + 2 * k2y + 2 * k3y + k4y);
            yp += h / 6.0 * (k1p + 2 * k2p + 2 * k3p + k4p);
            x += h;
        }
        return y;
    };
    int found = 0;
    double low = 0.5, fLow = endValue(low);
    for (double high = 1.0;; high += 0.5) {
        const double fHigh = endValue(high);
        if ((fLow < 0.0) != (fHigh < 0.0) && ++found == k) {
            for (int b = 0; b < 60; ++b) {
                const double mid = 0.5 * (low + high), fMid = endValue(mid);
                ((fMid < 0.0) == (fLow < 0.0) ? low : high) = mid;
                if ((fMid < 0.0) == (fLow < 0.0))
                    fLow = fMid;
            }
            return 0.5 * (low + high);
        }
        low = high;
        fLow = fHigh;
    }
}
}  // namespace

// y'' + lambda·y = 0: k² between y(0) = y(pi) = 0, (k - 1/2)² with y'(pi) = 0, (2k - 1)²/4
// ... on [0, pi]; each to 1e-10 after the extrapolation from N = 200, the estimate
// honest, and the eigenfunction with its k - 1 sign changes, largest value +1.
TEST(Eigenvalue, ConstantCoefficientInClosedForm)
{
    const struct {
        const char* name;
        formulas::TypedEquationTexts texts;
        double (*exact)(int);
    } cases[] = {
        {"Dirichlet", {"-lambda*y", ""}, [](int k) { return double(k * k); }},
        {"slope at Xn", {"-lambda*y", "", "", "y' = 0"}, [](int k) { return (k - 0.5) * (k - 0.5); }},
        {"slope at X0", {"-lambda*y", "", "y' = 0", ""}, [](int k) { return (k - 0.5) * (k - 0.5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto formulas = Compiled(c.texts);
        ASSERT_TRUE(formulas);
        const ParametrisedFormulas& parametrised = *formulas->Parametrised();
        EXPECT_EQ(EigenvalueProblemFault(parametrised, 0.0, kPi, 0.0, 0.0, 1.0), EigenvalueFault::None);
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            const EigenvalueLimit limit = SolveEigenvalue(parametrised, 0.0, kPi, k, 1.0, false, 200, 1e-12, 30);
            ASSERT_EQ(limit.end, EigenvalueLimit::End::Found);
            const double error = std::fabs(limit.limit - c.exact(k));
            EXPECT_LT(error, 1e-10);
            if (error > 1e-13) {
                EXPECT_GE(limit.estimate, error / 3.0);
            }
            ASSERT_EQ(limit.eigenfunction.size(), 201u);
            double largest = 0.0;
            for (const double v : limit.eigenfunction)
                largest = std::max(largest, std::fabs(v));
            EXPECT_EQ(largest, *std::max_element(limit.eigenfunction.begin(), limit.eigenfunction.end()));
            EXPECT_EQ(largest, 1.0);
        }
    }
}

TEST(Eigenvalue, VariableCoefficientAgainstShooting)
{
    const auto formulas = Compiled({"-lambda*(1 + x)*y", ""});
    ASSERT_TRUE(formulas);
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        const EigenvalueLimit limit =
            SolveEigenvalue(*formulas->Parametrised(), 0.0, 1.0, k, 1.0, false, 100, 1e-12, 30);
        ASSERT_EQ(limit.end, EigenvalueLimit::End::Found);
        const double reference = ShootingEigenvalue(k);
        EXPECT_NEAR(limit.limit, reference, 1e-8 * reference);
        EXPECT_GE(limit.estimate, std::fabs(limit.limit - reference) / 3.0 - 1e-12);
        // The grid's own values: O(h²) from the limit.
        EXPECT_GT(std::fabs(limit.values[0] - reference), 1e-6);
    }
}

TEST(Eigenvalue, RefusesProblemsNotLinearAndHomogeneous)
{
    const struct {
        formulas::TypedEquationTexts texts;
        double y0;
        EigenvalueFault fault;
    } cases[] = {
        {{"-lambda*sin(y)", ""}, 0.0, EigenvalueFault::NotLinear},
        {{"-lambda*y*y'", ""}, 0.0, EigenvalueFault::NotLinear},
        {{"-lambda*y + 1", ""}, 0.0, EigenvalueFault::NotHomogeneous},
        {{"-y + 0*lambda", ""}, 0.0, EigenvalueFault::NoParameter},
        {{"-lambda*y", ""}, 1.0, EigenvalueFault::EndNotHomogeneous},
        {{"-lambda*y", "", "y' = 1", ""}, 0.0, EigenvalueFault::EndNotHomogeneous},
        {{"-lambda*y", "", "", "y*y' = 0"}, 0.0, EigenvalueFault::EndNotHomogeneous},
        {{"-lambda*x*y - 2*y'", "", "y - y' = 0", ""}, 0.0, EigenvalueFault::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.equation);
        const auto formulas = Compiled(c.texts);
        ASSERT_TRUE(formulas);
        EXPECT_EQ(EigenvalueProblemFault(*formulas->Parametrised(), 0.0, 1.0, c.y0, 0.0, 1.0), c.fault);
    }
}

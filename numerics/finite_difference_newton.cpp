#include "finite_difference_newton.h"

#include <cmath>
#include <new>

#include "problem_catalogue.h"

bool FiniteDifferenceNewton::Initialise(const BoundaryValueProblem& problem)
{
    problem_ = problem;
    if (problem.n < 1)
        return false;
    const std::size_t points = static_cast<std::size_t>(problem.n) + 2;
    try {
        w_.assign(points, 0.0);
        v_.assign(points, 0.0);
        u_.assign(points, 0.0);
    } catch (const std::bad_alloc&) {
        w_.clear(); v_.clear(); u_.clear();
        w_.shrink_to_fit(); v_.shrink_to_fit(); u_.shrink_to_fit();
        return false;
    }

    const int n = problem.n;
    const double x0 = problem.x0, xn = problem.xn, y0 = problem.y0, yn = problem.yn;
    h_ = (xn - x0) / static_cast<double>(n + 1);
    w_[0] = y0;
    w_[n + 1] = yn;
    for (int i = 1; i <= n; ++i)
        w_[i] = ((static_cast<double>(i) * (yn - y0)) * h_) / (xn - x0) + y0;
    return true;
}

double FiniteDifferenceNewton::Iterate()
{
    const int n = problem_.n;
    const int p = problem_.problem;
    const double h = h_;
    const double x0 = problem_.x0;
    const double x1 = h + x0;          // abscissa of row 1
    const double xLast = problem_.xn - h;  // abscissa of row n
    const double h2 = h + h;
    double* const w = w_.data();
    double* const z = v_.data();  // z[i] first, overwritten by v[i] in the back substitution
    double* const u = u_.data();

    // Forward pass: each row of the Jacobian (a: diagonal, b: super-, c: sub-diagonal,
    // d: negated residual) is built from the current w and factorised at once. Rows
    // depend on w only, which changes only in the back substitution below.
    // Row 1 (with n = 1 it is also row n; its own formulas are used).
    {
        const double t = (w[2] - w[0]) / h2;
        const double fy = EvalFy(x1, w[1], t, p);
        const double fyp = EvalFyp(x1, w[1], t, p);
        const double f = EvalF(x1, w[1], t, p);
        const double a = (fy * h) * h + 2.0;
        const double b = (fyp * h) * 0.5 - 1.0;
        const double d = -((f * h) * h + (((w[1] + w[1]) - w[2]) - w[0]));
        const double l = a;
        u[1] = b / a;
        z[1] = d / l;
    }
    // Rows 2 ... n - 1. The Jacobian's b[i] and c[i] both come from the value of
    // EvalFyp at the row's point; the functions are pure, so it is taken once.
    for (int i = 2; i <= n - 1; ++i) {
        const double x = static_cast<double>(i) * h + x0;
        const double t = (w[i + 1] - w[i - 1]) / h2;
        const double fy = EvalFy(x, w[i], t, p);
        const double fyp = EvalFyp(x, w[i], t, p);
        const double f = EvalF(x, w[i], t, p);
        const double a = (fy * h) * h + 2.0;
        const double b = (fyp * h) * 0.5 - 1.0;
        const double c = -1.0 - (fyp * h) * 0.5;
        const double d = -((f * h) * h + (((w[i] + w[i]) - w[i + 1]) - w[i - 1]));
        const double l = a - c * u[i - 1];
        u[i] = b / l;
        z[i] = (d - c * z[i - 1]) / l;
    }
    // Row n, when it is not row 1.
    if (n >= 2) {
        const double t = (w[n + 1] - w[n - 1]) / h2;
        const double fy = EvalFy(xLast, w[n], t, p);
        const double fyp = EvalFyp(xLast, w[n], t, p);
        const double f = EvalF(xLast, w[n], t, p);
        const double a = (fy * h) * h + 2.0;
        const double c = -1.0 - (fyp * h) * 0.5;
        const double d = -((f * h) * h + (((w[n] + w[n]) - w[n - 1]) - w[n + 1]));
        const double l = a - c * u[n - 1];
        z[n] = (d - c * z[n - 1]) / l;
    }

    // Back substitution and correction, with the norm taken on the way. The running
    // maximum over i = 2 ... n + 1 skips NaNs in any order; |v[1]| starts the scan in
    // the method, so a NaN there makes the norm NaN.
    double* const v = z;
    v[0] = 0.0;
    v[n + 1] = 0.0;
    w[n] = v[n] + w[n];
    double largest = 0.0;  // |v[n + 1]|
    if (n >= 2) {
        double magnitude = std::fabs(v[n]);
        if (magnitude > largest)
            largest = magnitude;
    }
    for (int i = n - 1; i >= 1; --i) {
        v[i] = z[i] - u[i] * v[i + 1];
        w[i] = v[i] + w[i];
        if (i >= 2) {
            const double magnitude = std::fabs(v[i]);
            if (magnitude > largest)
                largest = magnitude;
        }
    }
    const double first = std::fabs(v[1]);
    if (std::isnan(first))
        return first;
    return largest > first ? largest : first;
}

double ComputeResultPass(const FiniteDifferenceNewton& solver, std::vector<ResultPoint>& points)
{
    const int n = solver.InteriorPoints();
    const int problem = solver.Problem().problem;
    const double* w = solver.Approximation();
    points.resize(static_cast<std::size_t>(n) + 2);
    double largest = 0.0;
    for (int i = 0; i <= n + 1; ++i) {
        const double x = solver.GridAbscissa(i);
        const double y = ExactSolution(x, problem);
        const double e = std::fabs(w[i] - y);
        if (e > largest)
            largest = e;
        points[static_cast<std::size_t>(i)] = {x, w[i], y, e};
    }
    return largest;
}

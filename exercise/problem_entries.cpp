/*
 * Fills a dialog entry for one of five built-in boundary value problems, chosen by number. The y0
 * and yn defaults are the exact solution's values at x0 and xn, so a change to the interval or the
 * solution needs both worked out again.
 */
#include "problem_entries.h"

#include <cmath>

namespace {
// The logarithm as the C library computes it at run time, never folded into a
// constant by the compiler, so defaults are the same at every optimisation level.
double RuntimeLog(double x)
{
    volatile double argument = x;
    return std::log(argument);
}

}

bool FindProblemEntry(int problem, ProblemEntry& entry)
{
    using D = ProblemDefault;
    switch (problem) {
    case 1:
        // The defaults are positional, in the order n, tol, x0, xn, y0, yn, itmax. Here x² + 16/x
        // gives 1 + 16 = 17 at x = 1 and 9 + 16/3 = 43/3 at x = 3.
        entry = {"(32 + 2x³ - y*y') / 8", "x² + 16/x",
                 D::Text("20"), D::Text("0.00000001"), D::Text("1"), D::Text("3"),
                 D::Text("17"), D::Number(43.0 / 3.0), D::Text("10")};
        return true;
    case 2:
        entry = {"2y³ - 6y - 2x³", "x + 1/x",
                 D::Text("10"), D::Text("0.00000001"), D::Text("1"), D::Text("2"),
                 D::Text("2"), D::Number(2.5), D::Text("10")};
        return true;
    case 3:
        entry = {"y * (y² - y')", "1 / (1 + x)",
                 D::Text("10"), D::Text("0.00000001"), D::Text("1"), D::Text("2"),
                 D::Text("0.5"), D::Number(1.0 / 3.0), D::Text("10")};
        return true;
    case 4:
        entry = {"y' + 2*(y-log(x))³ - 1/x", "1/x + log(x)",
                 D::Text("10"), D::Text("0.00000001"), D::Text("2"), D::Text("3"),
                 D::Number(RuntimeLog(2.0) + 0.5), D::Number(RuntimeLog(3.0) + 1.0 / 3.0), D::Text("10")};
        return true;
    case 5:
        // At x = 2 the solution is 8 * log(2), which equals log(256).
        entry = {"(x² * y'² - 9y² + 4x^6) / x^5", "x³ * log(x)",
                 D::Text("20"), D::Text("0.00000001"), D::Text("1"), D::Text("2"),
                 D::Text("0"), D::Number(RuntimeLog(256.0)), D::Text("10")};
        return true;
    default:
        return false;
    }
}

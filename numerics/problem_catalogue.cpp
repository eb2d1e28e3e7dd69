#include "problem_catalogue.h"

#include <cmath>

// Every operation below is written in the order that fixes the last bits of the
// results: powers are products from the left, constant factors multiply the
// finished power, sums group as the parentheses show.

namespace {
// The logarithm as the C library computes it at run time, never folded into a
// constant by the compiler, so defaults are the same at every optimisation level.
double RuntimeLog(double x)
{
    volatile double argument = x;
    return std::log(argument);
}

double Fifth(double x) { return (((x * x) * x) * x) * x; }
}

bool FindProblemEntry(int problem, ProblemEntry& entry)
{
    using D = ProblemDefault;
    switch (problem) {
    case 1:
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
        entry = {"(x² * y'² - 9y² + 4x^6) / x^5", "x³ * log(x)",
                 D::Text("20"), D::Text("0.00000001"), D::Text("1"), D::Text("2"),
                 D::Text("0"), D::Number(RuntimeLog(256.0)), D::Text("10")};
        return true;
    default:
        return false;
    }
}


double EvalF(double x, double y, double yp, int problem)
{
    switch (problem) {
    case 1: return ((((x * x) * x) * 2.0 + 32.0) - y * yp) * 0.125;
    case 2: return ((((y * y) * y) * 2.0 - y * 6.0) - ((x * x) * x) * 2.0);
    case 3: return (y * y - yp) * y;
    case 4: {
        const double d = y - std::log(x);
        return ((d * (d * d)) * 2.0 - 1.0 / x) + yp;
    }
    case 5: {
        const double x5 = Fifth(x);
        return (((((x * x) * yp) * yp) - (y * y) * 9.0) + (x5 * x) * 4.0) / x5;
    }
    default: return kUnknownProblemValue;
    }
}

double EvalFy(double x, double y, double yp, int problem)
{
    switch (problem) {
    case 1: return yp * (-0.125);
    case 2: return (y * y) * 6.0 - 6.0;
    case 3: return (y * y) * 3.0 - yp;
    case 4: {
        const double d = y - std::log(x);
        return (d * d) * 6.0;
    }
    case 5: return (-18.0 * y) / Fifth(x);
    default: return kUnknownProblemValue;
    }
}

double EvalFyp(double x, double y, double yp, int problem)
{
    switch (problem) {
    case 1: return y * (-0.125);
    case 2: return 0.0;
    case 3: return -y;
    case 4: return 1.0;
    case 5: return (2.0 * yp) / ((x * x) * x);
    default: return kUnknownProblemValue;
    }
}

double ExactSolution(double x, int problem)
{
    switch (problem) {
    case 1: return x * x + 16.0 / x;
    case 2: return 1.0 / x + x;
    case 3: return 1.0 / (x + 1.0);
    case 4: return std::log(x) + 1.0 / x;
    case 5: return ((std::log(x) * x) * x) * x;
    default: return kUnknownProblemValue;
    }
}

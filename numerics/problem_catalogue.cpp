/*
 * Turns a problem number known only at run time into a call of that problem's own formula. A
 * number outside 1 to 5 yields kUnknownProblemValue from all four functions.
 */
#include "problem_catalogue.h"

#include <cmath>

#include "problem_formulas.h"

using problem_formulas::WithFormulas;

double EvalF(double x, double y, double yp, int problem)
{
    return WithFormulas(problem, [&]<class P>() { return P::F(x, y, yp); });
}

double EvalFy(double x, double y, double yp, int problem)
{
    return WithFormulas(problem, [&]<class P>() { return P::Fy(x, y, yp); });
}

double EvalFyp(double x, double y, double yp, int problem)
{
    return WithFormulas(problem, [&]<class P>() { return P::Fyp(x, y, yp); });
}

double ExactSolution(double x, int problem)
{
    return WithFormulas(problem, [&]<class P>() { return P::Exact(x); });
}

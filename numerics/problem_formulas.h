// The formulas of the five problems, one type each, so that the solver's loops can
// be compiled for one problem with the formulas inlined. The grouping of every
// operation fixes the last bits: powers are products from the left, constant
// factors multiply the finished power, sums group as the parentheses show.
#pragma once

#include <cmath>

#include "unknown_problem.h"

namespace problem_formulas {

inline double Fifth(double x) { return (((x * x) * x) * x) * x; }

struct Problem1 {  // y'' = (32 + 2x^3 - y y') / 8, y = x^2 + 16/x
    static double F(double x, double y, double yp) { return ((((x * x) * x) * 2.0 + 32.0) - y * yp) * 0.125; }
    static double Fy(double, double, double yp) { return yp * (-0.125); }
    static double Fyp(double, double y, double) { return y * (-0.125); }
    static double Exact(double x) { return x * x + 16.0 / x; }
};

struct Problem2 {  // y'' = 2y^3 - 6y - 2x^3, y = x + 1/x
    static double F(double x, double y, double) { return (((y * y) * y) * 2.0 - y * 6.0) - ((x * x) * x) * 2.0; }
    static double Fy(double, double y, double) { return (y * y) * 6.0 - 6.0; }
    static double Fyp(double, double, double) { return 0.0; }
    static double Exact(double x) { return 1.0 / x + x; }
};

struct Problem3 {  // y'' = y (y^2 - y'), y = 1 / (1 + x)
    static double F(double, double y, double yp) { return (y * y - yp) * y; }
    static double Fy(double, double y, double yp) { return (y * y) * 3.0 - yp; }
    static double Fyp(double, double y, double) { return -y; }
    static double Exact(double x) { return 1.0 / (x + 1.0); }
};

struct Problem4 {  // y'' = y' + 2 (y - ln x)^3 - 1/x, y = 1/x + ln x
    static double F(double x, double y, double yp)
    {
        const double d = y - std::log(x);
        return ((d * (d * d)) * 2.0 - 1.0 / x) + yp;
    }
    static double Fy(double x, double y, double)
    {
        const double d = y - std::log(x);
        return (d * d) * 6.0;
    }
    static double Fyp(double, double, double) { return 1.0; }
    static double Exact(double x) { return std::log(x) + 1.0 / x; }
};

struct Problem5 {  // y'' = (x^2 y'^2 - 9y^2 + 4x^6) / x^5, y = x^3 ln x
    static double F(double x, double y, double yp)
    {
        const double x5 = Fifth(x);
        return (((((x * x) * yp) * yp) - (y * y) * 9.0) + (x5 * x) * 4.0) / x5;
    }
    static double Fy(double x, double y, double) { return (-18.0 * y) / Fifth(x); }
    static double Fyp(double x, double, double yp) { return (2.0 * yp) / ((x * x) * x); }
    static double Exact(double x) { return ((std::log(x) * x) * x) * x; }
};

// Every number that names no problem.
struct UnknownProblem {
    static constexpr double kValue = kUnknownProblemValue;
    static double F(double, double, double) { return kValue; }
    static double Fy(double, double, double) { return kValue; }
    static double Fyp(double, double, double) { return kValue; }
    static double Exact(double) { return kValue; }
};

// Calls action.template operator()<Formulas>() with the formulas of the problem.
template <class Action>
decltype(auto) WithFormulas(int problem, Action&& action)
{
    switch (problem) {
    case 1: return action.template operator()<Problem1>();
    case 2: return action.template operator()<Problem2>();
    case 3: return action.template operator()<Problem3>();
    case 4: return action.template operator()<Problem4>();
    case 5: return action.template operator()<Problem5>();
    default: return action.template operator()<UnknownProblem>();
    }
}

}  // namespace problem_formulas
